/*
 * Builds the list of installed desktop entries from GIO and keeps it until GIO's application
 * monitor reports a change. The constructor connects the monitor's changed signal to a flag.
 * entries() reloads only when that flag is set, and each reload bumps the revision so readers can
 * tell the list was replaced. Each entry pairs its id, without .desktop, with its name, its
 * StartupWMClass and the canonical path of its program.
 */
#include "platform/xdg/DesktopEntryIndex.h"

#include <QFileInfo>

#include <algorithm>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace tavorin {

namespace {

QString fromUtf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// The Exec program is resolved through PATH and then through symlinks, so a link and its target
// yield the same path. The result is empty when the name is empty or not found.
QString canonicalExecutable(const char* program) {
    if (!program || !*program)
        return {};
    gchar* found = g_find_program_in_path(program);
    if (!found)
        return {};
    const QString path = QFileInfo(QString::fromLocal8Bit(found)).canonicalFilePath();
    g_free(found);
    return path;
}

// Only sets the flag; the costly reload waits for the next entries() call.
void markStale(GAppInfoMonitor*, gpointer stale) {
    *static_cast<bool*>(stale) = true;
}

} // namespace

GioDesktopEntryIndex::GioDesktopEntryIndex() {
    // The monitor reports through the GLib main context, which Qt's event loop runs.
    GAppInfoMonitor* monitor = g_app_info_monitor_get();
    monitor_ = monitor;
    // The handler writes through the address of stale_, so this object must stay in place while
    // the handler is connected.
    handler_ = g_signal_connect(monitor, "changed", G_CALLBACK(markStale), &stale_);
}

GioDesktopEntryIndex::~GioDesktopEntryIndex() {
    auto* monitor = static_cast<GAppInfoMonitor*>(monitor_);
    // Disconnecting before the unref stops a later signal from writing into a destroyed object.
    g_signal_handler_disconnect(monitor, handler_);
    g_object_unref(monitor);
}

const std::vector<DesktopEntry>& GioDesktopEntryIndex::entries() {
    if (stale_)
        reload();
    return entries_;
}

void GioDesktopEntryIndex::reload() {
    // Cleared before reading, so a change signalled from now on causes another reload.
    stale_ = false;
    ++revision_;
    entries_.clear();
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* info = static_cast<GAppInfo*>(item->data);
        // Only desktop-file entries have a StartupWMClass; other GAppInfo kinds are skipped.
        if (!G_IS_DESKTOP_APP_INFO(info))
            continue;
        QString id = fromUtf8(g_app_info_get_id(info));
        // For example, org.gnome.Calculator.desktop becomes org.gnome.Calculator; 8 is the length
        // of ".desktop".
        if (id.endsWith(QLatin1String(".desktop")))
            id.chop(8);
        if (id.isEmpty())
            continue;
        DesktopEntry entry;
        entry.id = id;
        entry.name = fromUtf8(g_app_info_get_name(info));
        entry.startupWmClass =
            fromUtf8(g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info)));
        entry.executable = canonicalExecutable(g_app_info_get_executable(info));
        entries_.push_back(std::move(entry));
    }
    // Frees the list and drops the reference held for each item.
    g_list_free_full(all, g_object_unref);
    std::sort(entries_.begin(), entries_.end(),
              [](const DesktopEntry& a, const DesktopEntry& b) { return a.id < b.id; });
}

} // namespace tavorin
