/*
 * Works out which Flatpak or Snap application a process belongs to, and makes the sandboxes'
 * exported entries visible to GIO. sandboxedApplicationId reads the process's .flatpak-info
 * through /proc/PID/root first and falls back to its cgroup file. Both readers return only ids
 * that pass isValidDesktopFileId. withSandboxExports appends the known export folders to a
 * data-folder list, and addSandboxExportsToDataDirs applies the result to this process's
 * environment.
 */
#include "platform/xdg/SandboxedApplication.h"

#include "platform/xdg/DesktopFileId.h"
#include "platform/xdg/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <glib.h>

#include <memory>

namespace tavorin {

namespace {

// Larger files are not what the sandbox writes.
constexpr qint64 readLimit = 64 * 1024;

// Reads at most readLimit bytes. A missing or unreadable file gives an empty array, which callers
// take as nothing there.
QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(readLimit);
}

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

} // namespace

// Only what could be an installed entry's id is taken from these files (isValidDesktopFileId):
// a process may write anything into its own sandbox.

std::optional<QString> flatpakIdFromInfo(const QByteArray& flatpakInfo) {
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), flatpakInfo.constData(),
                                   static_cast<gsize>(flatpakInfo.size()), G_KEY_FILE_NONE,
                                   nullptr))
        return std::nullopt;
    // Returns a newly allocated string, or null when the group or key is missing.
    gchar* name = g_key_file_get_string(file.get(), "Application", "name", nullptr);
    if (!name)
        return std::nullopt;
    const QString id = QString::fromUtf8(name);
    g_free(name);
    return isValidDesktopFileId(id) ? std::optional<QString>(id) : std::nullopt;
}

std::optional<QString> sandboxedIdFromCgroup(const QByteArray& cgroup) {
    // "app-flatpak-org.gnome.Calculator-12345.scope"; the id itself may hold '-'.
    static const QRegularExpression flatpak(
        QStringLiteral("/app-flatpak-([A-Za-z0-9_.-]+)-[0-9]+\\.scope(?:/|$)"));
    // "snap.firefox.firefox.0123abcd-4567-....scope" (a snap's application), or
    // "snap.NAME.APP.service" for its services.
    static const QRegularExpression snap(
        QStringLiteral("/snap\\.([a-z0-9][a-z0-9-]*)\\.([A-Za-z0-9][A-Za-z0-9-]*)(?:\\.[^/"
                       "]*)?\\.(?:scope|service)(?:/|$)"));
    // Lines are tried in order, and the first one that yields a valid id wins.
    for (const QByteArray& line : cgroup.split('\n')) {
        // "hierarchy-id:controllers:path"; the unified hierarchy is "0::path".
        const qsizetype pathStart = line.indexOf(':', line.indexOf(':') + 1);
        if (pathStart < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(pathStart + 1));
        // The greedy id group backs off only to the last "-digits" before ".scope", so dashes
        // inside the id survive: app-flatpak-org.example-App-812.scope gives org.example-App.
        if (const auto match = flatpak.match(path); match.hasMatch()) {
            const QString id = match.captured(1);
            if (isValidDesktopFileId(id))
                return id;
        }
        if (const auto match = snap.match(path); match.hasMatch()) {
            // A snap's entry is named NAME_APP, so snap.editor.editor.abc.scope gives
            // editor_editor.
            const QString id = match.captured(1) + QLatin1Char('_') + match.captured(2);
            if (isValidDesktopFileId(id))
                return id;
        }
    }
    return std::nullopt;
}

std::optional<QString> sandboxedApplicationId(qint32 pid, const QString& procRoot) {
    // Zero and negative values name no single process.
    if (pid <= 0)
        return std::nullopt;
    const QString process = procRoot + QLatin1Char('/') + QString::number(pid);
    // When the info file is absent, unparsable or names an invalid id, the cgroup is tried
    // instead.
    if (const QByteArray info = readSmallFile(process + QStringLiteral("/root/.flatpak-info"));
        !info.isEmpty()) {
        if (std::optional<QString> id = flatpakIdFromInfo(info))
            return id;
    }
    return sandboxedIdFromCgroup(readSmallFile(process + QStringLiteral("/cgroup")));
}

QStringList sandboxExportDataDirs(const QString& dataHome) {
    return {
        dataHome + QStringLiteral("/flatpak/exports/share"),
        QStringLiteral("/var/lib/flatpak/exports/share"),
        QStringLiteral("/var/lib/snapd/desktop"),
    };
}

// Paths are compared after cleanPath, so a folder written with a trailing slash counts as already
// listed. The existing order is kept and only missing folders are appended.
QString withSandboxExports(const QString& dataDirs, const QString& dataHome) {
    QStringList dirs = xdgDataDirs(dataDirs);
    const auto listed = [&dirs](const QString& dir) {
        for (const QString& present : dirs)
            if (QDir::cleanPath(present) == QDir::cleanPath(dir))
                return true;
        return false;
    };
    for (const QString& dir : sandboxExportDataDirs(dataHome))
        if (!listed(dir))
            dirs << dir;
    return dirs.join(QLatin1Char(':'));
}

void addSandboxExportsToDataDirs() {
    // The current environment decides the per-user folder, so the user's own Flatpak exports are
    // included.
    const QString dataHome = xdgDataHome(QProcessEnvironment::systemEnvironment());
    qputenv("XDG_DATA_DIRS",
            withSandboxExports(qEnvironmentVariable("XDG_DATA_DIRS"), dataHome).toLocal8Bit());
}

} // namespace tavorin
