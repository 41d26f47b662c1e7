/*
 * Finds and starts desktop entries through GIO. findApplication checks an id, then turns it into
 * the path of an installed entry. launch takes such a path, loads the entry and starts it with a
 * launch context of a GType registered here. That context builds a startup-notification id from
 * the process id, a process-wide counter and the entry's id. The started program's standard
 * streams point at /dev/null, and launch returns a message on failure and nothing on success.
 */
#include "platform/xdg/DesktopAppLauncher.h"

#include <QFileInfo>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

// GLib's type macros are C casts.
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wcast-align"
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace tavorin {

namespace {

// A launch context that hands the launched application a startup-notification id, so the
// window manager ties its first window to this launch and focuses it.
struct StartupContext {
    // The parent instance comes first and nothing is added, so a StartupContext pointer can be
    // used wherever a GAppLaunchContext is expected.
    GAppLaunchContext parent;
};
struct StartupContextClass {
    GAppLaunchContextClass parentClass;
};

GType startupContextType();

// Shared by every launch in the process, so two launches of the same application still get
// different ids.
std::atomic<unsigned> launchCounter{0};

// GIO calls this through the class vtable and receives a newly allocated string. Example: pid
// 4120, third launch, entry id org.example.App.desktop gives
// tavorin-4120-2-org.example.App.desktop, since fetch_add returns the value before the increment.
char* startupNotifyId(GAppLaunchContext*, GAppInfo* info, GList*) {
    const char* name = g_app_info_get_id(info);
    return g_strdup_printf("tavorin-%d-%u-%s", static_cast<int>(getpid()),
                           launchCounter.fetch_add(1), name ? name : "app");
}

void startupContextClassInit(gpointer klass, gpointer) {
    auto* contextClass = static_cast<GAppLaunchContextClass*>(klass);
    // Only this slot is overridden, so every other behaviour comes from GAppLaunchContext
    // unchanged.
    contextClass->get_startup_notify_id = startupNotifyId;
}

GType startupContextType() {
    // The type is registered once, on first use; initialising a function-local static is
    // thread-safe in C++.
    static const GType type = g_type_register_static_simple(
        G_TYPE_APP_LAUNCH_CONTEXT, "TavorinStartupContext", sizeof(StartupContextClass),
        startupContextClassInit, sizeof(StartupContext), nullptr, GTypeFlags{});
    return type;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

} // namespace

std::optional<QString> DesktopAppLauncher::findApplication(const QString& bundleId) {
    // The id is checked before it becomes part of a file name, so a path or command line never
    // reaches GIO.
    if (!isValidDesktopFileId(bundleId))
        return std::nullopt;
    const QByteArray desktopId = (bundleId + QStringLiteral(".desktop")).toUtf8();
    // GIO searches the XDG application folders for this id and returns null when none holds it.
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(desktopId.constData()));
    if (!info)
        return std::nullopt;
    const char* filename = g_desktop_app_info_get_filename(info.get());
    if (!filename)
        return std::nullopt;
    return QString::fromUtf8(filename);
}

QCoro::Task<std::optional<QString>> DesktopAppLauncher::launch(const QString& location) {
    const QFileInfo entry(location);
    // Only an absolute path to an existing regular file ending in .desktop gets past this point to
    // the GIO parser.
    if (!entry.isAbsolute() || entry.suffix() != QStringLiteral("desktop") || !entry.isFile())
        co_return QStringLiteral("not an installed desktop entry: ") + location;
    const QByteArray path = QFile::encodeName(location);
    GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(path.constData()));
    if (!info)
        co_return QStringLiteral("the desktop entry cannot be read: ") + location;

    GObjectPtr<GAppLaunchContext> context(
        static_cast<GAppLaunchContext*>(g_object_new(startupContextType(), nullptr)));
    // The application outlives this process: it must not hold on to our terminal or pipes.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    GError* error = nullptr;
    // No URIs, no child-setup function and no pid callback are passed. G_SPAWN_SEARCH_PATH lets
    // the Exec program be found on PATH, and the one descriptor serves as stdin, stdout and
    // stderr.
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager_with_fds(
        info.get(), nullptr, context.get(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
        devNull, devNull, devNull, &error);
    // Closed in either outcome; it is needed only while GIO starts the child.
    if (devNull >= 0)
        ::close(devNull);
    if (!launched) {
        // GIO's own message is preferred, and the fallback covers a failure that set no error.
        const QString message = error ? QString::fromUtf8(error->message)
                                      : QStringLiteral("the application did not start");
        g_clear_error(&error);
        co_return message;
    }
    co_return std::nullopt;
}

} // namespace tavorin
