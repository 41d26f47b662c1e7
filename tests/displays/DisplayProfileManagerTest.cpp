// The display profile manager on a simulated desktop: loading and saving the list, the settle
// delay, recognition, automatic application, notifications and the profile edits.
#include "displays/DisplayProfileManager.h"
#include "model/DisplayProfileJson.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDisplayEvents.h"
#include "platform/sim/SimNotifier.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace tavorin;
using namespace std::chrono_literals;

namespace {

// Every manager log line begins with this text.
const QString prefix = QStringLiteral("DisplayProfileManager: ");

// Builds the full log line the manager writes for a message.
QString line(const QString& text) {
    return prefix + text;
}

// The only screen whose last field is true; it sits at the origin, 1512 wide.
Screen panelScreen() {
    return Screen{1u, QStringLiteral("Built-in Display"), QRectF(0, 0, 1512, 982), true};
}
// With the default x = 1512 it sits just to the right of panelScreen; a different x moves it
// without changing its id or name.
Screen dellScreen(double x = 1512) {
    return Screen{2u, QStringLiteral("DELL U2720Q"), QRectF(x, 0, 2560, 1440), false};
}
// Same name as dellScreen but id 3, placed at x = 4072 = 1512 + 2560, so two identical monitors
// can stand side by side.
Screen twinScreen() {
    return Screen{3u, QStringLiteral("DELL U2720Q"), QRectF(4072, 0, 2560, 1440), false};
}

// Everything a manager runs on, fresh for each test.
struct Fixture {
    // Holds the preferences file and any copy of an unreadable list; dir is declared first so its
    // path exists when preferences is built in the constructor.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    SimDesktop desktop;
    SimDisplayEvents events;
    SimNotifier notifier;
    // Time moves only through advanceSeconds, so timestamps can be compared exactly with
    // clock.now().
    ManualClock clock{QDateTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc())};
    std::vector<Layout> layouts;
    std::vector<QString> applied; // names of the layouts applied, in order
    // Number of apply runs in progress: raised when a run starts and lowered after its 20 ms
    // sleep.
    int applying = 0;
    // Called synchronously at the start of each run, so a test can look at the manager while a
    // layout is being applied.
    std::function<void(const Layout&)> whileApplying;

    Fixture() {
        preferences =
            std::make_unique<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        // 0.05 s keeps each settled run short; reconfigurationReports expects "0.05s" in its
        // scheduling line.
        preferences->setNumber(DisplayProfileManager::delayKey, 0.05);
        desktop.setScreens({panelScreen(), dellScreen()});
    }

    // Apply callback passed to the manager: records the layout's name, runs whileApplying, then
    // suspends for 20 ms so the run ends on a later pass of the event loop.
    QCoro::Task<> apply(Layout layout) {
        ++applying;
        applied.push_back(layout.name);
        if (whileApplying)
            whileApplying(layout);
        co_await QCoro::sleepFor(20ms);
        --applying;
    }

    // Each call builds a new manager on the same preferences, desktop, events, notifier and clock,
    // so a second manager reads what the first one stored.
    std::unique_ptr<DisplayProfileManager> make() {
        DisplayProfileManager::Services services{
            *preferences,
            desktop,
            &events,
            &notifier,
            clock,
            [this](const QUuid& id) -> std::optional<Layout> {
                // Linear search by id, returning a copy; an id whose layout was removed from the
                // list gives nullopt.
                for (const Layout& layout : layouts) {
                    if (layout.id == id)
                        return layout;
                }
                return std::nullopt;
            },
            [this](Layout layout) { return apply(std::move(layout)); },
        };
        return std::make_unique<DisplayProfileManager>(services);
    }

    // Returns a copy of the stored layout, whose id can be given to a profile.
    Layout addLayout(const QString& name) {
        layouts.push_back(Layout::make(name, QStringLiteral("star"), {}, {}, clock));
        return layouts.back();
    }

    // A manager holding one profile of the present displays, whose layout is `layoutName`.
    std::unique_ptr<DisplayProfileManager> makeWithProfile(const QString& layoutName,
                                                           bool autoApply = true) {
        const Layout layout = addLayout(layoutName);
        auto manager = make();
        manager->setAutoApplyEnabled(autoApply);
        // The profile fingerprints whatever screens the desktop has at this moment.
        manager->createProfile(QStringLiteral("Desk"), layout.id);
        return manager;
    }

    std::vector<DisplayProfile> storedProfiles() const {
        // Nothing stored under the key yields an empty list instead of a decoding error.
        const auto bytes = preferences->bytes(DisplayProfileManager::storageKey);
        if (!bytes)
            return {};
        return decodeDisplayProfiles(*bytes).profiles;
    }
};

// Raises one display change and waits for its settled run.
bool settle(Fixture& f, DisplayProfileManager& manager) {
    // The spy exists before the event is raised, so a run that finishes quickly is still counted;
    // false means no run came within 2 s.
    QSignalSpy processed(&manager, &DisplayProfileManager::displayChangeProcessed);
    // The fingerprint comes from the desktop's screens, so display id 2 and the Added flag only
    // serve to start the settle delay.
    f.events.reconfigure(2, DisplayEvents::Added);
    return processed.wait(2000);
}

} // namespace

class DisplayProfileManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsWithWhatIsStored_data() {
        QTest::addColumn<std::optional<QByteArray>>("stored");
        QTest::addColumn<bool>("autoApply");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<int>("profiles");

        DisplayProfile profile;
        profile.id = QUuid::createUuid();
        profile.name = QStringLiteral("Desk");
        // Encoded list with one profile, used as the stored bytes of the second row.
        const QByteArray one = encodeDisplayProfiles({profile}).bytes;

        QTest::newRow("nothing stored")
            << std::optional<QByteArray>() << false
            << QStringList{line("No saved profiles found"),
                           line("Registered CGDisplay reconfiguration callback"),
                           line("Initialized with 0 saved profiles, autoApply=false")}
            << 0;
        QTest::newRow("one profile, automatic application on")
            << std::optional<QByteArray>(one) << true
            << QStringList{line("Loaded 1 profiles"),
                           line("Registered CGDisplay reconfiguration callback"),
                           line("Initialized with 1 saved profiles, autoApply=true")}
            << 1;
    }

    void startsWithWhatIsStored() {
        QFETCH(std::optional<QByteArray>, stored);
        QFETCH(bool, autoApply);
        QFETCH(QStringList, logged);
        QFETCH(int, profiles);
        Fixture f;
        // Rows with no bytes leave the key unset.
        if (stored)
            f.preferences->setBytes(DisplayProfileManager::storageKey, *stored);
        f.preferences->setBoolean(DisplayProfileManager::autoApplyKey, autoApply);
        LogCapture log;
        auto manager = f.make();
        // The capture starts just before make(), so these are exactly the lines the constructor
        // logs, in their order.
        QCOMPARE(log.lines(), logged);
        QCOMPARE(manager->isAutoApplyEnabled(), autoApply);
        QCOMPARE(static_cast<int>(manager->profiles().size()), profiles);
        // The list is written once about half a second after start-up.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(line("Saved %1 profiles").arg(profiles)), 2000);
        // The startup save happens once, not once per check.
        QCOMPARE(log.count(line("Saved %1 profiles").arg(profiles)), 1);
        QCOMPARE(static_cast<int>(f.storedProfiles().size()), profiles);
    }

    void unreadableListIsNotOverwritten() {
        Fixture f;
        // An id that is not a UUID makes the stored list fail to decode.
        const QByteArray damaged = R"([{"id":"not a uuid"}])";
        f.preferences->setBytes(DisplayProfileManager::storageKey, damaged);
        LogCapture log;
        auto manager = f.make();
        // The text after the dash comes from the decoder, so only the start of the line is
        // checked.
        QVERIFY(log.containsPrefix(line("Failed to load profiles — ")));
        // A copy of the unreadable list is kept beside the preferences file, once.
        const QStringList copies =
            QDir(f.dir.path()).entryList({QStringLiteral("displayProfiles-unreadable-*.json")});
        QCOMPARE(copies.size(), 1);
        QFile copy(f.dir.filePath(copies[0]));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
        QVERIFY(log.contains(line("Kept a copy of the unreadable profiles at ") + copy.fileName()));
        // A second manager over the same unreadable bytes must not add another copy.
        f.make();
        QCOMPARE(
            QDir(f.dir.path()).entryList({QStringLiteral("displayProfiles-unreadable-*.json")}),
            copies);
        QVERIFY(log.contains(line("Initialized with 0 saved profiles, autoApply=false")));
        // Waits past the save debounce so any scheduled save would already have run.
        QTest::qWait(DisplayProfileManager::saveDebounceMs + 200);
        manager->saveProfiles(); // as at termination
        // The stored bytes stay as they were, even after an explicit save.
        QCOMPARE(f.preferences->bytes(DisplayProfileManager::storageKey), damaged);
        QVERIFY(!log.containsPrefix(line("Saved ")));

        // Once the user builds a new list, that list is stored.
        manager->createProfile(QStringLiteral("Fresh"), std::nullopt);
        // After a profile is created, an explicit save replaces the damaged bytes.
        manager->saveProfiles();
        QCOMPARE(f.storedProfiles().size(), 1u);
        QCOMPARE(f.storedProfiles()[0].name, QStringLiteral("Fresh"));
    }

    void refusedRegistrationIsLogged() {
        Fixture f;
        // Any nonzero result makes registration fail; the code is logged as it stands.
        f.events.registrationResult = 1001;
        LogCapture log;
        auto manager = f.make();
        QVERIFY(log.contains(line("Failed to register CGDisplay callback: 1001")));
        // Display changes are still seen through the screen-parameters signal.
        QSignalSpy processed(manager.get(), &DisplayProfileManager::displayChangeProcessed);
        // The signal is emitted directly, as a platform does when screen parameters change.
        Q_EMIT f.events.screenParametersChanged();
        QVERIFY(processed.wait(2000));
    }

    // Flag bit 1 logs only BEGINNING and ends the handling, even with other bits set; bits 16, 32
    // and 4 log ADDED, REMOVED and MOVED in that order; 2 | 16 | 32 | 4 = 54.
    void reconfigurationReports_data() {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QStringList>("logged");
        const auto completed = [](quint32 flags) {
            return line("Display reconfiguration COMPLETED for display 7, flags=%1").arg(flags);
        };
        // The text uses the fixture's 0.05 s delay.
        const QString scheduling = line("Scheduling fingerprint in 0.05s...");
        QTest::newRow("begin only")
            << 1u << QStringList{line("Display reconfiguration BEGINNING for display 7")};
        QTest::newRow("begin with other bits")
            << (1u | 16u) << QStringList{line("Display reconfiguration BEGINNING for display 7")};
        QTest::newRow("no bits") << 0u << QStringList{completed(0), scheduling};
        QTest::newRow("added") << 16u
                               << QStringList{completed(16), line("Display ADDED: 7"), scheduling};
        QTest::newRow("every bit in its order")
            << (2u | 16u | 32u | 4u)
            << QStringList{completed(54), line("Display ADDED: 7"), line("Display REMOVED: 7"),
                           line("Display MOVED: 7"), scheduling};
    }

    void reconfigurationReports() {
        QFETCH(quint32, flags);
        QFETCH(QStringList, logged);
        Fixture f;
        auto manager = f.make();
        // Started after make() so the startup lines are left out.
        LogCapture log;
        f.events.reconfigure(7, flags);
        QCOMPARE(log.lines(), logged);
        QTest::qWait(200);
        // Only rows that log more than one line schedule a run; after 200 ms, well past the 0.05 s
        // delay, a fingerprint line appears for those rows and for no others.
        const bool scheduled = logged.size() > 1;
        QCOMPARE(log.containsPrefix(line("Current fingerprint: ")), scheduled);
    }

    // Absent, zero and negative delays fall back to 2.0; any positive value is kept, even 1e300,
    // and is printed with at least one decimal, so 3 shows as "3.0".
    void settleDelay_data() {
        QTest::addColumn<std::optional<double>>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << std::optional<double>() << QStringLiteral("2.0");
        QTest::newRow("zero") << std::optional<double>(0.0) << QStringLiteral("2.0");
        QTest::newRow("negative") << std::optional<double>(-3.0) << QStringLiteral("2.0");
        QTest::newRow("beyond a timer's range")
            << std::optional<double>(1e300) << QStringLiteral("1e+300");
        QTest::newRow("half a second") << std::optional<double>(0.5) << QStringLiteral("0.5");
        QTest::newRow("whole seconds") << std::optional<double>(3.0) << QStringLiteral("3.0");
        QTest::newRow("fraction") << std::optional<double>(0.1) << QStringLiteral("0.1");
    }

    void settleDelay() {
        QFETCH(std::optional<double>, stored);
        QFETCH(QString, text);
        Fixture f;
        if (stored)
            f.preferences->setNumber(DisplayProfileManager::delayKey, *stored);
        else
            f.preferences->remove(DisplayProfileManager::delayKey);
        auto manager = f.make();
        LogCapture log;
        // Called directly, so the only log line is the scheduling line with the chosen delay.
        manager->scheduleFingerprint();
        QCOMPARE(log.lines(), QStringList{line("Scheduling fingerprint in %1s...").arg(text)});
        // The returned delay equals the logged text read back as a number, so 1e300 comes back
        // unchanged.
        QCOMPARE(manager->settleDelaySeconds(), text.toDouble());
    }

    // Each event in the burst comes before the delay has run out, so the timer restarts each time;
    // the run comes at least 0.3 s after the last event.
    void burstOfEventsGivesOneRunAfterTheLast() {
        Fixture f;
        f.preferences->setNumber(DisplayProfileManager::delayKey, 0.3);
        auto manager = f.make();
        LogCapture log;
        QSignalSpy processed(manager.get(), &DisplayProfileManager::displayChangeProcessed);
        QElapsedTimer sinceLast;
        for (int i = 0; i < 5; ++i) {
            // Display ids 0 to 4, with even ids Added and odd ids Removed.
            f.events.reconfigure(static_cast<quint32>(i),
                                 i % 2 ? DisplayEvents::Removed : DisplayEvents::Added);
            QTest::qWait(100);
        }
        sinceLast.start();
        // The screen-parameters signal is the last event and restarts the delay once more.
        Q_EMIT f.events.screenParametersChanged();
        QVERIFY(processed.wait(3000));
        QVERIFY(sinceLast.elapsed() >= 300);
        // A further 500 ms, longer than the delay, shows that no second run follows.
        QTest::qWait(500);
        QCOMPARE(processed.count(), 1);
        QVERIFY(log.contains(line("NSApplication.didChangeScreenParametersNotification fired")));
        // The fingerprint lists the screen names in the desktop's order.
        QCOMPARE(log.count(line("Current fingerprint: 2 displays — Built-in Display, DELL U2720Q")),
                 1);
    }

    void unmatchedConfigurationWaitsToBeSaved() {
        Fixture f;
        auto manager = f.make();
        LogCapture log;
        QVERIFY(settle(f, *manager));
        QVERIFY(log.contains(line("No matching profile found for current display configuration")));
        QVERIFY(!manager->currentProfile());
        // The fingerprint waiting to be saved is the one just taken.
        QCOMPARE(manager->pendingNewFingerprint(), manager->currentFingerprint());
        // The settled run stamps the clock's current time as the last display change.
        QCOMPARE(manager->lastDisplayChange(), f.clock.now());
        // Polled, because the notification may be posted after the processed signal.
        QTRY_COMPARE(f.notifier.posted.size(), 1u);
        const UserNotification& posted = f.notifier.posted[0];
        QCOMPARE(posted.title, QStringLiteral("New Display Configuration"));
        QCOMPARE(posted.body, QStringLiteral("2 displays: Built-in Display + DELL U2720Q. Open "
                                             "Tavorin to save as a profile."));
        QVERIFY(posted.identifier.startsWith(QStringLiteral("tavorin.newConfig.")));
        // Both "tavorin.newConfig." and "tavorin.autoApply." are 18 characters long, so mid(18)
        // leaves the UUID part.
        QVERIFY(!QUuid::fromString(posted.identifier.mid(18)).isNull());

        // Posted again on every unmatched change.
        QVERIFY(settle(f, *manager));
        QTRY_COMPARE(f.notifier.posted.size(), 2u);
        // Each post carries a fresh identifier.
        QVERIFY(f.notifier.posted[1].identifier != posted.identifier);

        // Creating an unnamed profile here gives "Desk Setup"; it clears the waiting fingerprint
        // and becomes the current profile.
        const DisplayProfile created = manager->createProfile(std::nullopt, std::nullopt);
        QCOMPARE(created.name, QStringLiteral("Desk Setup"));
        QVERIFY(!manager->pendingNewFingerprint());
        QCOMPARE(manager->currentProfile(), created);
        QVERIFY(log.contains(line("Created profile 'Desk Setup' with 2 displays")));
    }

    void automaticApplicationOnceUntilTheDisplaysChange() {
        Fixture f;
        auto manager = f.makeWithProfile(QStringLiteral("Work"));
        const DisplayProfile profile = manager->profiles()[0];
        LogCapture log;
        QSignalSpy finished(manager.get(), &DisplayProfileManager::autoApplyFinished);
        // Its own notification says the run ended; the run is known as its own meanwhile, so
        // no other part posts a second one.
        std::vector<bool> reportedByIt;
        // Records, during the run, whether the manager counts this run as its own.
        f.whileApplying = [&](const Layout& layout) {
            reportedByIt.push_back(manager->reportsRunOf(layout.id));
        };

        QVERIFY(settle(f, *manager));
        QVERIFY(log.contains(line("Matched profile 'Desk' with confidence 1.0")));
        QVERIFY(log.contains(line("Auto-applying layout 'Work' for profile 'Desk'")));
        QVERIFY(finished.wait(2000));
        QCOMPARE(f.applied, std::vector<QString>{QStringLiteral("Work")});
        QCOMPARE(reportedByIt, std::vector<bool>{true});
        // After the run ends, the same layout id is no longer reported as the manager's run.
        QVERIFY(!manager->reportsRunOf(manager->profiles()[0].defaultLayoutId.value_or(QUuid())));
        QCOMPARE(f.notifier.posted.size(), 1u);
        QCOMPARE(f.notifier.posted[0].title, QStringLiteral("Layout Applied"));
        QCOMPARE(f.notifier.posted[0].body, QStringLiteral("Applied 'Work' — Desk detected"));
        QVERIFY(f.notifier.posted[0].identifier.startsWith(QStringLiteral("tavorin.autoApply.")));
        const QString uuidPart = f.notifier.posted[0].identifier.mid(18);
        // The UUID part of the identifier is written in upper case.
        QCOMPARE(uuidPart, uuidPart.toUpper());

        // The same profile again: skipped.
        QVERIFY(settle(f, *manager));
        QVERIFY(log.contains(line("Skipping re-apply — already applied 'Work' for 'Desk'")));
        QCOMPARE(f.applied.size(), 1u);

        // Undocked (no profile matches), then docked again: applied again.
        f.desktop.setScreens({panelScreen()});
        QVERIFY(settle(f, *manager));
        QVERIFY(!manager->currentProfile());
        f.desktop.setScreens({panelScreen(), dellScreen()});
        QVERIFY(settle(f, *manager));
        QVERIFY(finished.wait(2000));
        QCOMPARE(f.applied.size(), 2u);
        QCOMPARE(manager->currentProfile()->id, profile.id);
    }

    void movedDisplaysStillApply() {
        Fixture f;
        auto manager = f.makeWithProfile(QStringLiteral("Work"));
        // The DELL moved to the left of the panel still matches, with confidence 0.9, and is still
        // applied, while the 0.6 match below is not.
        f.desktop.setScreens({dellScreen(-2560), panelScreen()});
        LogCapture log;
        QSignalSpy finished(manager.get(), &DisplayProfileManager::autoApplyFinished);
        QVERIFY(settle(f, *manager));
        QVERIFY(log.contains(line("Matched profile 'Desk' with confidence 0.9")));
        QVERIFY(finished.wait(2000));
        QCOMPARE(f.applied.size(), 1u);
    }

    void recognisedWithoutApplying_data() {
        QTest::addColumn<bool>("autoApply");
        QTest::addColumn<std::vector<Screen>>("screens");
        QTest::addColumn<QString>("confidence");
        QTest::newRow("automatic application off")
            << false << std::vector<Screen>{dellScreen(0)} << QStringLiteral("1.0");
        // Two identical monitors against one of them: recognised, never applied.
        QTest::newRow("partial match")
            << true << std::vector<Screen>{dellScreen(0), twinScreen()} << QStringLiteral("0.6");
    }

    void recognisedWithoutApplying() {
        QFETCH(bool, autoApply);
        QFETCH(std::vector<Screen>, screens);
        QFETCH(QString, confidence);
        Fixture f;
        const Layout layout = f.addLayout(QStringLiteral("Work"));
        // The profile is made with only the DELL, at x = 0.
        f.desktop.setScreens({dellScreen(0)});
        auto manager = f.make();
        manager->setAutoApplyEnabled(autoApply);
        const DisplayProfile profile = manager->createProfile(QStringLiteral("Solo"), layout.id);
        f.desktop.setScreens({panelScreen()}); // an unsaved configuration in between
        QVERIFY(settle(f, *manager));
        // The panel-only configuration matches nothing and is waiting to be saved.
        QVERIFY(manager->pendingNewFingerprint());

        // Moves time forward so the check below shows lastSeenAt updated by the match.
        f.clock.advanceSeconds(60);
        f.desktop.setScreens(screens);
        LogCapture log;
        QVERIFY(settle(f, *manager));
        QVERIFY(log.contains(line("Matched profile 'Solo' with confidence %1").arg(confidence)));
        QCOMPARE(manager->currentProfile()->id, profile.id);
        QVERIFY(!manager->pendingNewFingerprint());
        QCOMPARE(manager->profiles()[0].lastSeenAt, Timestamp::fromDateTime(f.clock.now()));
        QTest::qWait(100);
        QVERIFY(f.applied.empty());
        QVERIFY(!log.containsPrefix(line("Auto-applying")));
        // The match itself posts nothing; the one notification came from the panel-only
        // configuration.
        QCOMPARE(f.notifier.posted.size(), 1u); // the unsaved configuration's only
    }

    void missingDefaultLayoutIsLoggedEachTime() {
        Fixture f;
        auto manager = f.makeWithProfile(QStringLiteral("Work"));
        // The profile keeps the id of a layout the lookup can no longer find.
        f.layouts.clear(); // deleted meanwhile
        LogCapture log;
        QVERIFY(settle(f, *manager));
        QVERIFY(settle(f, *manager));
        // Logged on each of the two runs, and nothing is applied.
        QCOMPARE(log.count(line("Profile 'Desk' has no default layout set")), 2);
        QVERIFY(f.applied.empty());

        // The key was never set, so a restored layout applies at once.
        f.addLayout(QStringLiteral("Again"));
        // Points the profile at the new layout, which the next settled run applies.
        manager->setDefaultLayout(manager->profiles()[0].id, f.layouts[0].id);
        QSignalSpy finished(manager.get(), &DisplayProfileManager::autoApplyFinished);
        QVERIFY(settle(f, *manager));
        QVERIFY(finished.wait(2000));
        QCOMPARE(f.applied, std::vector<QString>{QStringLiteral("Again")});
    }

    void refusedNotificationIsLogged() {
        Fixture f;
        // Every post fails with this text.
        f.notifier.failure = QStringLiteral("The name is not activatable");
        auto manager = f.makeWithProfile(QStringLiteral("Work"));
        LogCapture log;
        QSignalSpy finished(manager.get(), &DisplayProfileManager::autoApplyFinished);
        QVERIFY(settle(f, *manager));
        QVERIFY(finished.wait(2000));
        // Failure of the "Layout Applied" notification is logged with its own wording.
        QVERIFY(log.contains(line("Failed to post notification — The name is not activatable")));
        // No screens match no profile, so the new-configuration notification is tried and its
        // failure logged with different wording.
        f.desktop.setScreens({});
        QVERIFY(settle(f, *manager));
        QTRY_VERIFY(log.contains(
            line("Failed to post new config notification — The name is not activatable")));
    }

    void startupDetectionAppliesNothing() {
        Fixture f;
        std::vector<DisplayProfile> stored;
        {
            // The first manager saves and is destroyed inside this block, so the second one starts
            // from the stored list.
            auto first = f.makeWithProfile(QStringLiteral("Work"));
            first->saveProfiles();
            stored = first->profiles();
        }
        // An hour later, so a refreshed lastSeenAt can be told apart from the stored one.
        f.clock.advanceSeconds(3600);
        auto manager = f.make();
        manager->setAutoApplyEnabled(true);
        LogCapture log;
        manager->performInitialDetection();
        // Startup detection logs exactly these two lines.
        QCOMPARE(log.lines(), (QStringList{line("Initial detection — 2 displays"),
                                           line("Startup matched profile 'Desk'")}));
        QCOMPARE(manager->currentProfile(), stored[0]);
        QCOMPARE(manager->profiles()[0].lastSeenAt, Timestamp::fromDateTime(f.clock.now()));
        // Startup detection does not count as a display change.
        QVERIFY(!manager->lastDisplayChange());
        QTest::qWait(100);
        // Matching at startup neither applies the layout nor posts a notification.
        QVERIFY(f.applied.empty());
        QVERIFY(f.notifier.posted.empty());

        // It leaves the skip key alone: the first settled change still applies.
        QSignalSpy finished(manager.get(), &DisplayProfileManager::autoApplyFinished);
        QVERIFY(settle(f, *manager));
        QVERIFY(finished.wait(2000));
        QCOMPARE(f.applied.size(), 1u);

        f.desktop.setScreens({});
        log.clear();
        // Run again with no screens, it logs that nothing matches and clears the current profile.
        manager->performInitialDetection();
        QCOMPARE(
            log.lines(),
            (QStringList{line("Initial detection — 0 displays"),
                         line("No profile matches current display configuration on startup")}));
        QVERIFY(!manager->currentProfile());
    }

    void profileEdits() {
        Fixture f;
        const Layout work = f.addLayout(QStringLiteral("Work"));
        auto manager = f.make();
        LogCapture log;
        // Counts changes of the current profile: one from the create and one from the rename.
        QSignalSpy current(manager.get(), &DisplayProfileManager::currentProfileChanged);
        const DisplayProfile desk = manager->createProfile(QStringLiteral("Desk"), std::nullopt);
        f.clock.advanceSeconds(5);
        manager->renameProfile(desk.id, QStringLiteral("  Home  "));
        // The name is kept as given, with its spaces.
        QCOMPARE(manager->profiles()[0].name, QStringLiteral("  Home  "));
        QCOMPARE(manager->currentProfile()->name, QStringLiteral("  Home  "));
        QCOMPARE(current.count(), 2);
        manager->setDefaultLayout(desk.id, work.id);
        QCOMPARE(manager->profiles()[0].defaultLayoutId, work.id);
        // An id that matches no layout is logged as 'none', the same as clearing it on the next
        // line.
        manager->setDefaultLayout(desk.id, QUuid::createUuid());
        manager->setDefaultLayout(desk.id, std::nullopt);
        QVERIFY(!manager->profiles()[0].defaultLayoutId);
        // Unknown profiles are left alone.
        manager->renameProfile(QUuid::createUuid(), QStringLiteral("Nope"));
        manager->setDefaultLayout(QUuid::createUuid(), work.id);
        QCOMPARE(log.lines(), (QStringList{line("Created profile 'Desk' with 2 displays"),
                                           line("Renamed profile to '  Home  '"),
                                           line("Set default layout for '  Home  ' to 'Work'"),
                                           line("Set default layout for '  Home  ' to 'none'"),
                                           line("Set default layout for '  Home  ' to 'none'")}));
        // A burst of edits ends in one save.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(line("Saved 1 profiles")), 2000);
        // Waits past the debounce to show that the burst of edits led to just one save.
        QTest::qWait(DisplayProfileManager::saveDebounceMs + 100);
        QCOMPARE(log.count(line("Saved 1 profiles")), 1);
        // What is stored matches the manager's list.
        QCOMPARE(f.storedProfiles(), manager->profiles());
    }

    void autoApplySwitchIsStored() {
        Fixture f;
        auto manager = f.make();
        // The key is absent, so automatic application starts off.
        QVERIFY(!f.preferences->boolean(DisplayProfileManager::autoApplyKey));
        manager->setAutoApplyEnabled(true);
        // The setter writes the preference at once, and a new manager reads it.
        QVERIFY(f.preferences->boolean(DisplayProfileManager::autoApplyKey));
        QVERIFY(f.make()->isAutoApplyEnabled());
    }

    void nothingRunsOnceTheManagerIsGone() {
        Fixture f;
        auto manager = f.makeWithProfile(QStringLiteral("Work"));
        LogCapture log;
        // Raised, then the manager is destroyed before the 0.05 s delay runs out.
        f.events.reconfigure(2, DisplayEvents::Added);
        manager.reset();
        // Destroying the manager unregisters its callback.
        QVERIFY(!f.events.registered);
        QTest::qWait(200);
        // The scheduled run never happens, so nothing is fingerprinted or applied.
        QVERIFY(!log.containsPrefix(line("Current fingerprint")));
        QVERIFY(f.applied.empty());
    }
};

QTEST_GUILESS_MAIN(DisplayProfileManagerTest)
#include "DisplayProfileManagerTest.moc"
