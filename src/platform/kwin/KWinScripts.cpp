/*
 * Writes a script text to a file in this object's private temporary folder and has KWin load and
 * start it over D-Bus, or unloads a script by its plugin name. loadAndRun first unloads any script
 * already under that name, then calls loadScript, then run() tries the script object at both paths
 * KWin versions use. A failure at any step ends the coroutine with false and a reason in `error`.
 */
#include "platform/kwin/KWinScripts.h"

#include <QCoroDBusPendingReply>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QFile>

namespace tavorin {

namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");

QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kwinService, path, interface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

KWinScripts::KWinScripts(QDBusConnection bus) : bus_(std::move(bus)) {}

QCoro::Task<bool> KWinScripts::loadAndRun(const QString& text, const QString& pluginName,
                                          QString* error) {
    // The folder is made when the object is built; if that failed, nothing can be written.
    if (!folder_.isValid()) {
        *error = QStringLiteral("no private folder for scripts: ") + folder_.errorString();
        co_return false;
    }
    // The same plugin name reuses the same file, and Truncate drops any longer old content.
    const QString path = folder_.filePath(pluginName + QStringLiteral(".js"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.flush()) {
        *error = QStringLiteral("cannot write the script: ") + file.errorString();
        co_return false;
    }
    file.close();
    // A script left by an earlier run under the same name would make loading fail.
    co_await unload(pluginName);
    QDBusPendingReply<int> loaded =
        bus_.asyncCall(call(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                            QStringLiteral("loadScript"), {path, pluginName}));
    co_await loaded;
    // loadScript answers with the script's id; a negative id means KWin refused the script.
    if (loaded.isError() || loaded.value() < 0) {
        *error = loaded.isError() ? loaded.error().message()
                                  : QStringLiteral("KWin did not load the script");
        co_return false;
    }
    const bool running = co_await run(loaded.value());
    if (!running) {
        *error = QStringLiteral("KWin did not run the script");
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> KWinScripts::run(int scriptId) {
    const QString interface = QStringLiteral("org.kde.kwin.Script");
    // KWin 5 names the script object after its number; Plasma 6 puts it under /Scripting.
    for (const QString& path : {QStringLiteral("/") + QString::number(scriptId),
                                QStringLiteral("/Scripting/Script") + QString::number(scriptId)}) {
        QDBusPendingReply<> started = bus_.asyncCall(call(path, interface, QStringLiteral("run")));
        co_await started;
        // The first path that accepts `run` wins; an error on both paths means the script never
        // started.
        if (!started.isError())
            co_return true;
    }
    co_return false;
}

QCoro::Task<> KWinScripts::unload(const QString& pluginName) {
    QDBusPendingReply<bool> unloaded =
        bus_.asyncCall(call(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                            QStringLiteral("unloadScript"), {pluginName}));
    // The reply is ignored, including the error it carries when nothing was loaded under the name.
    co_await unloaded;
}

} // namespace tavorin
