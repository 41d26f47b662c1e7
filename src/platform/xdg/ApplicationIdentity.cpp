/*
 * Maps a window's identity hints to an application identity by trying its sources in a fixed
 * order, against lookup tables that are rebuilt from the desktop-entry index when the index's
 * revision changes. identify() first refreshes those tables and clears process reads older than a
 * second. It then asks the sandbox lookup, then the tables, then the process's executable. Answers
 * per process are cached, so the windows of one process cost one read of each kind.
 */
#include "platform/xdg/ApplicationIdentity.h"

#include <QFileInfo>

namespace tavorin {

// hash % 0x3FFFFFFF lies in 0..1073741822, so the result lies in -1073741824..-2: never 0 or -1,
// and the negation cannot overflow.
qint32 syntheticProcessIdentifier(const QString& applicationId) {
    // FNV-1a over the id's UTF-16 units.
    quint32 hash = 2166136261u;
    for (QChar ch : applicationId) {
        hash ^= ch.unicode();
        hash *= 16777619u;
    }
    return -static_cast<qint32>(hash % 0x3FFFFFFFu) - 2;
}

ApplicationIdentifier::ApplicationIdentifier(DesktopEntryIndex& index,
                                             ExecutableLookup executableOfProcess,
                                             SandboxLookup sandboxOfProcess)
    : index_(index), executableOfProcess_(std::move(executableOfProcess)),
      sandboxOfProcess_(std::move(sandboxOfProcess)) {}

void ApplicationIdentifier::rebuildIfNeeded() {
    const std::vector<DesktopEntry>& entries = index_.entries();
    // builtRevision_ starts at 0, so an index whose revision is 0 never counts as built and is
    // rebuilt on every call.
    if (builtRevision_ == index_.revision() && builtRevision_ != 0)
        return;
    builtRevision_ = index_.revision();
    ids_.clear();
    lowerIds_.clear();
    startupWmClasses_.clear();
    executables_.clear();
    // Entries come sorted by id; the first one keeps a contested key.
    for (const DesktopEntry& entry : entries) {
        // The tables hold pointers into the index's entries; they are replaced only when the
        // revision moves.
        ids_.insert(entry.id, &entry);
        if (!lowerIds_.contains(entry.id.toLower()))
            lowerIds_.insert(entry.id.toLower(), &entry);
        if (!entry.startupWmClass.isEmpty() && !startupWmClasses_.contains(entry.startupWmClass))
            startupWmClasses_.insert(entry.startupWmClass, &entry);
        if (!entry.executable.isEmpty() && !executables_.contains(entry.executable))
            executables_.insert(entry.executable, &entry);
    }
}

const DesktopEntry* ApplicationIdentifier::byId(const QString& id) const {
    QString key = id;
    // Eight characters is ".desktop", so "org.example.App.desktop" and "org.example.App" find the
    // same entry.
    if (key.endsWith(QLatin1String(".desktop")))
        key.chop(8);
    return ids_.value(key, nullptr);
}

void ApplicationIdentifier::forgetOldProcessReads() {
    const auto now = std::chrono::steady_clock::now();
    // Both caches are cleared together once a second has passed since the last clearing, not per
    // entry.
    if (now - processReadsSince_ < std::chrono::seconds(1))
        return;
    processReadsSince_ = now;
    sandboxes_.clear();
    executablesOfProcesses_.clear();
}

std::optional<QString> ApplicationIdentifier::sandboxOf(qint32 pid) {
    const auto known = sandboxes_.constFind(pid);
    if (known != sandboxes_.constEnd())
        return *known;
    // A nullopt answer is stored too, so a process outside any sandbox is asked about at most once
    // between clearings.
    return *sandboxes_.insert(pid, sandboxOfProcess_(pid));
}

QString ApplicationIdentifier::executableOf(qint32 pid) {
    const auto known = executablesOfProcesses_.constFind(pid);
    if (known != executablesOfProcesses_.constEnd())
        return *known;
    return *executablesOfProcesses_.insert(pid, executableOfProcess_(pid));
}

ApplicationIdentity ApplicationIdentifier::identify(const WindowIdentityHints& hints) {
    rebuildIfNeeded();
    forgetOldProcessReads();
    const QString wmClass = hints.wmClass.value_or(QString());
    const QString wmInstance = hints.wmInstance.value_or(QString());
    if (wmClass.isEmpty() && wmInstance.isEmpty())
        return {QStringLiteral("unknown.%1").arg(hints.pid.value_or(0)), QString()};

    const QString className = wmClass.isEmpty() ? wmInstance : wmClass;
    // connectionPid comes first because it is the host's number, which /proc and the sandbox
    // lookup can resolve.
    const std::optional<qint32> hostPid = hints.connectionPid ? hints.connectionPid : hints.pid;
    if (sandboxOfProcess_ && hostPid && *hostPid > 0) {
        if (const std::optional<QString> sandboxed = sandboxOf(*hostPid)) {
            if (const DesktopEntry* entry = byId(*sandboxed))
                return {entry->id, entry->name.isEmpty() ? className : entry->name};
            // A sandboxed process overrides every other hint, and its sandbox id stands even
            // without an installed entry.
            return {*sandboxed, className};
        }
    }

    const DesktopEntry* entry = nullptr;
    if (hints.gtkApplicationId)
        entry = byId(*hints.gtkApplicationId);
    if (!entry && hints.kdeDesktopFile)
        entry = byId(*hints.kdeDesktopFile);
    if (!entry && !wmClass.isEmpty())
        entry = startupWmClasses_.value(wmClass, nullptr);
    if (!entry && !wmInstance.isEmpty())
        entry = startupWmClasses_.value(wmInstance, nullptr);
    if (!entry && !wmClass.isEmpty())
        entry = lowerIds_.value(wmClass.toLower(), nullptr);
    if (!entry && !wmInstance.isEmpty())
        entry = lowerIds_.value(wmInstance.toLower(), nullptr);
    // An empty executables_ table skips the /proc read entirely.
    if (!entry && hostPid && *hostPid > 0 && !executables_.isEmpty()) {
        const QString executable = executableOf(*hostPid);
        if (!executable.isEmpty())
            entry = executables_.value(executable, nullptr);
    }
    if (entry)
        return {entry->id, entry->name.isEmpty() ? className : entry->name};
    // For example, class "Gimp" with no match gives id "wmclass.Gimp" and name "Gimp".
    return {QStringLiteral("wmclass.") + className, className};
}

QString ApplicationIdentifier::processExecutable(qint32 pid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
}

} // namespace tavorin
