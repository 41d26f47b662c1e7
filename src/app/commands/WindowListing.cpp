/*
 * Reads the window list once and fills in each entry's application id, desktop, minimized and
 * tiled state with further per-window queries. It then prints the rows either as one indented JSON
 * array or as a text table. Missing values become null in JSON and '-' in the table, and a missing
 * frame reads as zeros.
 */
#include "app/commands/WindowListing.h"

#include "app/commands/TextOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

namespace {

// One listed window plus what was looked up for it; an optional field stays empty when its lookup
// gave nothing.
struct WindowRow {
    ListedWindow entry;
    std::optional<QString> applicationId;
    std::optional<qint64> desktop;
    bool minimized = false;
    bool tiled = false;
};

// WindowSystem::allDesktops marks a window shown on every desktop and prints as "all"; an unknown
// desktop prints as "-", and any other desktop prints as its number.
QString desktopText(const std::optional<qint64>& desktop) {
    if (!desktop)
        return QStringLiteral("-");
    return *desktop == WindowSystem::allDesktops ? QStringLiteral("all")
                                                 : QString::number(*desktop);
}

// Same mapping as desktopText, except that an unknown desktop is null rather than "-".
QJsonValue desktopJson(const std::optional<qint64>& desktop) {
    if (!desktop)
        return QJsonValue();
    return *desktop == WindowSystem::allDesktops ? QJsonValue(QStringLiteral("all"))
                                                 : QJsonValue(*desktop);
}

QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

// Each missing coordinate or size counts as 0, so a window with no frame reads as 0,0 0x0.
QRectF frameOf(const ListedWindow& entry) {
    const WindowBounds bounds = entry.frame.value_or(WindowBounds{});
    return QRectF(bounds.x.value_or(0), bounds.y.value_or(0), bounds.width.value_or(0),
                  bounds.height.value_or(0));
}

// The JSON carries more than the table (pid, tiled, onScreen, layer). frame is [[x, y], [width,
// height]], and a missing id or layer becomes 0.
QJsonObject rowJson(const WindowRow& row) {
    const QRectF frame = frameOf(row.entry);
    return {
        {QStringLiteral("window"), row.entry.id.value_or(0)},
        {QStringLiteral("appId"), optionalText(row.applicationId)},
        {QStringLiteral("appName"), optionalText(row.entry.applicationName)},
        {QStringLiteral("pid"), row.entry.pid ? QJsonValue(*row.entry.pid) : QJsonValue()},
        {QStringLiteral("title"), optionalText(row.entry.title)},
        {QStringLiteral("frame"),
         QJsonArray{QJsonArray{frame.x(), frame.y()}, QJsonArray{frame.width(), frame.height()}}},
        {QStringLiteral("desktop"), desktopJson(row.desktop)},
        {QStringLiteral("minimized"), row.minimized},
        {QStringLiteral("tiled"), row.tiled},
        {QStringLiteral("onScreen"), row.entry.visible.value_or(false)},
        {QStringLiteral("layer"), row.entry.layer.value_or(0)},
    };
}

} // namespace

bool printWindowList(QTextStream& out, WindowSystem& windows, bool json) {
    const auto list = windows.windowList();
    // Nothing has been written yet, so the caller can report the failure on clean output.
    if (!list)
        return false;

    std::vector<WindowRow> rows;
    for (const ListedWindow& entry : *list) {
        WindowRow row;
        row.entry = entry;
        // The application id is looked up only when the window has a pid and the application
        // lookup answers.
        if (entry.pid)
            if (const auto application = windows.application(*entry.pid))
                row.applicationId = application->appId;
        // A listed window without an id is queried as window 0.
        const auto window = WindowId(entry.id.value_or(0));
        row.desktop = windows.windowDesktop(window).value;
        // An unknown minimized state counts as not minimized, while an unknown desktop stays
        // empty.
        row.minimized = windows.windowMinimized(window).value.value_or(false);
        row.tiled = windows.windowTiled(window);
        rows.push_back(std::move(row));
    }

    if (json) {
        QJsonArray array;
        for (const WindowRow& row : rows)
            array.append(rowJson(row));
        // Titles and names come from other programs, so the whole document goes through
        // jsonPrintable before it reaches the terminal, just as table cells go through printable.
        out << jsonPrintable(QJsonDocument(array).toJson(QJsonDocument::Indented));
        return true;
    }
    // An empty list still prints "[]" in JSON; only the table form prints this message instead of
    // a lone heading row.
    if (rows.empty()) {
        out << "No windows.\n";
        return true;
    }
    std::vector<QStringList> table{{QStringLiteral("APP ID"), QStringLiteral("NAME"),
                                    QStringLiteral("TITLE"), QStringLiteral("FRAME"),
                                    QStringLiteral("DESKTOP"), QStringLiteral("MINIMISED")}};
    for (const WindowRow& row : rows) {
        const QRectF frame = frameOf(row.entry);
        // Frame values are truncated to whole numbers: x 10.6, y 20, width 800.4, height 600
        // prints "10,20 800x600".
        table.push_back({printable(row.applicationId.value_or(QStringLiteral("-"))),
                         printable(row.entry.applicationName.value_or(QStringLiteral("-"))),
                         printable(row.entry.title.value_or(QStringLiteral("-"))),
                         QStringLiteral("%1,%2 %3x%4")
                             .arg(qint64(frame.x()))
                             .arg(qint64(frame.y()))
                             .arg(qint64(frame.width()))
                             .arg(qint64(frame.height())),
                         desktopText(row.desktop),
                         row.minimized ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    printTable(out, table);
    return true;
}

} // namespace tavorin
