// The resident part on a simulated desktop and a private session bus: the start-up order and
// delays, the termination saves, and the session-bus interface the command line uses while a
// daemon runs, including changes made through it surviving the daemon's last save.
#include "app/EditorLayout.h"
#include "app/SimResident.h"

#include "app/commands/LayoutListing.h"
#include "app/resident/Daemon.h"
#include "app/resident/DaemonService.h"
#include "app/storeaccess/DaemonStoreAccess.h"
#include "app/storeaccess/DocumentFile.h"
#include "displays/DisplayProfileManager.h"
#include "engine/LayoutEngine.h"
#include "engine/PermissionsManager.h"
#include "model/DisplayProfileJson.h"
#include "model/LayoutJson.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDisplayEvents.h"
#include "platform/sim/SimNotifier.h"
#include "store/AppState.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/Log.h"
#include "support/UuidText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

#include <memory>

#include <unistd.h>

using namespace tavorin;

namespace {

// A daemon on a simulated desktop, serving a private bus like the real one.
struct Resident : test::SimResident {
    using SimResident::SimResident;

    // Reads what the daemon last persisted, not its in-memory state, so the tests can tell a save
    // happened. A missing key decodes as "[]", giving an empty list rather than a failure.
    std::vector<Layout> storedLayouts() const {
        return decodeLayouts(preferences->bytes(prefkeys::layouts).value_or("[]")).layouts;
    }
    // Same as storedLayouts, for display profiles: persisted bytes only, with "[]" when nothing
    // was saved yet.
    std::vector<DisplayProfile> storedProfiles() const {
        return decodeDisplayProfiles(preferences->bytes(prefkeys::displayProfiles).value_or("[]"))
            .profiles;
    }
};

// Every call goes to the daemon's object path and interface on the session bus; arguments default
// to none.
QDBusMessage callDaemon(const QString& method, const QVariantList& arguments = {}) {
    return test::callResident(daemonObjectPath, daemonInterfaceName, method, arguments);
}

// What the command line gets from the resident when it hands it a layout to apply. The
// command's calls block, so they run on a thread of their own while this one serves them.
std::optional<ResidentApply> applyAsTheCommandLineDoes(const Layout& layout) {
    // Written by the command thread and read here only after it has been joined.
    std::optional<ResidentApply> result;
    // Atomic because the command thread sets it while this thread polls it.
    std::atomic<bool> done = false;
    std::unique_ptr<QThread> command(QThread::create([&] {
        // With no daemon on the bus, result stays empty but done is still set, so the wait ends at
        // once and nullopt comes back.
        if (std::unique_ptr<StoreAccess> store = DaemonStoreAccess::connectToRunningDaemon())
            result = store->applyThroughResident(layout);
        done = true;
    }));
    command->start();
    // The resident answers from this thread's event loop.
    const bool answered = QTest::qWaitFor([&] { return done.load(); }, 20000);
    // Joining before returning keeps the thread from touching result or done after they go out of
    // scope.
    command->wait();
    // A timeout gives nullopt even if result was filled, so a late answer is never taken as a
    // success.
    return answered ? result : std::nullopt;
}

// A resident of an earlier version: its ApplyLayout answers without saying what the run did.
class EarlierResident : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brontel.Tavorin")
public:
    // Each argument ApplyLayout received, in order. The test checks that it holds the layout's id
    // exactly once.
    QStringList applied;
public Q_SLOTS:
    // Returns void, so the reply carries no arguments. The command line must treat that as success
    // with no summary.
    void ApplyLayout(const QString& layout) { applied << layout; }
};

// A resident of an earlier version that answers listings only with its whole document.
class WholeDocumentResident : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brontel.Tavorin")
public:
    // The bytes served by both export slots.
    QByteArray document;
    // Counts calls to either export slot. The test expects one, meaning the listing was built from
    // a single whole-document export.
    int exports = 0;
public Q_SLOTS:
    QString ExportLayouts() {
        ++exports;
        return QString::fromUtf8(document);
    }
    qlonglong ExportLayoutsToFile(const QDBusUnixFileDescriptor& file) {
        ++exports;
        QString error;
        // Answers with the byte count on success and 0 on failure; the error text is dropped.
        return writeDocumentFile(file.fileDescriptor(), document, &error) ? document.size() : 0;
    }
};

// What `tavorin layouts` gets from the resident, asked on a thread of its own while this one
// serves the call.
std::optional<QJsonArray> listAsTheCommandLineDoes(QString* problem) {
    // Filled on the command thread only when a daemon connection was made.
    std::optional<QJsonArray> listing;
    std::unique_ptr<QThread> command(QThread::create([&] {
        if (std::unique_ptr<StoreAccess> store = DaemonStoreAccess::connectToRunningDaemon())
            listing = store->layoutListing(problem);
    }));
    command->start();
    // Uses isFinished rather than a flag because the thread has nothing else to report. A thread
    // that runs past 20 s is reported as "no answer".
    if (!QTest::qWaitFor([&] { return command->isFinished(); }, 20000))
        *problem = QStringLiteral("no answer");
    // Joined so that listing and problem are no longer written once they are returned.
    command->wait();
    return listing;
}

} // namespace

// QtTest runs the private slots in declaration order, each building its own resident. Tests that
// register the daemon name release it before asserting.
class DaemonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fails the whole suite early when there is no session bus, since most tests register the
    // daemon name on it.
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run on a private session bus");
    }

    // The hooks record whether their delays had passed: the bool is formatted as 1 or 0, so
    // "hotkeys 1" means at least 500 ms had gone by when hotkeys were registered.
    void startsInOrderWithItsDelays() {
        Resident r({makeEditorLayout(QStringLiteral("Work"))});
        QStringList steps;
        QElapsedTimer sinceStart;
        LogCapture log;
        r.daemon->hooks().registerHotkeys = [&] {
            steps << QStringLiteral("hotkeys %1").arg(sinceStart.elapsed() >= 500);
        };
        r.daemon->hooks().startSchedules = [&] {
            steps << QStringLiteral("schedules %1").arg(sinceStart.elapsed() >= 2000);
        };
        QSignalSpy finished(r.daemon.get(), &Daemon::startupFinished);
        sinceStart.start();
        r.daemon->start();
        // Taken right after start() returns and before any event loop runs, so only the
        // synchronous start-up steps are in it.
        const QStringList atStart = log.lines();
        QCOMPARE(atStart.value(0), QStringLiteral("Tavorin: App launched"));
        const int loaded = log.indexOf(QStringLiteral("AppState: Loaded 1 layouts"));
        const int displays = log.indexOf(QStringLiteral(
            "DisplayProfileManager: Initialized with 0 saved profiles, autoApply=false"));
        // Loading layouts is not the first line, and the display manager initializes after it.
        QVERIFY(loaded > 0 && displays > loaded);
        // Initial display detection is deferred and must not have happened synchronously.
        QVERIFY(!log.containsPrefix(QStringLiteral("DisplayProfileManager: Initial detection")));

        // Waiting spins the event loop for up to 5 s, so the delayed steps and detection get to
        // run.
        QVERIFY(finished.wait(5000));
        const int detection =
            log.indexOf(QStringLiteral("DisplayProfileManager: Initial detection — 1 displays"));
        QVERIFY(detection > displays);
        // Exactly one log line falls between detection and the monitoring notice.
        QCOMPARE(log.lines().value(detection + 2),
                 QStringLiteral("Tavorin: Display profile monitoring initialized"));
        QVERIFY(log.contains(QStringLiteral("Tavorin: Schedule manager initialized")));
        // Each hook ran once, hotkeys before schedules, and each only after its delay.
        QCOMPARE(steps, (QStringList{QStringLiteral("hotkeys 1"), QStringLiteral("schedules 1")}));
        // No desktop events means start-up neither moved nor resized any window.
        QVERIFY(r.desktop.events().empty()); // start-up moved nothing
    }

    // The rename and the new profile are made and saved at once, before the debounced save timers
    // could fire. Stored values can therefore only come from the direct termination save.
    void terminationSavesDirectly() {
        Resident r({makeEditorLayout(QStringLiteral("Work"))});
        bool schedulesSaved = false;
        r.daemon->hooks().saveSchedules = [&] { schedulesSaved = true; };
        r.daemon->start();
        // The only layout the resident was built with.
        const QUuid id = r.daemon->appState().layouts()[0].id;
        r.daemon->appState().renameLayout(id, QStringLiteral("Renamed"));
        r.daemon->displays().createProfile(QStringLiteral("Desk"), id);
        // Within the half second of the debounced saves.
        r.daemon->saveForTermination();
        QCOMPARE(r.storedLayouts()[0].name, QStringLiteral("Renamed"));
        // 1u because size() is unsigned.
        QCOMPARE(r.storedProfiles().size(), 1u);
        // The schedule save goes through the hook, which only records that it ran.
        QVERIFY(schedulesSaved);
    }

    // GNOME's "log out and in once" is told at the first start that needs it, in the log and
    // the popup, and never again.
    void theSetUpNoticeIsToldOnce() {
        // The same text is the expected log suffix and the expected notice, and is absent from the
        // second start's log.
        const QString notice = QStringLiteral("Log out and in once to complete the set-up.");
        Resident r;
        // Whatever reachability the daemon asks about, the report always carries the set-up
        // notice. Only the daemon's memory of having told it can stop a repeat.
        r.desktop.setAccessReport([&](bool reachable) {
            DesktopAccess access;
            access.windowsReachable = reachable;
            access.setupNotice = notice;
            return access;
        });
        {
            LogCapture log;
            r.daemon->start();
            QCOMPARE(r.daemon->permissions().setupNotice(), notice);
            // Logged once with the "Tavorin: " prefix, even though start-up may ask for the report
            // more than once.
            QCOMPARE(log.count(QStringLiteral("Tavorin: ") + notice), 1);
        }
        // The first daemon is destroyed before the second is built, so only one runs at a time.
        r.daemon.reset();
        LogCapture log;
        // Built from the same desktop, events, notifier, preferences and clock. It therefore
        // starts from whatever the first daemon left in preferences.
        Daemon again(Daemon::Services{
            Platform{&r.desktop, &r.desktop, &r.desktop, &r.desktop, nullptr, &r.desktop},
            &r.events, &r.notifier, r.preferences.get(), &r.clock});
        again.start();
        // Both the permissions state and the log must show the notice was not told again.
        QVERIFY(again.permissions().setupNotice().isEmpty());
        QVERIFY(!log.contains(notice));
    }

    void serviceAnswersTheCommandLine() {
        Resident r({makeEditorLayout(QStringLiteral("Work"))});
        // Registers the resident's name and object on the session bus. Without it, every
        // callDaemon below would fail.
        QVERIFY(r.serve());

        const QDBusMessage list = callDaemon(QStringLiteral("ListLayouts"));
        QCOMPARE(list.type(), QDBusMessage::ReplyMessage);
        // An array of string pairs, one per layout.
        QCOMPARE(list.signature(), QStringLiteral("a(ss)"));

        const Layout imported = makeEditorLayout(QStringLiteral("Imported"));
        QDBusMessage reply = callDaemon(QStringLiteral("ImportLayouts"),
                                        {QString::fromUtf8(encodeLayouts({imported}).bytes)});
        // The first argument of the reply is how many layouts were imported: one here.
        QCOMPARE(reply.arguments().value(0).toInt(), 1);
        reply = callDaemon(QStringLiteral("ImportLayouts"), {QStringLiteral("{not json")});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        // Malformed JSON gives the generic failure error, not not-found.
        QCOMPARE(reply.errorName(), daemonErrorFailed);
        // Whole documents inline are refused before they are read: they go as files.
        QString inline2MiB = QString::fromUtf8(encodeLayouts({imported}).bytes);
        inline2MiB += QString(2 * 1024 * 1024, u' ');
        reply = callDaemon(QStringLiteral("ImportLayouts"), {inline2MiB});
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QVERIFY2(reply.errorMessage().contains(QStringLiteral("ImportLayoutsFromFile")),
                 qPrintable(reply.errorMessage()));
        // Two means Work plus the one good import; neither the malformed nor the oversized call
        // added anything.
        QCOMPARE(r.daemon->appState().layouts().size(), 2u);

        // An empty first argument still yields a named profile. The name comes from the daemon,
        // and the layout is looked up by its name.
        reply = callDaemon(QStringLiteral("SaveProfile"), {QString(), QStringLiteral("Imported")});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        const auto& profiles = r.daemon->displays().profiles();
        QCOMPARE(profiles.size(), 1u);
        QCOMPARE(profiles[0].name, QStringLiteral("Laptop Only"));
        QCOMPARE(profiles[0].defaultLayoutId, imported.id);
        // The reply carries the new profile's id in upper case without braces.
        QCOMPARE(reply.arguments().value(0).toString(),
                 profiles[0].id.toString(QUuid::WithoutBraces).toUpper());
        reply = callDaemon(QStringLiteral("SaveProfile"), {QString(), QStringLiteral("Nope")});
        // An unknown layout name is not-found and adds no profile.
        QCOMPARE(reply.errorName(), daemonErrorNotFound);
        QCOMPARE(r.daemon->displays().profiles().size(), 1u);

        reply = callDaemon(QStringLiteral("ListProfiles"));
        // ListProfiles answers with a JSON document string that decodes to exactly the daemon's
        // profiles.
        QCOMPARE(decodeDisplayProfiles(reply.arguments().value(0).toString().toUtf8()).profiles,
                 r.daemon->displays().profiles());

        QVERIFY(!r.daemon->displays().isAutoApplyEnabled());
        // The reply is ignored; the effect is checked both on the manager and in preferences, so
        // the change is persisted at once.
        callDaemon(QStringLiteral("SetAutoApply"), {true});
        QVERIFY(r.daemon->displays().isAutoApplyEnabled());
        QVERIFY(r.preferences->boolean(prefkeys::autoApplyEnabled));
    }

    // A listing carries only what `tavorin layouts` prints, none of the windows.
    void listingsTravelAsSummaries() {
        const Layout work = makeEditorLayout(QStringLiteral("Work"));
        Resident r({work});
        QVERIFY(r.serve());
        const QDBusMessage reply = callDaemon(QStringLiteral("ListLayoutSummaries"));
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        const QString text = reply.arguments().value(0).toString();
        // The reply must equal the local listing of the same layout.
        QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).array(), layoutListing({work}));
        // The window's id text is absent, showing that no window data travelled.
        QVERIFY(!text.contains(uuidText(work.windows.at(0).id)));

        QString problem;
        // The same listing, obtained the way the command line asks for it.
        const std::optional<QJsonArray> listed = listAsTheCommandLineDoes(&problem);
        QVERIFY2(listed, qPrintable(problem));
        QCOMPARE(*listed, layoutListing({work}));
    }

    // A resident still running an earlier version lists from its whole document.
    void earlierResidentListsFromItsWholeDocument() {
        const Layout work = makeEditorLayout(QStringLiteral("Work"));
        WholeDocumentResident earlier;
        earlier.document = encodeLayouts({work}).bytes;
        // A separately named connection lets this object, not a daemon, own the service name.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("whole-document"));
        // ExportAllSlots exposes both export slots, so the command line may use either.
        QVERIFY(bus.registerObject(daemonObjectPath, &earlier, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(daemonServiceName));
        QString problem;
        const std::optional<QJsonArray> listed = listAsTheCommandLineDoes(&problem);
        // The name is released before any assertion, because a failing QVERIFY returns early and
        // would leave it held for later tests.
        bus.unregisterService(daemonServiceName);
        bus.unregisterObject(daemonObjectPath);
        QDBusConnection::disconnectFromBus(bus.name());
        QVERIFY2(listed, qPrintable(problem));
        QCOMPARE(*listed, layoutListing({work}));
        // One export means the command line fell back to a single whole-document export and built
        // the listing itself.
        QCOMPARE(earlier.exports, 1);
    }

    void applyRepliesWhenTheRunIsDone() {
        Layout layout = makeEditorLayout(QStringLiteral("Work"));
        Resident r({layout});
        // The first field is 0 and the simulated desktop hands back the new application's pid.
        const qint32 pid = r.desktop.addApplication(
            {0, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")});
        SimWindow window;
        window.pid = pid;
        window.title = QStringLiteral("notes");
        // Starts away from the layout's target, so a placement is observable.
        window.frame = QRectF(300, 300, 640, 480);
        const WindowId id = r.desktop.addWindow(window);
        QVERIFY(r.serve());

        QDBusMessage reply = callDaemon(QStringLiteral("ApplyLayout"), {QStringLiteral("Nope")});
        // An unknown name is refused before any run, so nothing on the desktop moved.
        QCOMPARE(reply.errorName(), daemonErrorNotFound);
        QVERIFY(r.desktop.events().empty());

        reply = callDaemon(QStringLiteral("ApplyLayout"), {QStringLiteral("Work")});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // By the time the reply comes the window is where the layout has it.
        QCOMPARE(r.desktop.windowPosition(id).value, QPointF(10, 20));
        // A successful apply is recorded as the last applied layout.
        QCOMPARE(r.daemon->appState().lastAppliedLayoutId(), layout.id);
    }

    // What the command line prints comes from the run the resident did: the counts and the
    // reasons, the layout marked applied whatever the run achieved.
    void applyWithSummaryAnswersWhatTheRunDid() {
        Layout layout = makeEditorLayout(QStringLiteral("Work"));
        // A copy of the first window, given a new id and an application that never runs, so the
        // run cannot find it.
        WindowInfo gone = layout.windows.front();
        gone.id = QUuid::createUuid();
        gone.appBundleId = QStringLiteral("org.example.Gone");
        gone.appName = QStringLiteral("Gone");
        layout.windows.push_back(gone);
        Resident r({layout});
        const qint32 pid = r.desktop.addApplication(
            {0, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")});
        SimWindow window;
        window.pid = pid;
        window.title = QStringLiteral("notes");
        window.frame = QRectF(300, 300, 640, 480);
        const WindowId id = r.desktop.addWindow(window);
        QVERIFY(r.serve());
        // Scales the engine's waits down to a thousandth, so runs with windows it cannot place
        // finish quickly.
        r.daemon->engine().setWaitScale(0.001);

        QDBusMessage reply =
            callDaemon(QStringLiteral("ApplyLayoutWithSummary"), {QStringLiteral("Work")});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // A dictionary of named values, holding the summary.
        QCOMPARE(reply.signature(), QStringLiteral("a{sv}"));
        QCOMPARE(r.desktop.windowPosition(id).value, QPointF(10, 20));
        // The layout just applied heads the recently applied list.
        QCOMPARE(r.daemon->appState().recentlyAppliedIds().value(0), layout.id);

        // Moved back off target and made stubborn, so this run cannot place it.
        r.desktop.window(id)->stubborn = true;
        r.desktop.window(id)->frame = QRectF(300, 300, 640, 480);
        const std::optional<ResidentApply> applied = applyAsTheCommandLineDoes(layout);
        QVERIFY(applied);
        // An empty error: the call succeeded even though the run placed nothing.
        QCOMPARE(applied->error, QString());
        QVERIFY(applied->summary);
        QCOMPARE(applied->summary->placed, 0);
        QCOMPARE(applied->summary->alreadyCorrect, 0);
        // The Gone window counts as not found and the stubborn editor as not placed, so the two
        // windows make one of each.
        QCOMPARE(applied->summary->notFound, 1);
        QCOMPARE(applied->summary->notPlaced, 1);
        QCOMPARE(applied->summary->leftToTiling, 0);
        QCOMPARE(applied->summary->notPlacedReasons.size(), 1);
        // The reason names the window and where it stayed, (300,300), the frame it was reset to.
        QVERIFY2(applied->summary->notPlacedReasons[0].startsWith(
                     QStringLiteral("'untitled' of Editor is at (300,300)")),
                 qPrintable(applied->summary->notPlacedReasons[0]));

        // The summary form refuses unknown names in the same way as ApplyLayout.
        reply = callDaemon(QStringLiteral("ApplyLayoutWithSummary"), {QStringLiteral("Nope")});
        QCOMPARE(reply.errorName(), daemonErrorNotFound);
    }

    // A resident still running an earlier version is asked the way it knows: its run is
    // still the one that applies the layout.
    void earlierResidentIsAskedTheWayItKnows() {
        EarlierResident earlier;
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                            QStringLiteral("earlier-resident"));
        QVERIFY(bus.registerObject(daemonObjectPath, &earlier, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(daemonServiceName));
        const Layout layout = makeEditorLayout(QStringLiteral("Work"));
        const std::optional<ResidentApply> applied = applyAsTheCommandLineDoes(layout);
        bus.unregisterService(daemonServiceName);
        bus.unregisterObject(daemonObjectPath);
        QDBusConnection::disconnectFromBus(bus.name());
        QVERIFY(applied);
        QCOMPARE(applied->error, QString());
        QVERIFY(!applied->summary);
        // The command line handed the old resident the layout's id, in upper case without braces,
        // and nothing else.
        QCOMPARE(earlier.applied, QStringList{layout.id.toString(QUuid::WithoutBraces).toUpper()});
    }

    // Documents travel as files handed over, not inside one message; only regular files are
    // taken, as reading a pipe could keep the daemon waiting for ever.
    void documentsTravelAsRegularFiles() {
        Resident r({makeEditorLayout(QStringLiteral("Work"))});
        QVERIFY(r.serve());
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        // QDBusUnixFileDescriptor duplicates the descriptor, so the read end can be closed here.
        const QDBusUnixFileDescriptor pipe(fds[0]);
        ::close(fds[0]);
        QDBusMessage reply =
            callDaemon(QStringLiteral("ImportLayoutsFromFile"), {QVariant::fromValue(pipe)});
        ::close(fds[1]);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QVERIFY2(reply.errorMessage().contains(QStringLiteral("regular file")),
                 qPrintable(reply.errorMessage()));

        QString error;
        const Layout imported = makeEditorLayout(QStringLiteral("Imported"));
        // A file holding the encoded document, ready to hand over.
        const auto in = documentInFile(encodeLayouts({imported}).bytes, &error);
        QVERIFY2(in, qPrintable(error));
        reply = callDaemon(QStringLiteral("ImportLayoutsFromFile"), {QVariant::fromValue(*in)});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).toInt(), 1);

        // An empty file for the daemon to write the export into.
        const auto out = emptyDocumentFile(&error);
        QVERIFY(out);
        reply = callDaemon(QStringLiteral("ExportLayoutsToFile"), {QVariant::fromValue(*out)});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        // Reads at most 1 MiB (1 << 20 bytes) back.
        const auto exported = readDocumentFile(out->fileDescriptor(), 1 << 20, &error);
        QVERIFY(exported);
        // The reply's count equals the bytes the daemon wrote.
        QCOMPARE(reply.arguments().value(0).toLongLong(), exported->size());
        const auto layouts = decodeLayouts(*exported).layouts;
        QCOMPARE(layouts.size(), 2u);
        // The import was appended after Work.
        QCOMPARE(layouts[1].id, imported.id);
    }

    void commandLineChangesSurviveTheLastSave() {
        Resident r({makeEditorLayout(QStringLiteral("Work"))});
        QVERIFY(r.serve());
        // What a command sees while the daemon runs: the daemon's stores. The command's calls
        // block, so they run on a thread of their own while this one serves them.
        const Layout captured = makeEditorLayout(QStringLiteral("From the command line"));
        // -1 while the command runs, 1 on success, 0 on any failure.
        std::atomic<int> outcome = -1;
        std::unique_ptr<QThread> command(QThread::create([&] {
            std::unique_ptr<StoreAccess> store = DaemonStoreAccess::connectToRunningDaemon();
            // isResident must hold, so the layout went to the daemon's stores rather than to the
            // files.
            outcome = store && store->isResident() && store->addLayout(captured).ok() ? 1 : 0;
        }));
        command->start();
        // QTRY keeps the event loop running so the daemon can serve the command's blocking calls.
        QTRY_VERIFY_WITH_TIMEOUT(outcome != -1, 10000);
        command->wait();
        QCOMPARE(outcome.load(), 1);
        QCOMPARE(r.daemon->appState().layouts().size(), 2u);
        // Saved at once, as at termination. The stored list must already include the layout added
        // over the bus.
        r.daemon->saveForTermination();
        const auto stored = r.storedLayouts();
        QCOMPARE(stored.size(), 2u);
        QCOMPARE(stored[1].id, captured.id);
    }

    // A daemon that holds the name but does not answer: a command must see the failure before
    // it reads the list, not take the empty list for the daemon's.
    void unansweredReadsAreProblemsNotEmptyLists() {
        QDBusConnection mute = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                             QStringLiteral("mute-daemon"));
        // Only the name is registered, no object, so calls reach nothing that answers.
        QVERIFY(mute.registerService(daemonServiceName));
        QString layoutsProblem, schedulesProblem;
        std::unique_ptr<QThread> command(QThread::create([&] {
            std::unique_ptr<StoreAccess> store = DaemonStoreAccess::connectToRunningDaemon();
            // With no store, both problems stay empty and the assertions below fail.
            if (!store)
                return;
            layoutsProblem = store->layoutsProblem();
            schedulesProblem = store->schedulesProblem();
        }));
        command->start();
        QTRY_VERIFY_WITH_TIMEOUT(command->isFinished(), 20000);
        // Released before asserting, so a failure does not leave the name held for later tests.
        mute.unregisterService(daemonServiceName);
        QDBusConnection::disconnectFromBus(mute.name());
        QVERIFY2(layoutsProblem.contains(QStringLiteral("did not answer")),
                 qPrintable(layoutsProblem));
        QVERIFY2(schedulesProblem.contains(QStringLiteral("did not answer")),
                 qPrintable(schedulesProblem));
    }

    // Passes only when nothing holds the daemon name, so it relies on every earlier test having
    // released it.
    void noDaemonMeansTheFiles() { QVERIFY(!DaemonStoreAccess::connectToRunningDaemon()); }
};

// Runs the suite under a QCoreApplication with no GUI. The moc include provides the meta-objects
// of this file's Q_OBJECT classes.
QTEST_GUILESS_MAIN(DaemonTest)
#include "DaemonTest.moc"
