// The layout store over a real preferences file in a temporary folder: operations and their log
// lines, the debounced save, the recently applied list, import and export, and a stored list
// that cannot be read.
#include "store/AppState.h"
#include "model/LayoutJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Clock.h"
#include "support/Log.h"
#include "support/UuidText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace tavorin;

namespace {

// Every ManualClock here starts at this fixed UTC instant, so createdAt and updatedAt can be
// compared exactly with clock_.now().
const QDateTime kStart(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc());

// Each window gets a fresh uuid, the bundle id org.example.App<i> and an x of 10 * i; for example,
// windowCount 3 gives x values 0, 10 and 20. Its own clock starts at kStart, so advancing clock_
// never changes these timestamps.
Layout makeLayout(const QString& name, int windowCount = 2) {
    ManualClock clock(kStart);
    std::vector<WindowInfo> windows;
    for (int i = 0; i < windowCount; ++i) {
        WindowInfo w;
        w.id = QUuid::createUuid();
        w.appBundleId = QStringLiteral("org.example.App%1").arg(i);
        w.appName = QStringLiteral("App %1").arg(i);
        w.frame = QRectF(10 * i, 20, 640, 480);
        w.zIndex = i;
        windows.push_back(w);
    }
    MonitorConfiguration config;
    config.displayCount = 1;
    config.displayIds = {7};
    config.description = QStringLiteral("DP-1");
    // The icon "star" is what duplicateAllAppendsAFreshCopy later expects the copy to keep.
    return Layout::make(name, QStringLiteral("star"), config, windows, clock);
}

// Only the bytes of the encoding are used, to seed the stored value and to build import documents.
QByteArray encode(const std::vector<Layout>& layouts) {
    return encodeLayouts(layouts).bytes;
}

// Keeps just the save reports, so the number of saves can be counted whatever else was logged.
QStringList savedLines(const LogCapture& log) {
    QStringList saved;
    for (const QString& line : log.lines()) {
        if (line.startsWith(QStringLiteral("AppState: Saved ")))
            saved.append(line);
    }
    return saved;
}

// Chooses which of the three edits by identifier editsByIdentifier performs on each data row.
enum class Edit { Rename, Update, Hotkey };

} // namespace

// init gives each test function an empty temporary folder, so the preferences file and its tavorin
// folder do not exist until a store writes them.
class AppStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // The store under test writes through prefs_. What ends up stored is read back through a
    // separate Preferences on the same path, as another process would read it.
    std::unique_ptr<Preferences> prefs_;
    ManualClock clock_{kStart};

    QString prefsPath() const { return dir_->filePath(QStringLiteral("tavorin/preferences.json")); }
    // Gives an empty vector when the layouts key is absent.
    std::vector<Layout> stored() const {
        const auto bytes = Preferences(prefsPath()).bytes(prefkeys::layouts);
        return bytes ? decodeLayouts(*bytes).layouts : std::vector<Layout>{};
    }
    // Lets the debounced save of a store run.
    static bool settled(const AppState& store) {
        // Waits up to ten seconds, far longer than the half-second debounce, and returns false if
        // a save is still pending by then.
        return QTest::qWaitFor([&] { return !store.savePending(); }, 10000);
    }

private Q_SLOTS:
    // Some tests advance clock_, so it is set back to kStart before each one.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        prefs_ = std::make_unique<Preferences>(prefsPath());
        clock_.set(kStart);
    }

    void firstStartStoresEmptyListAfterHalfASecond() {
        LogCapture log;
        QElapsedTimer elapsed;
        elapsed.start();
        // With no stored key, the constructor logs exactly one line and schedules the save of the
        // empty list.
        AppState store(*prefs_, clock_);
        QCOMPARE(log.lines(), QStringList{QStringLiteral("AppState: No saved layouts found")});
        QVERIFY(store.layouts().empty());
        // QTRY_VERIFY polls with events running until the key appears.
        QTRY_VERIFY(prefs_->bytes(prefkeys::layouts).has_value());
        // Timers never fire early by more than their 5% coarse slack.
        QVERIFY2(elapsed.elapsed() >= 450, qPrintable(QString::number(elapsed.elapsed())));
        // An empty list is stored as the two bytes "[]".
        QCOMPARE(*prefs_->bytes(prefkeys::layouts), QByteArray("[]"));
        QCOMPARE(savedLines(log), QStringList{QStringLiteral("AppState: Saved 0 layouts")});
    }

    void loadsStoredListAndRecentIdentifiers() {
        const std::vector<Layout> layouts{makeLayout("Work"), makeLayout("Home")};
        prefs_->setBytes(prefkeys::layouts, encode(layouts));
        LogCapture log;
        AppState store(*prefs_, clock_);
        QCOMPARE(log.lines(), QStringList{QStringLiteral("AppState: Loaded 2 layouts")});
        QVERIFY(store.layouts() == layouts);
        QVERIFY(store.loadError().isEmpty());
        // No recently applied list was stored, so there is no last applied identifier.
        QVERIFY(!store.lastAppliedLayoutId());
    }

    // A burst of edits ends in one save, half a second after the last one, holding the list
    // as it is then.
    void burstOfEditsGivesOneSave() {
        prefs_->setBytes(prefkeys::layouts, encode({makeLayout("Work"), makeLayout("Home")}));
        AppState store(*prefs_, clock_);
        LogCapture log;
        QSignalSpy changed(&store, &AppState::layoutsChanged);
        const QUuid work = store.layouts()[0].id;
        store.renameLayout(work, QStringLiteral("Office"));
        // The modifier and key code values are only stored; nothing here reads them back.
        store.setHotkey(work, QStringLiteral("⌘1"), 0x100000, 18);
        store.addLayout(makeLayout("Travel"));
        std::vector<Layout> reordered = store.layouts();
        // Rotating by one moves the first layout to the end: [Office, Home, Travel] becomes [Home,
        // Travel, Office]. That is why the stored list must end with Office.
        std::rotate(reordered.begin(), reordered.begin() + 1, reordered.end());
        store.setLayouts(reordered);
        // Each of the four calls emits layoutsChanged once, yet none of them has saved anything
        // yet.
        QCOMPARE(changed.count(), 4);
        QVERIFY(savedLines(log).isEmpty());
        QVERIFY(settled(store));
        QCOMPARE(savedLines(log), QStringList{QStringLiteral("AppState: Saved 3 layouts")});
        QVERIFY(stored() == store.layouts());
        QCOMPARE(stored().back().name, QStringLiteral("Office"));
    }

    // The termination save writes at once, so a change made just before quitting is kept.
    void directSaveDoesNotWaitForTheDelay() {
        prefs_->setBytes(prefkeys::layouts, encode({makeLayout("Work")}));
        AppState store(*prefs_, clock_);
        store.renameLayout(store.layouts()[0].id, QStringLiteral("Renamed"));
        store.markApplied(store.layouts()[0].id);
        // saveLayouts and saveRecent write at once and report success, without waiting for the
        // debounce.
        QVERIFY(store.saveLayouts());
        QVERIFY(store.saveRecent());
        QCOMPARE(stored().at(0).name, QStringLiteral("Renamed"));
        QCOMPARE(Preferences(prefsPath()).stringList(prefkeys::recentlyApplied)->size(), 1);
    }

    // Edits by identifier change the first match and stamp updatedAt; an unknown identifier
    // changes nothing, logs nothing and schedules no save.
    void editsByIdentifier_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("rename") << Edit::Rename << true
                                << QStringLiteral("AppState: Renamed layout to 'New name'");
        QTest::newRow("update") << Edit::Update << true
                                << QStringLiteral("AppState: Updated layout 'New name'");
        // A hotkey edit logs nothing, so its expected log line is empty.
        QTest::newRow("hotkey") << Edit::Hotkey << true << QString();
        QTest::newRow("rename unknown") << Edit::Rename << false << QString();
        QTest::newRow("update unknown") << Edit::Update << false << QString();
        QTest::newRow("hotkey unknown") << Edit::Hotkey << false << QString();
    }
    void editsByIdentifier() {
        QFETCH(Edit, edit);
        QFETCH(bool, known);
        QFETCH(QString, logLine);
        const Layout original = makeLayout("Work");
        // The twin shares the original's identifier, so an edit must change only the first match
        // and leave the second as it was.
        const Layout twin = original; // same identifier, later in the list
        prefs_->setBytes(prefkeys::layouts, encode({original, twin}));
        AppState store(*prefs_, clock_);
        // The start-up save is let run first, so it does not count as the save the edit schedules.
        QVERIFY(settled(store));
        // The clock moves on an hour, so the stamped updatedAt differs from the original createdAt
        // at kStart.
        clock_.advanceSeconds(3600);
        LogCapture log;
        QSignalSpy changed(&store, &AppState::layoutsChanged);
        // For the unknown rows a fresh uuid is used, which matches no stored layout.
        const QUuid id = known ? original.id : QUuid::createUuid();
        Layout replacement = original;
        // updateLayout finds its target by the replacement's own identifier, so the replacement
        // carries the identifier under test.
        replacement.id = id;
        replacement.name = QStringLiteral("New name");
        switch (edit) {
        case Edit::Rename:
            store.renameLayout(id, QStringLiteral("New name"));
            break;
        case Edit::Update:
            store.updateLayout(replacement);
            break;
        case Edit::Hotkey:
            store.setHotkey(id, QStringLiteral("⌃⇧K"), 0x60000, 40);
            break;
        }
        if (!known) {
            QVERIFY(store.layouts() == (std::vector<Layout>{original, twin}));
            QVERIFY(log.lines().isEmpty());
            QCOMPARE(changed.count(), 0);
            // An edit that matched nothing schedules no save.
            QVERIFY(!store.savePending());
            return;
        }
        const Layout& first = store.layouts()[0];
        QVERIFY(store.layouts()[1] == twin);
        // updatedAt takes the advanced clock, while createdAt keeps the value the layout was made
        // with.
        QCOMPARE(first.updatedAt.toDateTime(), clock_.now());
        QCOMPARE(first.createdAt, original.createdAt);
        if (edit == Edit::Hotkey) {
            QCOMPARE(first.hotkey, std::optional<QString>(QStringLiteral("⌃⇧K")));
            QCOMPARE(first.hotkeyModifiers, std::optional<quint64>(0x60000));
            QCOMPARE(first.hotkeyKeyCode, std::optional<quint16>(40));
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(first.name, QStringLiteral("New name"));
            QCOMPARE(log.lines(), QStringList{logLine});
        }
        QCOMPARE(changed.count(), 1);
        QVERIFY(store.savePending());
        QVERIFY(settled(store));
        QCOMPARE(savedLines(log).size(), 1);
    }

    void duplicateAppendsAFreshCopy() {
        // The source carries a hotkey and an excluded application, so the test can show that the
        // copy drops both.
        Layout source = makeLayout("Work", 3);
        source.hotkey = QStringLiteral("⌘1");
        source.hotkeyModifiers = 0x100000;
        source.hotkeyKeyCode = 18;
        source.excludedAppBundleIds = QSet<QString>{QStringLiteral("org.example.App1")};
        prefs_->setBytes(prefkeys::layouts, encode({source, makeLayout("Home")}));
        AppState store(*prefs_, clock_);
        // A minute later, so the copy's createdAt can be told apart from the source's kStart.
        clock_.advanceSeconds(60);
        LogCapture log;
        store.duplicateLayout(source);
        // The duplicate is added through the usual add, which logs first, and the duplication is
        // logged after it.
        QCOMPARE(
            log.lines(),
            (QStringList{QStringLiteral("AppState: Added layout 'Work (Copy)' with 3 windows"),
                         QStringLiteral("AppState: Duplicated layout 'Work' -> 'Work (Copy)'")}));
        QCOMPARE(store.layouts().size(), size_t(3));
        const Layout& copy = store.layouts().back();
        QCOMPARE(copy.name, QStringLiteral("Work (Copy)"));
        QVERIFY(copy.id != source.id);
        QCOMPARE(copy.icon, source.icon);
        QVERIFY(copy.windows == source.windows);
        QVERIFY(copy.monitorConfig == source.monitorConfig);
        // Hotkey fields and exclusions are not copied, while icon, windows and monitor
        // configuration are.
        QVERIFY(!copy.hotkey && !copy.hotkeyModifiers && !copy.hotkeyKeyCode);
        QVERIFY(!copy.excludedAppBundleIds);
        QCOMPARE(copy.createdAt.toDateTime(), clock_.now());
        QCOMPARE(copy.updatedAt, copy.createdAt);
    }

    void markAppliedKeepsFiveNewestOnce_data() {
        QTest::addColumn<QList<int>>("applied");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("one") << QList<int>{0} << QList<int>{0};
        QTest::newRow("same twice") << QList<int>{0, 0} << QList<int>{0};
        // Applying 0, 1 and 2 gives [2, 1, 0]; applying 0 again moves it to the front without
        // repeating it, giving [0, 2, 1].
        QTest::newRow("again moves to front") << QList<int>{0, 1, 2, 0} << QList<int>{0, 2, 1};
        // Six distinct identifiers keep only the five newest, so the first one applied (0) drops
        // out.
        QTest::newRow("six different") << QList<int>{0, 1, 2, 3, 4, 5} << QList<int>{5, 4, 3, 2, 1};
    }
    void markAppliedKeepsFiveNewestOnce() {
        QFETCH(QList<int>, applied);
        QFETCH(QList<int>, expected);
        QList<QUuid> ids;
        // None of these identifiers is a stored layout; markApplied records them all the same.
        for (int i = 0; i < 6; ++i)
            ids.append(QUuid::createUuid());
        AppState store(*prefs_, clock_);
        QSignalSpy lastChanged(&store, &AppState::lastAppliedLayoutIdChanged);
        for (int index : applied)
            store.markApplied(ids[index]);
        QList<QUuid> expectedIds;
        QStringList expectedTexts;
        for (int index : expected) {
            expectedIds.append(ids[index]);
            // The stored text form is the uuid in upper case, without braces.
            expectedTexts.append(ids[index].toString(QUuid::WithoutBraces).toUpper());
        }
        QCOMPARE(store.recentlyAppliedIds(), expectedIds);
        QCOMPARE(store.lastAppliedLayoutId(), std::optional(ids[applied.last()]));
        // The exact number of signals is not pinned down; it only has to fire at least once.
        QVERIFY(lastChanged.count() >= 1);
        // Stored at once, upper case, newest first.
        QCOMPARE(Preferences(prefsPath()).stringList(prefkeys::recentlyApplied),
                 std::optional(expectedTexts));
    }

    // A stored list longer than five loads whole; the next application trims it. Texts that
    // are not identifiers are dropped.
    void storedRecentListLoadsWholeThenTrims() {
        QStringList texts;
        QList<QUuid> ids;
        for (int i = 0; i < 7; ++i) {
            ids.append(QUuid::createUuid());
            // Odd positions are stored in lower case and even ones in upper case, so loading is
            // shown to accept both.
            texts.append(i % 2 ? ids.last().toString(QUuid::WithoutBraces)
                               : ids.last().toString(QUuid::WithoutBraces).toUpper());
        }
        // The text that is not an identifier goes in at position 3 and must vanish on load,
        // leaving the seven ids in order.
        texts.insert(3, QStringLiteral("not-a-uuid"));
        prefs_->setStringList(prefkeys::recentlyApplied, texts);
        AppState store(*prefs_, clock_);
        // All seven load, even though the list is held to five once something new is applied.
        QCOMPARE(store.recentlyAppliedIds(), ids);
        const QUuid fresh = QUuid::createUuid();
        store.markApplied(fresh);
        // One new application trims the list to five: the new identifier, then the first four
        // loaded.
        QCOMPARE(store.recentlyAppliedIds(), (QList<QUuid>{fresh} + ids.mid(0, 4)));
    }

    // Importing appends without merging; a layout whose id is saved already (or comes twice
    // in the document) is added as a copy with a new id, and the saved one stays as it was.
    void importGivesNewIdsToLayoutsAlreadySaved() {
        const Layout work = makeLayout("Work");
        prefs_->setBytes(prefkeys::layouts, encode({work}));
        AppState store(*prefs_, clock_);
        LogCapture log;
        const Layout home = makeLayout("Home");
        Layout changedWork = work;
        changedWork.name = QStringLiteral("Work, exported");
        // changedWork reuses work's identifier, and home appears twice, so two of the three
        // imported layouts clash with an identifier already present.
        const LayoutsImport result = store.importLayouts(encode({home, changedWork, home}));
        QVERIFY(result.ok);
        QCOMPARE(result.count, 3);
        QVERIFY(log.contains(QStringLiteral("AppState: Imported 3 layouts")));
        // The import is stored before it returns, so no debounced save is left pending.
        QVERIFY(!store.savePending()); // stored before it returns
        const std::vector<Layout> list = stored();
        QVERIFY(list == store.layouts());
        QCOMPARE(list.size(), size_t(4));
        QVERIFY(list[0] == work);
        // The first home keeps its identifier because it clashes with nothing yet. The renamed
        // work copy and the second home get new identifiers.
        QVERIFY(list[1] == home);
        QSet<QUuid> ids;
        for (const Layout& layout : list)
            ids.insert(layout.id);
        QCOMPARE(ids.size(), 4);
        QCOMPARE(list[2].name, QStringLiteral("Work, exported"));
        QVERIFY(list[2].windows == work.windows);
        QCOMPARE(list[3].name, QStringLiteral("Home"));
        // The saved Work layout is untouched by the imported layout that shared its identifier.
        QCOMPARE(store.layoutWithId(work.id)->name, QStringLiteral("Work"));

        // The same export imported again adds three more, again under ids of their own.
        QVERIFY(store.importLayouts(encode({home, changedWork, home})).ok);
        ids.clear();
        for (const Layout& layout : stored())
            ids.insert(layout.id);
        // The earlier four plus three more, with every identifier distinct.
        QCOMPARE(ids.size(), 7);
    }

    // Each change is applied to the list as stored when it is saved, so a change another
    // process stored meanwhile is never written over by a list loaded before it.
    void changesApplyToTheListStoredMeanwhile_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("expected"); // names, in order
        QTest::newRow("add") << 0 << QStringList{"Work", "Theirs", "Mine"};
        QTest::newRow("rename") << 1 << QStringList{"Renamed", "Theirs"};
        QTest::newRow("remove") << 2 << QStringList{"Theirs"};
        QTest::newRow("import") << 3 << QStringList{"Work", "Theirs", "Imported"};
        QTest::newRow("reorder") << 4 << QStringList{"Work", "Theirs"};
        QTest::newRow("hotkey") << 5 << QStringList{"Work", "Theirs"};
    }
    void changesApplyToTheListStoredMeanwhile() {
        QFETCH(int, change);
        QFETCH(QStringList, expected);
        const Layout work = makeLayout("Work");
        prefs_->setBytes(prefkeys::layouts, encode({work}));
        AppState mine(*prefs_, clock_);
        // Another process, with a preferences instance of its own, adds a layout.
        Preferences otherPrefs(prefsPath());
        // A second AppState over its own Preferences on the same path acts as the other process,
        // and it writes its added layout at once.
        AppState theirs(otherPrefs, clock_);
        theirs.addLayout(makeLayout("Theirs"));
        QVERIFY(theirs.saveLayouts());

        switch (change) {
        case 0:
            mine.addLayout(makeLayout("Mine"));
            break;
        case 1:
            mine.renameLayout(work.id, QStringLiteral("Renamed"));
            break;
        case 2:
            mine.removeLayout(work);
            break;
        case 3:
            QVERIFY(mine.importLayouts(encode({makeLayout("Imported")})).ok);
            break;
        case 4:
            // Here mine passes only the one layout it knew, yet the expected result still holds
            // Theirs after Work.
            mine.setLayouts({work});
            break;
        case 5:
            mine.setHotkey(work.id, QStringLiteral("⌘1"), 0x100000, 18);
            break;
        }
        QVERIFY(mine.saveLayouts());
        QStringList names;
        for (const Layout& layout : stored())
            names << layout.name;
        QCOMPARE(names, expected);
        // After saving, mine's own list equals what is stored, including the layout the other
        // process added.
        QVERIFY(stored() == mine.layouts()); // what others stored is in the list now
        if (change == 5)
            QCOMPARE(stored()[0].hotkeyKeyCode, std::optional<quint16>(18));
    }

    // The menu's edits in place (dragging a card, excluding an application) are edits of the
    // list as stored then: a rename another process stored meanwhile survives them.
    void inPlaceEditsKeepWhatOthersChanged() {
        const Layout work = makeLayout("Work");
        const Layout play = makeLayout("Play");
        prefs_->setBytes(prefkeys::layouts, encode({work, play}));
        AppState mine(*prefs_, clock_);
        Preferences otherPrefs(prefsPath());
        AppState theirs(otherPrefs, clock_);
        theirs.renameLayout(work.id, QStringLiteral("Theirs"));
        QVERIFY(theirs.saveLayouts());

        const QString editor = QStringLiteral("org.example.Editor");
        // Both edits are made on mine's list as loaded, before the other process's rename.
        mine.toggleExcludedApp(work.id, editor);
        // Play moves to before Work, so the stored order becomes Play, then the renamed Work.
        mine.moveLayout(play.id, work.id);
        QVERIFY(mine.saveLayouts());
        const std::vector<Layout> result = stored();
        QCOMPARE(result.size(), size_t(2));
        QCOMPARE(result[0].name, QStringLiteral("Play"));
        QCOMPARE(result[1].name, QStringLiteral("Theirs"));
        // The exclusion lands on the layout carrying the other process's name, so neither change
        // overwrote the other.
        QCOMPARE(result[1].excludedAppBundleIds, std::optional(QSet<QString>{editor}));
        mine.toggleExcludedApp(work.id, editor);
        // Toggling the only excluded application off leaves no set at all, not an empty one.
        QVERIFY(!mine.layouts()[1].excludedAppBundleIds.has_value());
    }

    // A process that changed nothing writes nothing: its start-up save leaves a list another
    // process stored meanwhile alone.
    void unchangedStoreWritesNothing() {
        prefs_->setBytes(prefkeys::layouts, encode({makeLayout("Work")}));
        AppState idle(*prefs_, clock_);
        Preferences otherPrefs(prefsPath());
        AppState other(otherPrefs, clock_);
        other.addLayout(makeLayout("Captured"));
        QVERIFY(other.saveLayouts());
        // The idle store's start-up save runs, then its termination save. The stored list must
        // still hold both layouts, so neither save wrote the idle store's single-layout list.
        QVERIFY(settled(idle));
        QVERIFY(idle.saveLayouts()); // as at termination
        QCOMPARE(stored().size(), size_t(2));
    }

    // The list applied last is an edit too: an application elsewhere meanwhile stays listed.
    void recentListKeepsOtherProcessesApplications() {
        AppState mine(*prefs_, clock_);
        Preferences otherPrefs(prefsPath());
        AppState other(otherPrefs, clock_);
        const QUuid first = QUuid::createUuid();
        const QUuid second = QUuid::createUuid();
        other.markApplied(first);
        mine.markApplied(second);
        // The stored list holds both applications, newest first: mine's second, then the other
        // process's first.
        QCOMPARE(Preferences(prefsPath()).stringList(prefkeys::recentlyApplied),
                 std::optional(QStringList{uuidText(second), uuidText(first)}));
    }

    // An import that would make the stored list larger than what can be read back is refused
    // before anything is written; the store stays readable.
    void importThatWouldOverflowTheStoreIsRefused() {
        // About 35 MB of layouts, as in the report: two such imports exceed 64 MiB.
        std::vector<Layout> big;
        // Each layout has 20 windows with titles of 1700 characters. A thousand of them encode to
        // between 33 MiB and maxLayoutsDocumentBytes, so one import fits and a second would not.
        Layout sample = makeLayout("Big", 20);
        for (WindowInfo& w : sample.windows)
            w.windowTitle = QString(1700, u'x');
        for (int i = 0; i < 1000; ++i) {
            sample.id = QUuid::createUuid();
            big.push_back(sample);
        }
        const QByteArray document = encode(big);
        QVERIFY2(document.size() > 33 * 1024 * 1024 && document.size() < maxLayoutsDocumentBytes,
                 qPrintable(QString::number(document.size())));
        AppState store(*prefs_, clock_);
        QVERIFY(store.importLayouts(document).ok);
        // The stored bytes are kept, so the test can show that the refused import wrote nothing.
        const auto before = prefs_->bytes(prefkeys::layouts);
        QSignalSpy changed(&store, &AppState::layoutsChanged);
        const LayoutsImport second = store.importLayouts(document);
        QVERIFY(!second.ok);
        QVERIFY2(
            second.error.contains(QStringLiteral("more than the 64 MiB Tavorin can read back")),
            qPrintable(second.error));
        QCOMPARE(prefs_->bytes(prefkeys::layouts), before);
        QCOMPARE(store.layouts().size(), size_t(1000));
        QCOMPARE(changed.count(), 0);
        // A fresh store reads the stored value back without error, proving it is still within the
        // readable size.
        AppState reread(*prefs_, clock_);
        QVERIFY(reread.loadError().isEmpty());
        QCOMPARE(reread.layouts().size(), size_t(1000));
    }

    void refusedImportChangesNothing_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("not json") << QByteArray("Tavorin layouts");
        QTest::newRow("object at top") << QByteArray("{\"layouts\": []}");
        QTest::newRow("truncated") << encode({makeLayout("Work")}).chopped(7);
        QTest::newRow("missing icon")
            << encode({makeLayout("Work")}).replace("\"icon\":", "\"ikon\":");
        // A hundred thousand opening brackets, for a parser nesting limit rather than for size.
        QTest::newRow("deeply nested") << QByteArray(100000, '[');
        QTest::newRow("larger than any real list")
            << QByteArray("[") + QByteArray(maxLayoutsDocumentBytes, ' ') + QByteArray("]");
    }
    void refusedImportChangesNothing() {
        QFETCH(QByteArray, document);
        const std::vector<Layout> before{makeLayout("Work")};
        prefs_->setBytes(prefkeys::layouts, encode(before));
        AppState store(*prefs_, clock_);
        QSignalSpy changed(&store, &AppState::layoutsChanged);
        LogCapture log;
        const LayoutsImport result = store.importLayouts(document);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(result.count, 0);
        QVERIFY(store.layouts() == before);
        QCOMPARE(changed.count(), 0);
        // A refused import logs nothing and emits no change.
        QVERIFY(log.lines().isEmpty());
    }

    // A change taken back (its caller was told it failed) is as though never made, and the
    // changes made before and after it are stored as usual once the lock is let go.
    void takenBackChangeLeavesTheOthers() {
        const Layout work = makeLayout("Work");
        const Layout home = makeLayout("Home");
        prefs_->setBytes(prefkeys::layouts, encode({work, home}));
        // With a lock wait of zero, a held lock makes a write fail at once instead of waiting.
        prefs_->setLockWaitMs(0);
        AppState store(*prefs_, clock_);
        QVERIFY(settled(store));
        // Opens the lock file beside the preferences file and takes an exclusive flock on it,
        // holding the lock as another process would.
        const int holder = ::open(QFile::encodeName(prefsPath() + ".lock").constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);

        store.renameLayout(work.id, QStringLiteral("Office"));
        const LayoutsImport imported = store.importLayouts(encode({makeLayout("Imported")}));
        // The import cannot be stored while the lock is held, and its result says so.
        QVERIFY(imported.waitsForLock);
        // The import's change id is taken before the next rename, so takeBack names exactly that
        // change.
        const AppState::ChangeId import = store.lastChange();
        store.renameLayout(home.id, QStringLiteral("House"));
        QSignalSpy changed(&store, &AppState::layoutsChanged);
        LogCapture log;
        // Taking back the import removes only the imported layout. The renames before and after it
        // stay, and one change is signalled.
        store.takeBack(import, QStringLiteral("1 imported layouts"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(log.lines().contains(
            QStringLiteral("AppState: Took back 1 imported layouts - it could not be stored")));
        const auto names = [](const std::vector<Layout>& layouts) {
            QStringList all;
            for (const Layout& layout : layouts)
                all.append(layout.name);
            return all;
        };
        const QStringList expected{QStringLiteral("Office"), QStringLiteral("House")};
        QCOMPARE(names(store.layouts()), expected);

        ::close(holder);
        // Once the lock is let go, saving stores both renames and nothing imported.
        QVERIFY(store.saveLayouts());
        QCOMPARE(names(stored()), expected);
    }

    // A save that cannot reach the disk says so instead of logging that it saved.
    void unwritableFileIsReportedAsFailure() {
        // A plain file named blocker stands where the path needs a folder, so the preferences
        // folder cannot be created and the save fails.
        QFile blocker(dir_->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        Preferences prefs(dir_->filePath(QStringLiteral("blocker/tavorin/preferences.json")));
        AppState store(prefs, clock_);
        store.addLayout(makeLayout("Work"));
        LogCapture log;
        QVERIFY(!store.saveLayouts());
        QVERIFY(log.containsPrefix(QStringLiteral("AppState: Failed to save layouts - ")));
        QVERIFY(savedLines(log).isEmpty());
    }

    void exportGivesTheStoredDocument() {
        const std::vector<Layout> layouts{makeLayout("Work"), makeLayout("Home")};
        prefs_->setBytes(prefkeys::layouts, encode(layouts));
        AppState store(*prefs_, clock_);
        const auto exported = store.exportLayouts();
        QVERIFY(exported);
        QVERIFY(decodeLayouts(*exported).layouts == layouts);
    }

    // A frame that JSON cannot hold: the save fails with its log line and the stored value
    // stays; export gives nothing.
    void encodingFailureKeepsStoredValue() {
        const QByteArray before = encode({makeLayout("Work")});
        prefs_->setBytes(prefkeys::layouts, before);
        AppState store(*prefs_, clock_);
        Layout broken = store.layouts()[0];
        // A NaN coordinate cannot be written as JSON. updateLayout still takes it into the list,
        // but encoding then fails.
        broken.windows[0].frame.setX(std::nan(""));
        LogCapture log;
        store.updateLayout(broken);
        QVERIFY(!store.saveLayouts());
        QVERIFY(log.containsPrefix(QStringLiteral("AppState: Failed to save layouts - ")));
        QCOMPARE(prefs_->bytes(prefkeys::layouts), std::optional(before));
        // Export encodes the same list, so it gives nothing too.
        QVERIFY(!store.exportLayouts());
    }

    // A stored list that does not decode is never replaced by the empty list: neither the
    // start-up save nor a termination save touches it until the user changes the list, and a
    // copy of it is kept beside the preferences file, once.
    void unreadableStoredListIsKept_data() {
        QTest::addColumn<QByteArray>("value");
        // When true, the layouts key holds a string list, and the value column is the JSON that
        // the kept copy must contain.
        QTest::addColumn<bool>("asOtherKind"); // stored as a string list instead of bytes
        QTest::newRow("not json") << QByteArray("[{\"id\": ") << false;
        QTest::newRow("written by a newer version")
            << encode({makeLayout("Work")}).replace("\"windows\":", "\"panes\":") << false;
        // Binary bytes with embedded zeros; the length is passed, so the zeros stay part of the
        // value.
        QTest::newRow("not text") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << false;
        QTest::newRow("another kind of value") << QByteArray("[\"[]\"]") << true;
    }
    void unreadableStoredListIsKept() {
        QFETCH(QByteArray, value);
        QFETCH(bool, asOtherKind);
        if (asOtherKind)
            prefs_->setStringList(prefkeys::layouts, {QStringLiteral("[]")});
        else
            prefs_->setBytes(prefkeys::layouts, value);
        // The raw stored JSON is kept, so the test can show later that no save rewrote it.
        const auto before = prefs_->storedJson(prefkeys::layouts);
        LogCapture log;
        // Held through a pointer, so a second store can replace it to act as the next start.
        auto store = std::make_unique<AppState>(*prefs_, clock_);
        QVERIFY(store->layouts().empty());
        QVERIFY(!store->loadError().isEmpty());
        QVERIFY(log.contains(QStringLiteral("AppState: Failed to load layouts - ") +
                             store->loadError()));
        const QString copyPath = store->unreadableCopyPath();
        // The copy is kept beside the preferences file under the layouts-unreadable- prefix.
        QVERIFY(copyPath.startsWith(dir_->filePath(QStringLiteral("tavorin/layouts-unreadable-"))));
        QFile copy(copyPath);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), value);
        // Neither group nor others may read the copy.
        QCOMPARE(copy.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());

        QVERIFY(settled(*store));
        // Both the start-up save and this termination save leave the unreadable value in place and
        // log no save.
        QVERIFY(!store->saveLayouts()); // what termination does
        QVERIFY(savedLines(log).isEmpty());
        QCOMPARE(prefs_->storedJson(prefkeys::layouts), before);

        // The next start meets the same value and keeps no second copy.
        store = std::make_unique<AppState>(*prefs_, clock_);
        // The next start reports the same copy path, and the folder still holds just one copy.
        QCOMPARE(store->unreadableCopyPath(), copyPath);
        QCOMPARE(QDir(dir_->filePath(QStringLiteral("tavorin")))
                     .entryList({QStringLiteral("layouts-unreadable-*")})
                     .size(),
                 1);

        // Once the user changes the list, it is saved as usual.
        store->addLayout(makeLayout("Fresh"));
        QVERIFY(settled(*store));
        QCOMPARE(stored().size(), size_t(1));
        QCOMPARE(stored()[0].name, QStringLiteral("Fresh"));
    }
};

QTEST_GUILESS_MAIN(AppStateTest)
#include "AppStateTest.moc"
