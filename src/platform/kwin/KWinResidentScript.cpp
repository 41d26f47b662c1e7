/*
 * Builds the text of the script Tavorin keeps loaded in KWin: a one-line `var tavorin = …;`
 * settings object followed by the fixed script body. Once loaded, the body sends a full snapshot
 * of windows, screens and desktops and starts its long poll. From then on it reports each window,
 * desktop or screen change it hears of through KWin's signals. Each window's change signals are
 * connected once per internalId, tracked in the script's `watched` table. Every command fetched
 * from `next` runs in turn and is answered by a fresh report of its window, or by a "gone" report
 * when the id matches no window.
 */
#include "platform/kwin/KWinResidentScript.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

namespace {

// Runs inside KWin 5.27 or 6, whichever `tavorin.kwin` (the running KWin's major version) names:
// the few calls whose names or types changed go through the functions just below, the rest is
// shared. Every report is one JSON text passed to `report`; commands come back as a JSON array
// from `next`, which Tavorin answers late (a long poll), so commands reach KWin without a script
// load per command. A poll left unanswered for long means Tavorin is gone: the script unloads
// itself. Desktops travel as numbers from 1 (-1 for all) in both versions.
const char* const scriptBody = R"JS(
var ws = workspace;
var six = tavorin.kwin ? tavorin.kwin >= 6 : typeof ws.windowList === "function";
function windows() { return six ? ws.windowList() : ws.clientList(); }
function send(payload) {
    callDBus(tavorin.service, tavorin.path, tavorin.interface, "report", JSON.stringify(payload));
}
function desktopNumber(w) {
    if (w.onAllDesktops) return -1;
    if (six) return w.desktops.length > 0 ? w.desktops[0].x11DesktopNumber : 0;
    return typeof w.desktop === "number" ? w.desktop : 0;
}
function setDesktopNumber(w, number) {
    if (!six) { w.desktop = number; return; }
    var desktop = ws.desktops[number - 1];
    if (desktop) w.desktops = [desktop];
}
function desktopCount() { return six ? ws.desktops.length : ws.desktops; }
function currentDesktopNumber() { return six ? ws.currentDesktop.x11DesktopNumber : ws.currentDesktop; }
function screenCount() { return six ? ws.screens.length : ws.numScreens; }
function screenArea(i) {
    return ws.clientArea(KWin.ScreenArea, six ? ws.screens[i] : i, ws.currentDesktop);
}
function activate(w) { if (six) ws.activeWindow = w; else ws.activeClient = w; }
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
    for (var i = 0; i < screenCount(); ++i) {
        var a = screenArea(i);
        list.push({ x: a.x, y: a.y, width: a.width, height: a.height });
    }
    return list;
}
function desktops() {
    return { kind: "desktops", count: desktopCount(), current: currentDesktopNumber() };
}
function reportWindow(w) { if (w && w.managed !== false) send({ kind: "window", window: describe(w) }); }
var watched = {};
function watch(w) {
    var id = String(w.internalId);
    if (watched[id]) return;
    watched[id] = true;
    var update = function () { reportWindow(w); };
    ["frameGeometryChanged", "minimizedChanged", six ? "desktopsChanged" : "desktopChanged", "captionChanged",
     "stackingOrderChanged", "skipTaskbarChanged", "opacityChanged"].forEach(function (name) {
        if (w[name] && w[name].connect) w[name].connect(update);
    });
}
function snapshot() {
    var list = windows(), described = [];
    for (var i = 0; i < list.length; ++i) { watch(list[i]); described.push(describe(list[i])); }
    send({ kind: "snapshot", windows: described, screens: screens(),
           desktops: desktopCount(), current: currentDesktopNumber() });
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
        var r = screenArea(0);
        r.x = command.x; r.y = command.y; r.width = command.width; r.height = command.height;
        w.frameGeometry = r;
    } else if (command.op === "minimize") {
        w.minimized = command.value;
    } else if (command.op === "activate") {
        if (w.minimized) w.minimized = false;
        activate(w);
    } else if (command.op === "raise") {
        if (ws.raiseWindow) ws.raiseWindow(w); // KWin 6; 5.27 scripts cannot raise alone
    } else if (command.op === "desktop") {
        if (command.desktop < 0) { w.onAllDesktops = true; }
        else { w.onAllDesktops = false; setDesktopNumber(w, command.desktop); }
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
(six ? ws.windowAdded : ws.clientAdded).connect(function (w) { watch(w); reportWindow(w); });
(six ? ws.windowRemoved : ws.clientRemoved).connect(function (w) {
    send({ kind: "removed", id: String(w.internalId) });
});
(six ? ws.desktopsChanged : ws.numberDesktopsChanged).connect(function () { send(desktops()); });
ws.currentDesktopChanged.connect(function () { send(desktops()); });
function screensChanged() { send({ kind: "screens", screens: screens() }); }
if (six) {
    ws.screensChanged.connect(screensChanged);
    ws.virtualScreenGeometryChanged.connect(screensChanged);
} else {
    ws.numberScreensChanged.connect(screensChanged);
    ws.screenResized.connect(screensChanged);
    if (ws.screensChanged) ws.screensChanged.connect(screensChanged);
}
snapshot();
poll();
)JS";

} // namespace

// The body reads `tavorin` from its first line on, which is why the settings come first. Commands
// it understands: "snapshot" resends everything; "shortcut" registers a global shortcut once per
// name and reports each press; "frame" first leaves full screen and maximised state; "minimize";
// "activate" unminimises first; "raise"; and "desktop", where a number below zero means all
// desktops. Any other op on a known window still reports that window back.
QString kwinResidentScript(const KWinReceiverAddress& address, int kwinMajorVersion) {
    // The keys are the names the body reads. Service, path and interface address every `report`
    // and `next` call, plugin is the name the watchdog passes to unloadScript, and kwin picks
    // which calls to use. A version of 0 is falsy in the script, so the script then decides by
    // whether `workspace.windowList` is a function; any version from 6 up takes the KWin 6 calls.
    const QJsonObject values{{QStringLiteral("service"), address.service},
                             {QStringLiteral("path"), address.path},
                             {QStringLiteral("interface"), address.interface},
                             {QStringLiteral("plugin"), address.plugin},
                             {QStringLiteral("kwin"), kwinMajorVersion}};
    // Compact JSON is valid script syntax, so the object is read as a literal, and quotes or
    // backslashes in a name arrive as data rather than as code. The body's watchdog checks every
    // 15 seconds and unloads the script once no poll answer has come for more than 45 seconds, so
    // roughly 45 to 60 seconds pass after Tavorin stops answering.
    return QStringLiteral("var tavorin = ") +
           QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)) +
           QStringLiteral(";\n") + QString::fromUtf8(scriptBody);
}

} // namespace tavorin
