// The interface's view models over a resident Tavorin on a simulated desktop: the layout list
// follows the store row by row, the card and sheet actions change the store as the menu
// promises, export and import report through alerts, and the popup lands at its icon.
#include "UiFixture.h"

#include "displays/DisplayProfileManager.h"
#include "engine/LayoutEngine.h"
#include "model/FieldRules.h"
#include "support/UuidText.h"
#include "triggers/KeyCombination.h"
#include "ui/DisplayState.h"
#include "ui/LayoutActions.h"
#include "ui/LayoutListModel.h"
#include "ui/MenuState.h"
#include "ui/PopupPlacement.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// The name shown in each row, top to bottom, for comparison with storeNames.
QStringList rowNames(const LayoutListModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row), LayoutListModel::NameRole).toString();
    return names;
}

// The store's layout names in its saved order.
QStringList storeNames(AppState& store) {
    QStringList names;
    for (const Layout& layout : store.layouts())
        names << layout.name;
    return names;
}

} // namespace

class UiModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QAbstractItemModelTester checks the model's consistency after every signal, and the spies
    // count each kind of change; each store change is expected to arrive as exactly one
    // fine-grained signal, never as a reset.
    void listFollowsTheStoreRowByRow() {
        UiFixture ui(threeLayouts());
        LayoutListModel& model = *ui.models->layouts();
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(rowNames(model), storeNames(ui.store()));

        const std::vector<Layout> layouts = ui.store().layouts();
        // Duplicating the first layout adds a fourth row, so the list holds four rows until the
        // removal below brings it back to three.
        ui.store().duplicateLayout(layouts[0]);
        QCOMPARE(inserted.count(), 1);
        // Renaming Meetings, the second layout, changes only row 1 in place.
        ui.store().renameLayout(layouts[1].id, QStringLiteral("Calls"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        ui.models->actions()->move(uuidText(layouts[0].id), uuidText(layouts[2].id));
        QCOMPARE(moved.count(), 1);
        ui.models->actions()->remove(uuidText(layouts[2].id));
        QCOMPARE(removed.count(), 1);

        QCOMPARE(rowNames(model), storeNames(ui.store()));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model.count(), 3);
    }

    // Coding's three windows belong to three different applications, so both counts are 3; the
    // expected names list and the apps list are both in alphabetical order, which puts Terminal at
    // index 2.
    void cardRowsDescribeTheLayout() {
        std::vector<Layout> layouts = threeLayouts();
        layouts[0].hotkey = QStringLiteral("⇧⌘1");
        layouts[0].hotkeyModifiers = modifierFlag::command | modifierFlag::shift;
        layouts[0].hotkeyKeyCode = 18;
        layouts[0].excludedAppBundleIds = QSet<QString>{QStringLiteral("org.example.Terminal")};
        UiFixture ui(layouts);
        // The profile names Coding as its default layout, so only the first row reports a profile
        // name and the second reports an empty one.
        ui.daemon->displays().createProfile(QStringLiteral("Desk"), layouts[0].id);
        const LayoutListModel& model = *ui.models->layouts();
        const QModelIndex first = model.index(0);
        QCOMPARE(first.data(LayoutListModel::WindowCountRole).toInt(), 3);
        QCOMPARE(first.data(LayoutListModel::AppCountRole).toInt(), 3);
        QCOMPARE(first.data(LayoutListModel::HotkeyRole).toString(),
                 QStringLiteral("Super+Shift+1"));
        QCOMPARE(first.data(LayoutListModel::AppNamesRole).toString(),
                 QStringLiteral("Browser, Editor, Terminal"));
        QCOMPARE(first.data(LayoutListModel::ProfileNameRole).toString(), QStringLiteral("Desk"));
        QVERIFY(first.data(LayoutListModel::MatchesDisplaysRole).toBool());
        QCOMPARE(model.index(1).data(LayoutListModel::ProfileNameRole).toString(), QString());

        const QVariantList apps = first.data(LayoutListModel::AppsRole).toList();
        QCOMPARE(apps.size(), 3);
        QCOMPARE(apps[2].toMap().value("name").toString(), QStringLiteral("Terminal"));
        QVERIFY(apps[2].toMap().value("excluded").toBool());
        QVERIFY(!apps[0].toMap().value("excluded").toBool());
    }

    // A stored file carries the combination's label beside its modifiers and key; the card and
    // the switcher show the combination the layout holds, whatever the label says.
    void hotkeyTextComesFromTheCombination_data() {
        // The sentinels let a row leave any part of the stored hotkey unset, so rows can test a
        // label without a combination and a combination without a label.
        QTest::addColumn<QString>("label");    // empty: none stored
        QTest::addColumn<qint64>("modifiers"); // -1: none stored
        QTest::addColumn<int>("keyCode");      // -1: none stored
        QTest::addColumn<QString>("shown");
        const qint64 controlShift = qint64(modifierFlag::control | modifierFlag::shift);
        QTest::newRow("label agrees")
            << "Control+Shift+H" << controlShift << 4 << "Control+Shift+H";
        QTest::newRow("label in an earlier version's symbols")
            << "⌃⇧H" << controlShift << 4 << "Control+Shift+H";
        QTest::newRow("label names another combination")
            << "⌃⇧H" << qint64(modifierFlag::shift) << 0 << "Shift+A";
        QTest::newRow("label is markup") << "<b>⌘L</b>" << controlShift << 4 << "Control+Shift+H";
        // With no modifiers, or with modifiers but no key, the card shows nothing whatever the
        // label says.
        QTest::newRow("label without a combination") << "⌃⇧H" << qint64(-1) << -1 << "";
        QTest::newRow("modifiers without a key") << "⌃⇧H" << controlShift << -1 << "";
        QTest::newRow("combination without a label")
            << "" << qint64(modifierFlag::control | modifierFlag::option) << 53
            << "Control+Alt+Esc";
    }
    // The shown text is compared against the data row's expectation, and then the stored label is
    // checked to be untouched by the display.
    void hotkeyTextComesFromTheCombination() {
        QFETCH(QString, label);
        QFETCH(qint64, modifiers);
        QFETCH(int, keyCode);
        QFETCH(QString, shown);
        std::vector<Layout> layouts = threeLayouts();
        if (!label.isEmpty())
            layouts[0].hotkey = label;
        if (modifiers >= 0)
            layouts[0].hotkeyModifiers = quint64(modifiers);
        if (keyCode >= 0)
            layouts[0].hotkeyKeyCode = quint16(keyCode);
        UiFixture ui(layouts);
        QCOMPARE(ui.models->layouts()->index(0).data(LayoutListModel::HotkeyRole).toString(),
                 shown);
        // The stored form stays as it was.
        QCOMPARE(ui.store().layouts()[0].hotkey, layouts[0].hotkey);
    }

    // The stored lists refuse to read a name longer than they may hold, so one stored from the
    // interface would lose every layout (or profile) at the next start.
    void namesAreStoredOnlyWhenTheListsCanReadThemBack_data() {
        // Each way a name reaches the store is tried twice: at exactly maxNameLength, which must
        // be stored, and at 100 KB, which must be refused.
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("stored");
        for (const char* way : {"rename a layout", "save a new layout", "create a profile",
                                "rename a profile", "rename the current profile"}) {
            QTest::addRow("%s, at the limit", way) << way << int(maxNameLength) << true;
            QTest::addRow("%s, 100 KB", way) << way << 100 * 1024 << false;
        }
    }
    void namesAreStoredOnlyWhenTheListsCanReadThemBack() {
        QFETCH(QString, way);
        QFETCH(int, length);
        QFETCH(bool, stored);
        // A name of the given length made of one repeated letter.
        const QString name(length, u'n');
        UiFixture ui(threeLayouts());
        DisplayProfileManager& profiles = ui.daemon->displays();
        const auto names = [&] {
            QStringList all;
            for (const Layout& layout : ui.store().layouts())
                all << layout.name;
            for (const DisplayProfile& profile : profiles.profiles())
                all << profile.name;
            return all;
        };
        // Both profile renames need an existing profile, made here with no default layout.
        if (way.startsWith(QStringLiteral("rename a profile")) ||
            way.startsWith(QStringLiteral("rename the current")))
            profiles.createProfile(QStringLiteral("Desk"), std::nullopt);

        if (way == QStringLiteral("rename a layout")) {
            ui.models->actions()->rename(uuidText(ui.store().layouts()[0].id), name);
        } else if (way == QStringLiteral("save a new layout")) {
            // A live window gives the capture something to save; without one saving fails, as
            // newLayoutSheetCapturesOnceOrShowsWhy shows.
            const qint32 pid = ui.desktop.addApplication(
                {0, QStringLiteral("org.example.Live"), QStringLiteral("Live")});
            ui.desktop.addWindow({0, pid, QStringLiteral("Live"), QRectF(10, 30, 500, 400)});
            ui.models->actions()->saveNewLayout(name, QStringLiteral("rectangle.3.group"));
            // Saving finishes asynchronously, so the store is polled only when the name is
            // expected to be stored.
            if (stored)
                QTRY_COMPARE(ui.store().layouts().size(), size_t(4));
            // In both outcomes, success or refusal, the capture must not be left running.
            QCOMPARE(ui.models->actions()->capturing(), false);
        } else if (way == QStringLiteral("create a profile")) {
            ui.models->displays()->createProfile(name, QString());
        } else if (way == QStringLiteral("rename a profile")) {
            ui.models->displays()->renameProfile(uuidText(profiles.profiles()[0].id), name);
        } else {
            ui.models->displays()->renameCurrentProfile(name);
        }
        // Searches layout and profile names together, so the same check covers all five ways.
        QCOMPARE(names().contains(name), stored);
    }

    // Row 1 is Meetings; the busy flag is set as soon as apply is called, before the run
    // completes.
    void applyShowsProgressThenAppliedForASecondAndAHalf() {
        UiFixture ui(threeLayouts());
        LayoutListModel& model = *ui.models->layouts();
        const QString id = model.index(1).data(LayoutListModel::IdRole).toString();
        ui.models->actions()->apply(id);
        QVERIFY(model.index(1).data(LayoutListModel::IsApplyingRole).toBool());
        ui.models->actions()->apply(id); // a second press while it runs does nothing
        QTRY_VERIFY(model.index(1).data(LayoutListModel::AppliedRole).toBool());
        QVERIFY(!model.index(1).data(LayoutListModel::IsApplyingRole).toBool());
        QVERIFY(model.index(1).data(LayoutListModel::IsActiveRole).toBool());
        QCOMPARE(ui.store().recentlyAppliedIds().value(0), QUuid(id));
        // The applied mark must clear on its own after appliedConfirmationMs; the extra second is
        // margin for the timer.
        QTRY_VERIFY_WITH_TIMEOUT(!model.index(1).data(LayoutListModel::AppliedRole).toBool(),
                                 LayoutActions::appliedConfirmationMs + 1000);
    }

    // The card of the last run offers to undo it until it is undone.
    void theLastRunCanBeUndoneFromThePopup() {
        // Meetings saved Video at (100, 100), so a live Video window at (300, 200) gives the run
        // something to move and the undo something to restore.
        UiFixture ui(threeLayouts());
        const qint32 video = ui.desktop.addApplication(
            {.bundleId = QStringLiteral("org.example.Video"), .name = QStringLiteral("Video")});
        const WindowId window = ui.desktop.addWindow({.pid = video,
                                                      .title = QStringLiteral("Video window"),
                                                      .frame = QRectF(300, 200, 640, 480)});
        LayoutActions& actions = *ui.models->actions();
        LayoutListModel& model = *ui.models->layouts();
        const QString id = model.index(1).data(LayoutListModel::IdRole).toString();
        // Before any run there is nothing to undo, and after the undo the id is cleared again.
        QCOMPARE(actions.undoLayoutId(), QString());
        QSignalSpy finished(&actions, &LayoutActions::applyFinished);
        actions.apply(id);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(actions.undoLayoutId(), id);
        QCOMPARE(*ui.desktop.windowPosition(window).value, QPointF(100, 100));
        QSignalSpy undone(&ui.daemon->engine(), &LayoutEngine::undoFinished);
        actions.undo();
        QTRY_COMPARE(undone.count(), 1);
        QCOMPARE(*ui.desktop.windowPosition(window).value, QPointF(300, 200));
        QCOMPARE(actions.undoLayoutId(), QString());
    }

    // A run the command line asks the running Tavorin for shows on the card as a press of its
    // button does, and the asker gets what the run did.
    void applyAskedElsewhereShowsOnTheCard() {
        UiFixture ui(threeLayouts());
        LayoutListModel& model = *ui.models->layouts();
        const Layout layout = ui.store().layouts()[1];
        QSignalSpy finished(ui.models->actions(), &LayoutActions::applyFinished);
        QCoro::Task<ApplySummary> run = ui.models->actions()->applyAskedElsewhere(layout);
        QVERIFY(model.index(1).data(LayoutListModel::IsApplyingRole).toBool());
        const ApplySummary summary = QCoro::waitFor(std::move(run));
        // Both saved windows are accounted for.
        QCOMPARE(summary.placed + summary.alreadyCorrect + summary.notFound + summary.notPlaced +
                     summary.leftToTiling,
                 2);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!model.index(1).data(LayoutListModel::IsApplyingRole).toBool());
        QVERIFY(model.index(1).data(LayoutListModel::AppliedRole).toBool());
        QCOMPARE(ui.store().recentlyAppliedIds().value(0), layout.id);
    }

    // Updating re-captures the windows from the live desktop, which holds only the Live window,
    // while keeping the layout's name, hotkey and creation time.
    void updateKeepsIdentityAndDropsExclusions() {
        std::vector<Layout> layouts = threeLayouts();
        layouts[0].hotkey = QStringLiteral("⌘1");
        layouts[0].excludedAppBundleIds = QSet<QString>{QStringLiteral("org.example.Editor")};
        layouts[0].excludedWindowIds = QSet<QUuid>{layouts[0].windows[1].id};
        UiFixture ui(layouts);
        const qint32 pid = ui.desktop.addApplication(
            {0, QStringLiteral("org.example.Live"), QStringLiteral("Live")});
        ui.desktop.addWindow({0, pid, QStringLiteral("Live"), QRectF(10, 30, 500, 400)});
        ui.models->actions()->update(uuidText(layouts[0].id));
        const Layout updated = *ui.store().layoutWithId(layouts[0].id);
        QCOMPARE(updated.name, layouts[0].name);
        QCOMPARE(updated.hotkey, layouts[0].hotkey);
        QCOMPARE(updated.createdAt, layouts[0].createdAt);
        QCOMPARE(updated.windows.size(), size_t(1));
        QCOMPARE(updated.windows[0].appName, QStringLiteral("Live"));
        // Both exclusion sets are dropped rather than emptied, since they named applications and
        // windows the new capture may not hold.
        QVERIFY(!updated.excludedAppBundleIds.has_value());
        QVERIFY(!updated.excludedWindowIds.has_value());
    }

    // An application with several windows lists each, to be left out on its own; a layout
    // whose every window is left out says so.
    void windowsOfOneApplicationAreExcludedOneByOne() {
        std::vector<Layout> layouts = threeLayouts();
        Layout& coding = layouts[0];
        WindowInfo second = savedWindow(QStringLiteral("Editor"), QRectF(0, 0, 400, 300), 3);
        second.windowTitle.reset(); // untitled: named by its place
        coding.windows.push_back(second);
        UiFixture ui(layouts);
        LayoutListModel& model = *ui.models->layouts();
        const auto editorRow = [&] {
            for (const QVariant& app : model.index(0).data(LayoutListModel::AppsRole).toList()) {
                if (app.toMap().value("name").toString() == QStringLiteral("Editor"))
                    return app.toMap();
            }
            return QVariantMap();
        };
        QCOMPARE(editorRow().value("count").toInt(), 2);
        QVariantList windows = editorRow().value("windows").toList();
        QCOMPARE(windows.size(), 2);
        QCOMPARE(windows[0].toMap().value("title").toString(), QStringLiteral("Editor window"));
        QCOMPARE(windows[1].toMap().value("title").toString(), QStringLiteral("Window 2"));
        // One window per application: no list of windows under it.
        QVERIFY(model.index(1)
                    .data(LayoutListModel::AppsRole)
                    .toList()[0]
                    .toMap()
                    .value("windows")
                    .toList()
                    .isEmpty());

        // Excluding one window adds only that window's id to the set; the Editor application as a
        // whole stays included, and so does the layout.
        ui.models->actions()->toggleExcludedWindow(uuidText(coding.id),
                                                   windows[1].toMap().value("windowId").toString());
        QCOMPARE(ui.store().layouts()[0].excludedWindowIds, std::optional(QSet<QUuid>{second.id}));
        windows = editorRow().value("windows").toList();
        QVERIFY(windows[1].toMap().value("excluded").toBool());
        QVERIFY(!windows[0].toMap().value("excluded").toBool());
        QVERIFY(!editorRow().value("excluded").toBool());
        QVERIFY(!model.index(0).data(LayoutListModel::AllExcludedRole).toBool());

        // All three of Coding's applications must be excluded before the layout reports every
        // window left out; after two it does not.
        ui.models->actions()->toggleExcluded(uuidText(coding.id),
                                             QStringLiteral("org.example.Editor"));
        ui.models->actions()->toggleExcluded(uuidText(coding.id),
                                             QStringLiteral("org.example.Terminal"));
        QVERIFY(!model.index(0).data(LayoutListModel::AllExcludedRole).toBool());
        ui.models->actions()->toggleExcluded(uuidText(coding.id),
                                             QStringLiteral("org.example.Browser"));
        QVERIFY(model.index(0).data(LayoutListModel::AllExcludedRole).toBool());
        // Exclusions are per layout, so Meetings is unaffected.
        QVERIFY(!model.index(1).data(LayoutListModel::AllExcludedRole).toBool());
    }

    // With no live window to capture, the update must leave the whole layout equal to what it was,
    // timestamps included.
    void updateWithNothingToCaptureChangesNothing() {
        UiFixture ui(threeLayouts());
        const Layout before = ui.store().layouts()[0];
        ui.models->actions()->update(uuidText(before.id));
        QCOMPARE(ui.store().layouts()[0], before);
    }

    // Toggling the same application twice leaves no set at all, not an empty one, and the round
    // trip does not change updatedAt.
    void excludingTwiceLeavesNoSetAndKeepsTheTimestamp() {
        UiFixture ui(threeLayouts());
        const Layout before = ui.store().layouts()[0];
        const QString id = uuidText(before.id);
        const QString editor = QStringLiteral("org.example.Editor");
        ui.models->actions()->toggleExcluded(id, editor);
        QCOMPARE(ui.store().layouts()[0].excludedAppBundleIds,
                 std::optional(QSet<QString>{editor}));
        ui.models->actions()->toggleExcluded(id, editor);
        QVERIFY(!ui.store().layouts()[0].excludedAppBundleIds.has_value());
        QCOMPARE(ui.store().layouts()[0].updatedAt, before.updatedAt);
    }

    // The dragged layout takes the target's place: moving Coding onto Reading puts Coding last,
    // moving Reading onto Coding puts Reading first, and a drop onto itself changes nothing.
    void dragging_data() {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("target");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("first onto third") << 0 << 2 << QStringList{"Meetings", "Reading", "Coding"};
        QTest::newRow("third onto first") << 2 << 0 << QStringList{"Reading", "Coding", "Meetings"};
        QTest::newRow("onto itself") << 1 << 1 << QStringList{"Coding", "Meetings", "Reading"};
    }
    void dragging() {
        QFETCH(int, dragged);
        QFETCH(int, target);
        QFETCH(QStringList, order);
        UiFixture ui(threeLayouts());
        const auto id = [&](int row) { return uuidText(ui.store().layouts()[size_t(row)].id); };
        ui.models->actions()->move(id(dragged), id(target));
        QCOMPARE(storeNames(ui.store()), order);
    }

    // Empty text is ignored, and any other text is stored as typed, with its spaces untrimmed.
    void renameStoresTextAsTypedAndIgnoresEmptyText() {
        UiFixture ui(threeLayouts());
        const QString id = uuidText(ui.store().layouts()[0].id);
        ui.models->actions()->rename(id, QString());
        QCOMPARE(ui.store().layouts()[0].name, QStringLiteral("Coding"));
        ui.models->actions()->rename(id, QStringLiteral("  Deep work "));
        QCOMPARE(ui.store().layouts()[0].name, QStringLiteral("  Deep work "));
    }

    // The fixture starts with no layouts and an empty desktop. Capturing is flagged as soon as
    // saving starts; with nothing to capture it then stops with the engine's reason and emits no
    // save.
    void newLayoutSheetCapturesOnceOrShowsWhy() {
        UiFixture ui;
        LayoutActions& actions = *ui.models->actions();
        QSignalSpy saved(&actions, &LayoutActions::newLayoutSaved);
        // No window to capture: the engine's reason, and the sheet stays open.
        actions.saveNewLayout(QStringLiteral("Empty"), QStringLiteral("at"));
        QVERIFY(actions.capturing());
        QTRY_VERIFY(!actions.capturing());
        QVERIFY(!actions.captureError().isEmpty());
        QCOMPARE(saved.count(), 0);

        const qint32 pid = ui.desktop.addApplication(
            {0, QStringLiteral("org.example.Live"), QStringLiteral("Live")});
        ui.desktop.addWindow({0, pid, QStringLiteral("Live"), QRectF(10, 30, 500, 400)});
        actions.saveNewLayout(QStringLiteral("Desk"), QStringLiteral("at"));
        // A second press while the first capture is running is ignored, so exactly one layout
        // named Desk is saved.
        actions.saveNewLayout(QStringLiteral("Desk"), QStringLiteral("at")); // pressed twice
        QTRY_COMPARE(saved.count(), 1);
        QVERIFY(actions.captureError().isEmpty());
        QCOMPARE(storeNames(ui.store()), QStringList{"Desk"});
        QCOMPARE(ui.store().layouts()[0].icon, QStringLiteral("at"));
    }

    // Saving the display setup for a layout makes a profile named "Laptop Only" with that layout
    // as its default.
    void profileDefaultsToggleAndTheSetupEntryMakesOne() {
        UiFixture ui(threeLayouts());
        DisplayState& displays = *ui.models->displays();
        const QString layout = uuidText(ui.store().layouts()[0].id);
        QCOMPARE(displays.profiles().size(), 0);
        displays.saveDisplaySetupFor(layout);
        QCOMPARE(displays.profiles().size(), 1);
        const QVariantMap profile = displays.profiles()[0].toMap();
        QCOMPARE(profile.value("defaultLayoutId").toString(), layout);
        QCOMPARE(profile.value("name").toString(), QStringLiteral("Laptop Only"));
        // Toggling the current default clears it, and toggling again restores it.
        displays.toggleDefaultLayout(profile.value("id").toString(), layout);
        QCOMPARE(displays.profiles()[0].toMap().value("defaultLayoutId").toString(), QString());
        displays.toggleDefaultLayout(profile.value("id").toString(), layout);
        QCOMPARE(displays.profiles()[0].toMap().value("defaultLayoutId").toString(), layout);
        // An empty name is ignored, while spaces in a name are kept as typed.
        displays.renameCurrentProfile(QString());
        QCOMPARE(displays.currentProfileName(), QStringLiteral("Laptop Only"));
        displays.renameCurrentProfile(QStringLiteral(" Travel "));
        QCOMPARE(displays.currentProfileName(), QStringLiteral(" Travel "));
    }

    // Export and import say what they did in the popup's message sheet, never in an alert
    // window of their own.
    void exportAndImportReportInThePopup() {
        UiFixture ui(threeLayouts());
        MenuState& menu = *ui.models->menu();
        // With nextPath empty the dialog counts as cancelled, so no message is shown.
        menu.exportLayouts(); // cancelled: nothing at all
        QCOMPARE(menu.messageTitle(), QString());

        ui.nextPath = ui.dir.filePath(QStringLiteral("broken.json"));
        QFile broken(ui.nextPath);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The document parses as JSON but holds an id that is a number, so the store rejects it
        // and keeps its three layouts.
        broken.write("[{\"id\": 3}]");
        broken.close();
        menu.importLayouts();
        QCOMPARE(menu.messageTitle(), QStringLiteral("Import Failed"));
        QVERIFY2(menu.messageText().startsWith(QStringLiteral("Failed to import: ")),
                 qPrintable(menu.messageText()));
        QCOMPARE(ui.store().layouts().size(), size_t(3));
        menu.dismissMessage();
        QCOMPARE(menu.messageTitle(), QString());

        const QString exported = ui.dir.filePath(QStringLiteral("Layouts.json"));
        ui.nextPath = exported;
        // The message title counts the store's layouts, and the text is the chosen path.
        menu.exportLayouts();
        QCOMPARE(menu.messageTitle(), QStringLiteral("Exported 3 layouts"));
        QCOMPARE(menu.messageText(), exported);

        // The fixture's export writes nothing, so the store's own export is written to the path
        // before importing it back.
        QFile document(exported);
        QVERIFY(document.open(QIODevice::WriteOnly));
        document.write(ui.store().exportLayouts().value_or(QByteArray()));
        document.close();
        menu.importLayouts();
        QCOMPARE(menu.messageTitle(), QStringLiteral("Imported 3 layouts"));
        QCOMPARE(menu.messageText(), QString());
        // Every report went to the message sheet; none reached the alert dialog.
        QCOMPARE(ui.alerts.size(), 0);
    }

    void popupSitsAtItsIcon_data() {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("position");
        // The popup (350 by 340) is centred under its icon and clamped to the screen: 1512 - 175 =
        // 1337 with its top at the icon's bottom, 24; near the right edge 1908 - 175 would
        // overflow, so x becomes 1920 - 350 = 1570; at the left edge x is held at 0.
        QTest::newRow("icon in a top panel") << QRect(1500, 0, 24, 24) << QPoint(1337, 24);
        // Near the bottom the popup sits above the icon instead: 1056 - 340 = 716; for the low
        // pointer, y = 1000 - 340 = 660 and x = 800 - 175 = 625.
        QTest::newRow("icon in a bottom panel") << QRect(1500, 1056, 24, 24) << QPoint(1337, 716);
        QTest::newRow("icon in the top-right corner") << QRect(1896, 0, 24, 24) << QPoint(1570, 24);
        QTest::newRow("pointer at the left edge") << QRect(3, 500, 1, 1) << QPoint(0, 501);
        QTest::newRow("pointer low on the screen") << QRect(800, 1000, 1, 1) << QPoint(625, 660);
    }
    void popupSitsAtItsIcon() {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, position);
        // A 24-pixel panel at the top leaves the work area below it.
        const QRect screen(0, 0, 1920, 1080);
        const QRect workArea(0, 24, 1920, 1032);
        const QPoint placed =
            popupPosition(anchor, QSize(350, 340), screen,
                          anchor.top() > 540 ? QRect(0, 0, 1920, 1056) : workArea);
        QCOMPARE(placed, position);
    }
};

QTEST_MAIN(UiModelsTest)
#include "UiModelsTest.moc"
