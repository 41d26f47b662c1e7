// Which application a window belongs to: its desktop-file id, found as desktop shells find it.
#pragma once

#include "platform/xdg/DesktopEntryIndex.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tavorin {

// What a window says about its application.
struct WindowIdentityHints {
    std::optional<QString> gtkApplicationId; // _GTK_APPLICATION_ID
    std::optional<QString> kdeDesktopFile;   // _KDE_NET_WM_DESKTOP_FILE
    std::optional<QString> wmInstance;       // WM_CLASS, first string
    std::optional<QString> wmClass;          // WM_CLASS, second string
    std::optional<qint32> pid;               // _NET_WM_PID
    // The process the X server sees at the other end of the window's connection. Unlike
    // _NET_WM_PID it is the host's number for a process in a sandbox's own pid namespace.
    std::optional<qint32> connectionPid;
};

struct ApplicationIdentity {
    QString id;   // desktop-file id, "wmclass.<class>" or "unknown.<pid>"
    QString name; // the entry's Name, else the WM_CLASS class
};

// A stable process number for an application none of whose windows names its process;
// negative, so it never names a real process.
qint32 syntheticProcessIdentifier(const QString& applicationId);

class ApplicationIdentifier {
public:
    // `executableOfProcess` gives the canonical path of a process's program, or empty.
    using ExecutableLookup = std::function<QString(qint32 pid)>;
    // The desktop-file id of a process's Flatpak or Snap application, if it runs in one.
    using SandboxLookup = std::function<std::optional<QString>(qint32 pid)>;

    ApplicationIdentifier(DesktopEntryIndex& index, ExecutableLookup executableOfProcess,
                          SandboxLookup sandboxOfProcess = {});

    // A Flatpak or Snap application is its sandbox's id, installed entry or not (its entry
    // may be exported where the desktop does not look). Otherwise, lookup order: the toolkit's
    // application id or KDE's desktop file when it names an installed entry; StartupWMClass equal
    // to the class or instance; an entry id equal to the class or instance (case-insensitive); an
    // entry whose program is the process's executable; else "wmclass." + class. A window without
    // WM_CLASS is "unknown." + pid.
    ApplicationIdentity identify(const WindowIdentityHints& hints);

    // The canonical executable of a running process, read from /proc.
    static QString processExecutable(qint32 pid);

private:
    void rebuildIfNeeded();
    const DesktopEntry* byId(const QString& id) const;
    std::optional<QString> sandboxOf(qint32 pid);
    QString executableOf(qint32 pid);
    void forgetOldProcessReads();

    DesktopEntryIndex& index_;
    ExecutableLookup executableOfProcess_;
    SandboxLookup sandboxOfProcess_;
    quint64 builtRevision_ = 0;
    QHash<QString, const DesktopEntry*> ids_;
    QHash<QString, const DesktopEntry*> lowerIds_;
    QHash<QString, const DesktopEntry*> startupWmClasses_;
    QHash<QString, const DesktopEntry*> executables_;
    // What /proc said about each process, read once for the burst of its windows a snapshot
    // names together, and forgotten a moment later: a process number is not reused that fast.
    QHash<qint32, std::optional<QString>> sandboxes_;
    QHash<qint32, QString> executablesOfProcesses_;
    std::chrono::steady_clock::time_point processReadsSince_;
};

} // namespace tavorin
