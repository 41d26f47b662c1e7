#include "platform/kwin/KWinResidentScript.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

namespace {

// Runs inside KWin (5.27 names first; Plasma 6 names where they differ and are cheap to cover).
// Every report is one JSON text passed to `report`; commands come back as a JSON array from
// `next`, which Tavorin answers late (a long poll), so commands reach KWin without a script load
// per command. A poll left unanswered for long means Tavorin is gone: the script unloads itself.
const char* const scriptBody = R"JS(
var ws = workspace;
function windows() { return ws.windowList ? ws.windowList() : ws.clientList(); }
function send(payload) {
    callDBus(tavorin.service, tavorin.path, tavorin.interface, "report", JSON.stringify(payload));
}
function desktopNumber(w) {
    if (w.onAllDesktops) return -1;
    return typeof w.desktop === "number" ? w.desktop : 0;
}
function describe(w) {
    var g = w.frameGeometry;
    return {
        id: String(w.internalId), pid: w.pid, resourceClass: String(w.resourceClass || ""),
        resourceName: String(w.resourceName || ""), desktopFileName: String(w.desktopFileName || ""),
        caption: String(w.caption || ""), x: g.x, y: g.y, width: g.width, height: g.height,
        minimized: !!w.minimized, desktop: desktopNumber(w), normal: !!w.normalWindow,
        dialog: !!w.dialog, skipTaskbar: !!w.skipTaskbar, stacking: w.stackingOrder,
        opacity: w.opacity, managed: !!w.managed
    };
}
function screens() {
    var list = [];
    for (var i = 0; i < ws.numScreens; ++i) {
        var a = ws.clientArea(KWin.ScreenArea, i, ws.currentDesktop);
        list.push({ x: a.x, y: a.y, width: a.width, height: a.height });
    }
    return list;
}
function desktops() {
    return { kind: "desktops", count: ws.desktops, current: ws.currentDesktop };
}
function reportWindow(w) { if (w && w.managed !== false) send({ kind: "window", window: describe(w) }); }
var watched = {};
function watch(w) {
    var id = String(w.internalId);
    if (watched[id]) return;
    watched[id] = true;
    var update = function () { reportWindow(w); };
    ["frameGeometryChanged", "minimizedChanged", "desktopChanged", "captionChanged",
     "stackingOrderChanged", "skipTaskbarChanged", "opacityChanged"].forEach(function (name) {
        if (w[name] && w[name].connect) w[name].connect(update);
    });
}
function snapshot() {
    var list = windows(), described = [];
    for (var i = 0; i < list.length; ++i) { watch(list[i]); described.push(describe(list[i])); }
    send({ kind: "snapshot", windows: described, screens: screens(),
           desktops: ws.desktops, current: ws.currentDesktop });
}
function find(id) {
    var list = windows();
    for (var i = 0; i < list.length; ++i) if (String(list[i].internalId) === id) return list[i];
    return null;
}
var shortcuts = {};
function run(command) {
    if (command.op === "snapshot") { snapshot(); return; }
    if (command.op === "shortcut") {
        if (shortcuts[command.name]) return;
        shortcuts[command.name] = true;
        registerShortcut(command.name, command.text, command.sequence, function () {
            send({ kind: "shortcut", name: command.name });
        });
        return;
    }
    var w = find(command.id);
    if (!w) { send({ kind: "gone", id: command.id }); return; }
    if (command.op === "frame") {
        if (w.fullScreen) w.fullScreen = false;
        if (w.setMaximize) w.setMaximize(false, false);
        // Assigning a plain object does not convert to a rectangle: reuse a rectangle value.
        var r = ws.clientArea(KWin.ScreenArea, 0, ws.currentDesktop);
        r.x = command.x; r.y = command.y; r.width = command.width; r.height = command.height;
        w.frameGeometry = r;
    } else if (command.op === "minimize") {
        w.minimized = command.value;
    } else if (command.op === "activate") {
        if (w.minimized) w.minimized = false;
        if (ws.activeWindow !== undefined) ws.activeWindow = w; else ws.activeClient = w;
    } else if (command.op === "desktop") {
        if (command.desktop < 0) { w.onAllDesktops = true; }
        else { w.onAllDesktops = false; w.desktop = command.desktop; }
    }
    reportWindow(w);
}
var lastAnswer = Date.now();
function poll() {
    callDBus(tavorin.service, tavorin.path, tavorin.interface, "next", function (text) {
        lastAnswer = Date.now();
        var commands = [];
        try { commands = JSON.parse(text); } catch (e) { commands = []; }
        for (var i = 0; i < commands.length; ++i) {
            try { run(commands[i]); } catch (e) { print("tavorin: " + e); }
        }
        poll();
    });
}
var watchdog = new QTimer();
watchdog.interval = 15000;
watchdog.timeout.connect(function () {
    if (Date.now() - lastAnswer > 45000)
        callDBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", tavorin.plugin);
});
watchdog.start();
var added = ws.windowAdded || ws.clientAdded;
added.connect(function (w) { watch(w); reportWindow(w); });
var removed = ws.windowRemoved || ws.clientRemoved;
removed.connect(function (w) { send({ kind: "removed", id: String(w.internalId) }); });
if (ws.numberDesktopsChanged) ws.numberDesktopsChanged.connect(function () { send(desktops()); });
if (ws.currentDesktopChanged) ws.currentDesktopChanged.connect(function () { send(desktops()); });
function screensChanged() { send({ kind: "screens", screens: screens() }); }
if (ws.numberScreensChanged) ws.numberScreensChanged.connect(screensChanged);
if (ws.screenResized) ws.screenResized.connect(screensChanged);
if (ws.screensChanged) ws.screensChanged.connect(screensChanged);
snapshot();
poll();
)JS";

} // namespace

QString kwinResidentScript(const KWinReceiverAddress& address) {
    const QJsonObject values{{QStringLiteral("service"), address.service},
                             {QStringLiteral("path"), address.path},
                             {QStringLiteral("interface"), address.interface},
                             {QStringLiteral("plugin"), address.plugin}};
    return QStringLiteral("var tavorin = ") +
           QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)) +
           QStringLiteral(";\n") + QString::fromUtf8(scriptBody);
}

} // namespace tavorin
