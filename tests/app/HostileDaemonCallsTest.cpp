// Calls of every shape on the daemon's session-bus interfaces: each hostile one is refused
// with a reason and leaves the stores as they were, with the same rules the command line and
// the stored-file readers apply. And what an apply call answers: failure when windows did not
// move, launching only as the settings page allows.
#include "app/EditorLayout.h"
#include "app/SimResident.h"

#include "app/resident/Daemon.h"
#include "app/resident/DaemonService.h"
#include "app/resident/DaemonTriggers.h"
#include "engine/LayoutEngine.h"
#include "model/LayoutJson.h"
#include "model/ScheduleJson.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDisplayEvents.h"
#include "platform/sim/SimHotkeyService.h"
#include "platform/sim/SimNotifier.h"
#include "store/AppState.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/UuidText.h"
#include "triggers/HotkeyManager.h"
#include "triggers/KeyCombination.h"
#include "triggers/ScheduleManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tavorin;

namespace {

// The id of the schedule that Resident stores when it is built. The "duplicate id" case sends this
// id again, so AddSchedule has to refuse an id that is already held.
const QString existingScheduleId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// A daemon with one layout and one schedule on a simulated desktop, serving both objects.
struct Resident : test::SimResident {
    // A simulated hotkey service that is handed to DaemonTriggers. Tests read held() to see which
    // combinations are grabbed, and they use holdElsewhere to make a combination count as taken.
    SimHotkeyService hotkeys;
    // Created in the constructor body only after preferences hold the layout and the schedule.
    // Anything it reads from those stores when it starts therefore already includes both.
    std::unique_ptr<DaemonTriggers> triggers;
    // The one layout that every test starts with. Its id ties the stored schedule to it, and
    // SetHotkey calls target it.
    Layout work = makeEditorLayout(QStringLiteral("Work"));

    // Stores the Work layout and an Office schedule running from 9 to 17 on every day. It then
    // adds a running Editor application with one window, so that applying Work has a window to
    // move.
    Resident() : SimResident() {
        preferences->setBytes(prefkeys::layouts, encodeLayouts({work}).bytes);
        LayoutSchedule schedule;
        schedule.id = QUuid(existingScheduleId);
        schedule.layoutId = work.id;
        schedule.name = QStringLiteral("Office");
        schedule.startHour = 9;
        schedule.endHour = 17;
        // Seven flags, one per day. The "3 days" and "8 days" cases show that any other count is
        // refused.
        schedule.daysOfWeek = std::vector<bool>(7, true);
        preferences->setBytes(prefkeys::schedules, encodeSchedules({schedule}));
        const qint32 pid = desktop.addApplication(
            {0, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")});
        SimWindow window;
        window.pid = pid;
        window.title = QStringLiteral("notes");
        window.frame = QRectF(300, 300, 640, 480);
        desktop.addWindow(window);
        triggers = std::make_unique<DaemonTriggers>(*daemon, &hotkeys, *preferences);
    }

    // Passes the triggers object at triggersObjectPath to SimResident::serve. Tests check the
    // result before they make any call.
    bool serve() { return SimResident::serve({{triggersObjectPath, triggers.get()}}); }

    // Everything a call could have changed, stored or held in memory.
    QByteArray state() {
        // Schedules are read from the manager's memory as well as from the stored bytes. A call
        // that changed only memory therefore still makes state() differ.
        const auto schedules = triggers->scheduleManager().schedules();
        // A missing key reads as "-", which keeps it apart from an empty store. The parts are
        // joined with '|' into one byte string, so comparing it before and after a call catches a
        // change to any stored key or to the layouts the daemon holds.
        return preferences->bytes(prefkeys::layouts).value_or("-") + '|' +
               preferences->bytes(prefkeys::displayProfiles).value_or("-") + '|' +
               preferences->bytes(prefkeys::schedules).value_or("-") + '|' +
               encodeLayouts(daemon->appState().layouts()).bytes + '|' + encodeSchedules(schedules);
    }
};

// Sends one method call to the resident over the session bus and returns the reply. A refused call
// comes back as an ErrorMessage whose text gives the reason.
QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments) {
    return test::callResident(path, interface, method, arguments);
}

// Builds a JSON array with one valid schedule: 18:00 to 22:30 on the first five days, for
// layoutId. The change function edits it first, so each case breaks exactly one rule.
QString scheduleDocument(const std::function<void(QJsonObject&)>& change, const QUuid& layoutId) {
    // A new random id every time, so only the duplicate-id case collides with the stored Office
    // schedule.
    QJsonObject o{{"id", uuidText(QUuid::createUuid())},
                  {"layoutId", uuidText(layoutId)},
                  {"enabled", true},
                  {"name", "Evening"},
                  {"startHour", 18},
                  {"startMinute", 0},
                  {"endHour", 22},
                  {"endMinute", 30},
                  {"daysOfWeek", QJsonArray{true, true, true, true, true, false, false}}};
    change(o);
    // Compact JSON text, sent as a single string argument.
    return QString::fromUtf8(QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Compact));
}

// Builds the layout counterpart of scheduleDocument: an "Imported" editor layout, edited by change
// and encoded the same way stored layouts are.
QString layoutDocument(const std::function<void(Layout&)>& change) {
    Layout layout = makeEditorLayout(QStringLiteral("Imported"));
    change(layout);
    return QString::fromUtf8(encodeLayouts({layout}).bytes);
}

} // namespace

class HostileDaemonCallsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every call in this class goes through the session bus. Without a connection the test fails
    // here with a hint, instead of failing later in each call.
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
    }

    void refusedWithAReasonAndNothingChanges() {
        Resident r;
        QVERIFY(r.serve());
        // Every store written once now, so that a start-up save landing during a slow call
        // writes what is there already.
        r.daemon->saveForTermination();
        // Schedules are saved through the triggers object's manager, separately from the daemon's
        // own stores.
        r.triggers->scheduleManager().saveSchedules();
        const QString workId = uuidText(r.work.id);
        struct Case {
            const char* name;
            bool triggers; // on the triggers object
            QString method;
            QVariantList arguments;
            QString reason;
        };
        // These lambdas bind r.work.id, so every schedule case points at an existing layout unless
        // the case changes layoutId itself.
        const auto schedule = [&](std::function<void(QJsonObject&)> change) {
            return QVariantList{scheduleDocument(change, r.work.id)};
        };
        const auto layout = [&](std::function<void(Layout&)> change) {
            return QVariantList{layoutDocument(change)};
        };
        // One shared reason for every frame case: too large, zero, negative and 32-bit extreme
        // values all get this same text.
        const QString frameRefused = QStringLiteral("is no frame a window can have");
        const QList<Case> cases = {
            // CaptureLayout
            {"capture: empty name", false, "CaptureLayout", {QString(), "at"}, "the name is empty"},
            {"capture: name of spaces", false, "CaptureLayout", {"   ", "at"}, "the name is empty"},
            {"capture: name of 1 MiB",
             false,
             "CaptureLayout",
             {QString(1024 * 1024, u'n'), "at"},
             "a name holds at most 256 characters"},
            {"capture: path as icon",
             false,
             "CaptureLayout",
             {"Desk", "../../etc/passwd"},
             "unknown icon '../../etc/passwd'"},
            // SaveProfile
            {"profile: name of 300 characters",
             false,
             "SaveProfile",
             {QString(300, u'n'), QString()},
             "a name holds at most 256 characters"},
            // ImportLayouts and AddLayout
            {"import: frame beyond 16 bits", false, "ImportLayouts",
             layout([](Layout& l) { l.windows[0].frame = QRectF(40000, 40000, 70000, 70000); }),
             frameRefused},
            {"import: frame of 5e9", false, "ImportLayouts",
             layout([](Layout& l) { l.windows[0].frame = QRectF(5e9, 0, 800, 600); }),
             frameRefused},
            {"import: frame of 1e308", false, "ImportLayouts",
             layout([](Layout& l) { l.windows[0].frame = QRectF(0, 0, 1e308, 1e308); }),
             frameRefused},
            {"add: zero size", false, "AddLayout",
             layout([](Layout& l) { l.windows[0].frame = QRectF(0, 0, 0, 600); }), frameRefused},
            {"add: negative size", false, "AddLayout",
             layout([](Layout& l) { l.windows[0].frame = QRectF(0, 0, 800, -600); }), frameRefused},
            {"add: 32-bit extremes", false, "AddLayout", layout([](Layout& l) {
                 // These are the int32 limits, so the frame is refused even though each coordinate
                 // fits a 32-bit integer.
                 l.windows[0].frame = QRectF(-2147483648.0, 2147483647.0, 800, 600);
             }),
             frameRefused},
            {"add: name of 300 characters", false, "AddLayout",
             layout([](Layout& l) { l.name = QString(300, u'n'); }),
             "a name holds at most 256 characters"},
            // AddSchedule
            {"schedule: hour 24", true, "AddSchedule",
             schedule([](auto& o) { o["startHour"] = 24; }),
             "key \"startHour\": 24 is outside 0 to 23"},
            {"schedule: hour -1", true, "AddSchedule", schedule([](auto& o) { o["endHour"] = -1; }),
             "key \"endHour\": -1 is outside 0 to 23"},
            {"schedule: hour -9e18", true, "AddSchedule",
             schedule([](auto& o) { o["startHour"] = -9e18; }), "key \"startHour\": -9"},
            {"schedule: minute 60", true, "AddSchedule",
             schedule([](auto& o) { o["endMinute"] = 60; }),
             "key \"endMinute\": 60 is outside 0 to 59"},
            {"schedule: 3 days", true, "AddSchedule", schedule([](auto& o) {
                 // Three day flags instead of seven. The error names the count it received.
                 o["daysOfWeek"] = QJsonArray{true, true, true};
             }),
             "3 days, expected 7"},
            {"schedule: 8 days", true, "AddSchedule", schedule([](auto& o) {
                 o["daysOfWeek"] = QJsonArray{true, true, true, true, true, true, true, true};
             }),
             "8 days, expected 7"},
            {"schedule: empty name", true, "AddSchedule",
             schedule([](auto& o) { o["name"] = QString(); }), "the name is empty"},
            {"schedule: duplicate id", true, "AddSchedule",
             schedule([](auto& o) { o["id"] = existingScheduleId; }),
             "a schedule with id '" + existingScheduleId + "' exists already"},
            {"schedule: unknown layout", true, "AddSchedule",
             schedule([](auto& o) { o["layoutId"] = uuidText(QUuid::createUuid()); }),
             "no layout with id"},
            {"schedule: empty array",
             true,
             "AddSchedule",
             {"[]"},
             "the array must hold exactly one schedule, it holds 0"},
            // SetHotkey
            {"hotkey: key code 0xFFFF",
             true,
             "SetHotkey",
             {workId, qulonglong(modifierFlag::command), uint(0xFFFF)},
             "no key of a keyboard"},
            {"hotkey: key code 999",
             true,
             "SetHotkey",
             {workId, qulonglong(modifierFlag::command), uint(999)},
             "no key of a keyboard"},
            {"hotkey: key code beyond 16 bits",
             true,
             "SetHotkey",
             {workId, qulonglong(modifierFlag::command), uint(0x10025)},
             "no key of a keyboard"},
            {"hotkey: shift a",
             true,
             "SetHotkey",
             {workId, qulonglong(modifierFlag::shift), uint(0)},
             "Shift alone"},
            {"hotkey: no modifier",
             true,
             "SetHotkey",
             {workId, qulonglong(0), uint(37)},
             "needs a modifier"},
            {"hotkey: the quick switcher's",
             true,
             "SetHotkey",
             {workId, qulonglong(modifierFlag::command | modifierFlag::shift), uint(37)},
             "Super+Shift+L opens the quick switcher."},
        };
        // For each case: take a snapshot of state, send the call to the object the case names,
        // then require an error reply whose text contains the reason and a state that has not
        // changed. The reason is matched with contains, so "key \"startHour\": -9" covers however
        // -9e18 is printed.
        for (const Case& c : cases) {
            const QByteArray before = r.state();
            const QDBusMessage reply =
                c.triggers ? call(triggersObjectPath, triggersInterfaceName, c.method, c.arguments)
                           : call(daemonObjectPath, daemonInterfaceName, c.method, c.arguments);
            QVERIFY2(reply.type() == QDBusMessage::ErrorMessage, c.name);
            QVERIFY2(reply.errorMessage().contains(c.reason),
                     qPrintable(QString::fromLatin1(c.name) + ": " + reply.errorMessage()));
            QVERIFY2(r.state() == before, c.name);
        }
        // None of the refused SetHotkey cases may leave a combination grabbed.
        QVERIFY(r.hotkeys.held().empty());

        // What the rules let through still goes in.
        QDBusMessage reply =
            call(triggersObjectPath, triggersInterfaceName, "AddSchedule", schedule([](auto&) {}));
        // Shows that the rules do not refuse everything: the unedited schedule document is
        // accepted.
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // Shift as the only modifier with key 96 is accepted, while key 0 with Shift was refused
        // in the "shift a" case. The Shift-alone rule therefore depends on the key.
        reply = call(triggersObjectPath, triggersInterfaceName, "SetHotkey",
                     {workId, qulonglong(modifierFlag::shift), uint(96)});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // The stored Office schedule plus the one just added.
        QCOMPARE(r.triggers->scheduleManager().schedules().size(), 2u);
        // The accepted hotkey is held on the Work layout in the daemon's memory.
        QCOMPARE(r.daemon->appState().layouts()[0].hotkeyKeyCode, std::optional<quint16>(96));
    }

    // A combination another program holds is refused with its status: nothing is stored, and
    // the combination the layout had stays held.
    void hotkeyAnotherProgramHoldsIsNotKept() {
        Resident r;
        QVERIFY(r.serve());
        const QString workId = uuidText(r.work.id);
        const quint64 superAlt = modifierFlag::command | modifierFlag::option;
        // The first SetHotkey asks for a free combination. It answers status 0 and grabs the
        // combination.
        QDBusMessage reply = call(triggersObjectPath, triggersInterfaceName, "SetHotkey",
                                  {workId, qulonglong(superAlt), uint(18)});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toInt(), 0);
        // From here on, the simulated service treats key 19 with these flags as held by another
        // program.
        r.hotkeys.holdElsewhere(19, 0x0900);
        const QByteArray before = r.state();
        reply = call(triggersObjectPath, triggersInterfaceName, "SetHotkey",
                     {workId, qulonglong(superAlt), uint(19)});
        // A taken combination is not a bus error. The reply is normal and carries the status as
        // its first argument.
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toInt(), hotkeyStatus::alreadyTaken);
        QCOMPARE(r.state(), before);
        // Exactly one combination is still held and it is still key 18, so the failed attempt did
        // not release the old one.
        QCOMPARE(r.hotkeys.held().size(), 1u);
        QCOMPARE(r.hotkeys.held().begin()->second.keyCode, quint16(18));
    }

    void applyFollowsTheLaunchSettingAndFailsWhenNothingMoved() {
        Resident r;
        // Installed but not running: Mail has no pid until something launches it.
        r.desktop.installApplication(
            {.bundleId = "org.example.Mail", .location = "/apps/Mail", .name = "Mail"});
        Layout mail = makeEditorLayout(QStringLiteral("Mail"));
        mail.windows[0].appBundleId = QStringLiteral("org.example.Mail");
        r.preferences->setBytes(prefkeys::layouts, encodeLayouts({r.work, mail}).bytes);
        // Launching on restore is switched off, so applying Mail must leave the application
        // unlaunched.
        r.preferences->setBoolean(prefkeys::launchAppsOnRestore, false);
        QVERIFY(r.serve());
        // Scales the engine's waits down to a thousandth, so the failing apply below does not take
        // real seconds.
        r.daemon->engine().setWaitScale(0.001);

        QDBusMessage reply = call(daemonObjectPath, daemonInterfaceName, "ApplyLayout", {"Mail"});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(!r.desktop.pidOf("org.example.Mail")); // switched off: not launched

        // The editor's window refuses to move: the call fails and says which window.
        const auto editorWindows =
            r.desktop.applicationWindows(*r.desktop.pidOf("org.example.Editor"));
        // Every Editor window refuses to move, so the placement that Work asks for cannot take
        // effect.
        for (const WindowId id : *editorWindows.value)
            r.desktop.window(id)->stubborn = true;
        reply = call(daemonObjectPath, daemonInterfaceName, "ApplyLayout", {"Work"});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        // The error counts the unplaced windows and names each one by title and application.
        QVERIFY2(reply.errorMessage().startsWith("1 window not placed: 'untitled' of Editor is at"),
                 qPrintable(reply.errorMessage()));
    }

    // While the X server is gone, calls that act on windows fail instead of reporting success.
    void callsFailWhileTheDisplayIsGone() {
        Resident r;
        QVERIFY(r.serve());
        bool displayThere = false;
        // The check reads displayThere by reference. Flipping the local variable switches the
        // service between "display gone" and "display there".
        r.service->setDisplayCheck([&] { return displayThere; });
        for (const auto& [method, arguments] :
             {std::pair<QString, QVariantList>{"ApplyLayout", {"Work"}},
              {"CaptureLayout", {"Desk", "at"}},
              {"SaveProfile", {"Desk", QString()}}}) {
            const QDBusMessage reply =
                call(daemonObjectPath, daemonInterfaceName, method, arguments);
            QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
            QVERIFY2(reply.errorMessage().startsWith("the display is gone"),
                     qPrintable(reply.errorMessage()));
        }
        // None of the refused calls reached the simulated desktop.
        QVERIFY(r.desktop.events().empty());
        displayThere = true;
        // The same call succeeds once the display is back, so the refusals came from the display
        // check alone.
        QCOMPARE(call(daemonObjectPath, daemonInterfaceName, "ApplyLayout", {"Work"}).type(),
                 QDBusMessage::ReplyMessage);
    }
};

QTEST_GUILESS_MAIN(HostileDaemonCallsTest)
#include "HostileDaemonCallsTest.moc"
