// Undocking and docking again on a private X server: RandR reports the monitors that went and
// came, the settle delay turns the burst into one look at the displays, the saved profile is
// recognised on return and its layout really moves the windows back.
#include "platform/X11Fixture.h"

#include "displays/DisplayProfileManager.h"
#include "engine/LayoutEngine.h"
#include "platform/sim/SimNotifier.h"
#include "platform/x11/X11DisplayEvents.h"
#include "store/AppState.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Every manager log line checked below begins with this text, so each expected line is built as
// this prefix plus the message.
const QString prefix = QStringLiteral("DisplayProfileManager: ");

// Xvfb reports RandR changes only when its output changes mode; monitors made with
// `xrandr --setmonitor` alone go unannounced. Docking and undocking change both.
bool undock(XHarness& harness) {
    // Deletes the Right monitor, then moves the output "screen" to the single-monitor mode
    // "undocked"; the && chain stops at the first failing xrandr call and returns false.
    return harness.runXrandr({QStringLiteral("--delmonitor"), QStringLiteral("Right")}) &&
           harness.runXrandr({QStringLiteral("--output"), QStringLiteral("screen"),
                              QStringLiteral("--mode"), QStringLiteral("undocked")});
}

// Two monitors side by side on Xvfb's one output, and the single-monitor mode that
// undocking switches that output to.
bool setUpDocked(XHarness& harness) {
    // "*Left" asks xrandr to make Left the primary monitor and binds it to the output "screen",
    // while Right is bound to no output; the new mode is a 1024x768 modeline named "undocked",
    // added to "screen" so undock() can switch to it.
    return harness.setMonitor(QStringLiteral("*Left"), QRect(0, 0, 1024, 768),
                              QStringLiteral("screen")) &&
           harness.setMonitor(QStringLiteral("Right"), QRect(1024, 0, 1024, 768),
                              QStringLiteral("none")) &&
           harness.runXrandr({QStringLiteral("--newmode"), QStringLiteral("undocked"),
                              QStringLiteral("10"), QStringLiteral("1024"), QStringLiteral("1025"),
                              QStringLiteral("1026"), QStringLiteral("1027"), QStringLiteral("768"),
                              QStringLiteral("769"), QStringLiteral("770"),
                              QStringLiteral("771")}) &&
           harness.runXrandr(
               {QStringLiteral("--addmode"), QStringLiteral("screen"), QStringLiteral("undocked")});
}

// Switches "screen" back to the 2048x768 mode that holds both monitors side by side, then
// re-creates Right at x = 1024, because undock() deleted it.
bool dock(XHarness& harness) {
    return harness.runXrandr({QStringLiteral("--output"), QStringLiteral("screen"),
                              QStringLiteral("--mode"), QStringLiteral("2048x768")}) &&
           harness.setMonitor(QStringLiteral("Right"), QRect(1024, 0, 1024, 768),
                              QStringLiteral("none"));
}

} // namespace

class DisplayChangesOnXTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawEventsNameTheMonitors();
    void undockAndDockAgainAppliesTheProfile();
};

// Watches X11DisplayEvents on its own, with no manager, to check which monitor and which kind of
// change each RandR report names.
void DisplayChangesOnXTest::rawEventsNameTheMonitors() {
    // A 2048x768 screen and an empty second field, where the other test here passes an openbox
    // command.
    X11Desktop desktop({QSize(2048, 768), {}});
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    XHarness& x = desktop.harness;
    QVERIFY(setUpDocked(x));

    X11DisplayEvents events(desktop.platform->connection());
    // A result of 0 means the callback was registered; the manager logs any other value as a
    // failed registration.
    QCOMPARE(events.registerReconfigurationCallback(), 0);
    // Each recorded emission is a list of arguments: report[0] is the display id and report[1] its
    // change flags.
    QSignalSpy reports(&events, &DisplayEvents::displayReconfigured);
    QSignalSpy parameters(&events, &DisplayEvents::screenParametersChanged);
    // On X a monitor's display id is the atom of its name, so this value picks out the reports
    // about Right.
    const quint32 right = x.internAtom("Right");

    QVERIFY(undock(x));
    // The undock may produce several reports; any one naming Right with exactly the Removed flags
    // ends the wait, and the rest are ignored.
    QVERIFY(waitUntil([&] {
        for (const auto& report : reports)
            if (report[0].toUInt() == right && report[1].toUInt() == DisplayEvents::Removed)
                return true;
        return false;
    }));
    QVERIFY(parameters.count() > 0);

    // Cleared so that the docking check below cannot pass on a report left over from the undock.
    reports.clear();
    QVERIFY(dock(x));
    QVERIFY(waitUntil([&] {
        for (const auto& report : reports)
            if (report[0].toUInt() == right && report[1].toUInt() == DisplayEvents::Added)
                return true;
        return false;
    }));

    // Once removed, nothing more is reported.
    events.removeReconfigurationCallback();
    reports.clear();
    QVERIFY(undock(x));
    // 300 ms gives any report from this undock time to arrive, so a count of zero shows that
    // nothing was delivered after the removal.
    QTest::qWait(300);
    QCOMPARE(reports.count(), 0);
}

// The full path on a real window manager: one settled run per burst, no match while undocked, a
// match on return, and the saved layout restoring the window's frame.
void DisplayChangesOnXTest::undockAndDockAgainAppliesTheProfile() {
    X11Desktop desktop(
        {QSize(2048, 768), {QStringLiteral("openbox"), QStringLiteral("--sm-disable")}});
    QVERIFY2(desktop.start(), qPrintable(desktop.harness.errorText()));
    XHarness& x = desktop.harness;
    QVERIFY(setUpDocked(x));

    // A window on the right-hand monitor, saved in a layout that the docked profile applies.
    TestClient& client = desktop.client();
    ClientWindowSpec spec;
    spec.title = QStringLiteral("Docked editor");
    // x = 1200 lies inside Right, which spans x from 1024 to 2048.
    spec.geometry = QRect(1200, 150, 500, 400);
    const auto window = desktop.open(client, spec);
    QVERIFY(window);
    // The frame the window manager actually gave the window, in root coordinates; the test ends by
    // waiting for the window to return to exactly this frame.
    const std::optional<QRect> saved = x.rootFrame(*window);
    QVERIFY(saved);

    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")));
    // A 0.4 s settle delay; the 800 ms wait below is twice this value.
    preferences.setNumber(DisplayProfileManager::delayKey, 0.4);
    preferences.setBoolean(DisplayProfileManager::autoApplyKey, true);
    AppState store(preferences, SystemClock::instance());
    const Platform platform = desktop.platform->platform();
    LayoutEngine engine(platform, &store, SystemClock::instance());
    const std::optional<Layout> layout =
        engine.captureCurrentLayout(QStringLiteral("Docked"), QStringLiteral("star"));
    QVERIFY(layout);
    // Stored so that the manager's layout lookup by id, which goes through the store, can find the
    // captured layout.
    store.addLayout(*layout);

    X11DisplayEvents events(desktop.platform->connection());
    SimNotifier notifier;
    DisplayProfileManager manager(DisplayProfileManager::Services{
        preferences, *platform.screens, &events, &notifier, SystemClock::instance(),
        [&](const QUuid& id) { return store.layoutWithId(id); },
        [&](Layout l) { return engine.applyLayout(std::move(l), true); }});
    // Made while both monitors are present, so the profile's fingerprint counts two displays; with
    // no name given, the profile is named "2 Displays" here.
    const DisplayProfile profile = manager.createProfile(std::nullopt, layout->id);
    QCOMPARE(profile.fingerprint.displayCount, 2);
    QCOMPARE(profile.name, QStringLiteral("2 Displays"));

    LogCapture log;
    QSignalSpy processed(&manager, &DisplayProfileManager::displayChangeProcessed);
    QVERIFY(undock(x));
    // The first settled run must come within 5 s; the wait after it shows that the burst of RandR
    // reports led to no second run.
    QVERIFY(processed.wait(5000));
    QTest::qWait(800); // twice the settle delay: no second run follows
    QCOMPARE(processed.count(), 1);
    QVERIFY(
        log.contains(prefix + QStringLiteral("Display REMOVED: %1").arg(x.internAtom("Right"))));
    // Exactly one fingerprint line shows that the whole undock was looked at once.
    QCOMPARE(log.count(prefix + QStringLiteral("Current fingerprint: 1 displays — Left")), 1);
    QVERIFY(log.contains(
        prefix + QStringLiteral("No matching profile found for current display configuration")));
    // With no profile matching Left alone, the fingerprint is kept as one waiting to be saved.
    QVERIFY(manager.pendingNewFingerprint());

    // Meanwhile the window is somewhere else.
    QCoro::waitFor(desktop.windows().setWindowFrame(*window, QRectF(100, 100, 400, 300)));
    QVERIFY(waitUntil([&] { return x.rootFrame(*window) != saved; }));

    log.clear();
    processed.clear();
    // Created before docking so the autoApplyFinished signal cannot be emitted before the spy
    // exists.
    QSignalSpy finished(&manager, &DisplayProfileManager::autoApplyFinished);
    QVERIFY(dock(x));
    QVERIFY(processed.wait(5000));
    QVERIFY(log.contains(prefix + QStringLiteral("Display ADDED: %1").arg(x.internAtom("Right"))));
    QCOMPARE(log.count(prefix + QStringLiteral("Current fingerprint: 2 displays — Left, Right")),
             1);
    QVERIFY(
        log.contains(prefix + QStringLiteral("Matched profile '2 Displays' with confidence 1.0")));
    QVERIFY(log.contains(prefix +
                         QStringLiteral("Auto-applying layout 'Docked' for profile '2 Displays'")));
    // Applying through the window manager may take longer, so this wait allows up to 15 s.
    QVERIFY(finished.wait(15000));
    QVERIFY(waitUntil([&] { return x.rootFrame(*window) == saved; }));
    // The most recent notification is the one for this automatic application.
    QCOMPARE(notifier.posted.back().body, QStringLiteral("Applied 'Docked' — 2 Displays detected"));
}

QTEST_GUILESS_MAIN(DisplayChangesOnXTest)
#include "DisplayChangesOnXTest.moc"
