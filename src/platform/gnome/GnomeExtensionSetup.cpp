/*
 * Checks and enables this program's GNOME Shell extension: gnomeExtensionState and
 * enableGnomeExtension call the shell's Extensions interface with gnomeExtensionUuid, while
 * addToEnabledGnomeExtensions edits the org.gnome.shell settings lists directly.
 */
#include "platform/gnome/GnomeExtensionSetup.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QVariantMap>

#include <gio/gio.h>

#include <vector>

namespace tavorin {

namespace {

// The shell's own object, not the org.gnome.Shell.Extensions name: that one is a separate
// program the bus starts on the first call, which only relays to the shell.
const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString extensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");

// GNOME Shell's ExtensionState values.
constexpr int stateEnabled = 1;

QDBusMessage shellCall(const QString& method) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(shellService, shellPath, extensionsInterface, method);
    // Every call here takes the extension's uuid as its only argument.
    call.setArguments({gnomeExtensionUuid});
    return call;
}

// Puts `uuid` on (or takes it off) a string-list key.
void editList(GSettings* settings, const char* key, bool present) {
    gchar** current = g_settings_get_strv(settings, key);
    std::vector<const gchar*> next;
    bool found = false;
    const QByteArray uuid = gnomeExtensionUuid.toUtf8();
    // The new list borrows pointers from current and from uuid, so current is freed only after the
    // list has been written.
    for (gchar** item = current; *item; ++item) {
        if (uuid == *item) {
            found = true;
            if (!present)
                continue;
        }
        next.push_back(*item);
    }
    if (present && !found)
        next.push_back(uuid.constData());
    next.push_back(nullptr);
    // Writes only when the list changes: adding an already listed uuid, or removing an absent one,
    // leaves the key untouched. Example: enabled list [a] with present true appends the uuid and
    // writes [a, uuid].
    if (found != present)
        g_settings_set_strv(settings, key, next.data());
    g_strfreev(current);
}

} // namespace

QCoro::Task<GnomeExtensionState> gnomeExtensionState(QDBusConnection bus) {
    QDBusPendingCall pending = bus.asyncCall(shellCall(QStringLiteral("GetExtensionInfo")));
    co_await pending;
    const QDBusMessage reply = pending.reply();
    // An error reply or timeout means the shell could not be asked; an empty dictionary reads as
    // Unknown, and any state but enabled as Disabled.
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return GnomeExtensionState::Unreachable;
    const QVariantMap info = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    if (info.isEmpty())
        co_return GnomeExtensionState::Unknown;
    co_return info.value(QStringLiteral("state")).toInt() == stateEnabled
        ? GnomeExtensionState::Enabled
        : GnomeExtensionState::Disabled;
}

QCoro::Task<bool> enableGnomeExtension(QDBusConnection bus) {
    QDBusPendingCall pending = bus.asyncCall(shellCall(QStringLiteral("EnableExtension")));
    co_await pending;
    const QDBusMessage reply = pending.reply();
    // True only for a normal reply whose first argument is true.
    co_return reply.type() == QDBusMessage::ReplyMessage&& reply.arguments().value(0).toBool();
}

bool addToEnabledGnomeExtensions() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.shell", TRUE) : nullptr;
    // g_settings_new aborts the process on a schema that is not installed, so its presence is
    // checked first; this is the only false answer.
    if (!schema)
        return false;
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.shell");
    editList(settings, "enabled-extensions", true);
    editList(settings, "disabled-extensions", false);
    // Flushes the pending writes to the settings backend before returning.
    g_settings_sync();
    g_object_unref(settings);
    return true;
}

} // namespace tavorin
