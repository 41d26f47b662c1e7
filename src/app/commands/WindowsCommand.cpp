#include "app/commands/WindowsCommand.h"

#include "app/commands/TextOutput.h"
#include "platform/x11/X11Platform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tavorin {

namespace {

constexpr quint32 allDesktops = 0xFFFFFFFF;

struct WindowRow {
    WindowListEntry entry;
    std::optional<QString> applicationId;
    std::optional<quint32> desktop;
    bool minimized = false;
};

QString desktopText(const std::optional<quint32>& desktop) {
    if (!desktop)
        return QStringLiteral("-");
    return *desktop == allDesktops ? QStringLiteral("all") : QString::number(*desktop);
}

QJsonValue desktopJson(const std::optional<quint32>& desktop) {
    if (!desktop)
        return QJsonValue();
    return *desktop == allDesktops ? QJsonValue(QStringLiteral("all"))
                                   : QJsonValue(qint64(*desktop));
}

QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

QRectF frameOf(const WindowListEntry& entry) {
    const WindowBounds bounds = entry.bounds.value_or(WindowBounds{});
    return QRectF(bounds.x.value_or(0), bounds.y.value_or(0), bounds.width.value_or(0),
                  bounds.height.value_or(0));
}

QJsonObject rowJson(const WindowRow& row) {
    const QRectF frame = frameOf(row.entry);
    return {
        {QStringLiteral("window"), row.entry.windowNumber.value_or(0)},
        {QStringLiteral("appId"), optionalText(row.applicationId)},
        {QStringLiteral("appName"), optionalText(row.entry.ownerName)},
        {QStringLiteral("pid"),
         row.entry.ownerPid ? QJsonValue(*row.entry.ownerPid) : QJsonValue()},
        {QStringLiteral("title"), optionalText(row.entry.name)},
        {QStringLiteral("frame"),
         QJsonArray{QJsonArray{frame.x(), frame.y()}, QJsonArray{frame.width(), frame.height()}}},
        {QStringLiteral("desktop"), desktopJson(row.desktop)},
        {QStringLiteral("minimized"), row.minimized},
        {QStringLiteral("onScreen"), row.entry.isOnscreen.value_or(false)},
        {QStringLiteral("layer"), row.entry.layer.value_or(0)},
    };
}

} // namespace

QCoro::Task<int> runWindowsCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(0, 0))
        co_return *exit;

    QString error;
    auto platform = makeX11Platform(&error);
    if (!platform)
        co_return context.fail(error);
    X11WindowSystem& windows = platform->windowSystem();
    const auto list = windows.windowList();
    if (!list)
        co_return context.fail(
            QStringLiteral("the window list cannot be read: no EWMH window manager publishes it"));

    const X11DesktopSnapshot& snapshot = windows.snapshot();
    std::vector<WindowRow> rows;
    for (const WindowListEntry& entry : *list) {
        WindowRow row;
        row.entry = entry;
        if (entry.ownerPid)
            if (const X11Application* application = snapshot.applicationWithPid(*entry.ownerPid))
                row.applicationId = application->record.bundleIdentifier;
        if (const X11ClientWindow* window =
                snapshot.window(static_cast<xcb_window_t>(entry.windowNumber.value_or(0))))
            row.desktop = window->desktop;
        row.minimized =
            windows.windowMinimized(WindowId(entry.windowNumber.value_or(0))).value.value_or(false);
        rows.push_back(std::move(row));
    }

    if (args.isSet(QStringLiteral("json"))) {
        QJsonArray array;
        for (const WindowRow& row : rows)
            array.append(rowJson(row));
        context.out() << jsonPrintable(QJsonDocument(array).toJson(QJsonDocument::Indented));
        co_return kExitSuccess;
    }
    if (rows.empty()) {
        context.out() << "No windows.\n";
        co_return kExitSuccess;
    }
    std::vector<QStringList> table{{QStringLiteral("APP ID"), QStringLiteral("NAME"),
                                    QStringLiteral("TITLE"), QStringLiteral("FRAME"),
                                    QStringLiteral("DESKTOP"), QStringLiteral("MINIMISED")}};
    for (const WindowRow& row : rows) {
        const QRectF frame = frameOf(row.entry);
        table.push_back({printable(row.applicationId.value_or(QStringLiteral("-"))),
                         printable(row.entry.ownerName.value_or(QStringLiteral("-"))),
                         printable(row.entry.name.value_or(QStringLiteral("-"))),
                         QStringLiteral("%1,%2 %3x%4")
                             .arg(qint64(frame.x()))
                             .arg(qint64(frame.y()))
                             .arg(qint64(frame.width()))
                             .arg(qint64(frame.height())),
                         desktopText(row.desktop),
                         row.minimized ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    printTable(context.out(), table);
    co_return kExitSuccess;
}

} // namespace tavorin
