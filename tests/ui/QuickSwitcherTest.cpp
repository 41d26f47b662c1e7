// The quick switcher as a person meets it: the panel the combination summons, typed into,
// moved through with the arrow keys, pressed through the accessibility tree, and closed each
// way it can close. Pictures of the empty, filtered and unmatched panel.
#include "AccessibleTree.h"
#include "PictureLook.h"
#include "UiFixture.h"

#include "engine/PermissionsManager.h"
#include "store/AppState.h"
#include "support/UuidText.h"
#include "ui/LayoutActions.h"
#include "ui/LayoutListModel.h"
#include "ui/QuickSwitcherFilter.h"
#include "ui/QuickSwitcherManager.h"
#include "ui/QuickSwitcherViewState.h"

#include <QAbstractItemModelTester>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Reads the NameRole of column 0 for each row in the filter's current order, so a comparison
// checks both which layouts pass and the order they are shown in.
QStringList rowNames(QuickSwitcherFilter& rows) {
    QStringList names;
    for (int row = 0; row < rows.rowCount(); ++row)
        names << rows.index(row, 0).data(LayoutListModel::NameRole).toString();
    return names;
}

// A switcher over a fixture, shown and drawn once.
struct ShownSwitcher {
    // Built over the fixture's models, so the panel shows whatever the fixture's store holds.
    QuickSwitcherManager manager;
    // Shows the panel and waits for it to draw once before any test step, because the picture
    // grabs and the accessibility lookups need a drawn frame.
    explicit ShownSwitcher(UiFixture& ui) : manager(*ui.models) { showAndDraw(); }
    // Returns after the first swapped frame or after 5000 ms, whichever comes first. The spy is
    // made after show() because panel() has no window to watch until then.
    void showAndDraw() {
        manager.show();
        QSignalSpy drawn(manager.panel(), &QQuickWindow::frameSwapped);
        drawn.wait(5000);
    }
    // Dereferences the manager's pointers, so call these only while the panel is shown: once the
    // panel closes, panel() is null, as the closing tests check.
    QQuickView& panel() { return *manager.panel(); }
    QuickSwitcherViewState& state() { return *manager.viewState(); }
    // Sends each character as one key click through toLatin1, so only Latin-1 text can be typed
    // this way.
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(manager.panel(), c.toLatin1());
    }
    // For keys that are not text, such as the arrows, Return and Escape.
    void key(Qt::Key key) { QTest::keyClick(manager.panel(), key); }
};

} // namespace

class QuickSwitcherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the look the pictures are drawn in, so the grabs compare the same on every desktop.
    void initTestCase() { QVERIFY(pinPictureLook()); }

    // The rows come from threeLayouts(): Coding, Meetings and Reading, in that store order. A
    // search matches a part of a name or of an application name, in any case. So "brow" keeps the
    // two layouts that hold a browser-named application, and "r, t" matches nothing, because
    // application names are not joined into one searchable string.
    void searchMatchesNamesAndApplications_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty: every layout in store order")
            << "" << QStringList{"Coding", "Meetings", "Reading"};
        QTest::newRow("part of a name, other case") << "COD" << QStringList{"Coding"};
        QTest::newRow("end of a name") << "ings" << QStringList{"Meetings"};
        QTest::newRow("an application in two layouts")
            << "brow" << QStringList{"Coding", "Reading"};
        QTest::newRow("an application, other case") << "MAIL" << QStringList{"Reading"};
        QTest::newRow("spaces are searched for, not ignored") << " " << QStringList{};
        QTest::newRow("nothing matches") << "xyz" << QStringList{};
        QTest::newRow("not across two application names") << "r, t" << QStringList{};
    }
    void searchMatchesNamesAndApplications() {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        UiFixture ui(threeLayouts());
        QuickSwitcherFilter rows(*ui.models->layouts());
        // The tester checks the model's invariants each time the filter inserts or removes rows.
        QAbstractItemModelTester tester(&rows);
        rows.setSearchText(search);
        QCOMPARE(rowNames(rows), expected);
    }

    // No name holds "work" at first. Renaming Meetings to "Teamwork" must bring it in, and
    // removing it must take it out again.
    void filterFollowsTheStore() {
        UiFixture ui(threeLayouts());
        QuickSwitcherFilter rows(*ui.models->layouts());
        QAbstractItemModelTester tester(&rows);
        rows.setSearchText(QStringLiteral("work"));
        QCOMPARE(rows.count(), 0);
        // Index 1 is Meetings in store order.
        const QUuid meetings = ui.store().layouts()[1].id;
        ui.store().renameLayout(meetings, QStringLiteral("Teamwork"));
        // QTRY_COMPARE runs the event loop while it polls, so the filter's update may arrive after
        // the store call returns.
        QTRY_COMPARE(rowNames(rows), QStringList{"Teamwork"});
        ui.store().removeLayout(*ui.store().layoutWithId(meetings));
        QTRY_COMPARE(rows.count(), 0);
    }

    // The locale is set before the filter is built and the search is set, and it is put back to C
    // before the comparison, so a failing QCOMPARE cannot return with Turkish still the default
    // for the tests that follow.
    void lettersOfTheUsersLanguage() {
        // In Turkish, the capital of i is İ and the capital of ı is I.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        std::vector<Layout> layouts = threeLayouts();
        layouts[0].name = QStringLiteral("İzmir ofisi");
        UiFixture ui(layouts);
        QuickSwitcherFilter rows(*ui.models->layouts());
        rows.setSearchText(QStringLiteral("izmir"));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(rowNames(rows), QStringList{"İzmir ofisi"});
    }

    void typingFiltersAndHighlightsTheFirstMatch() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        // A hotkey on one row and the last applied layout on another, for the picture.
        ui.store().setHotkey(ui.store().layouts()[0].id, QStringLiteral("\u2318\u21E71"),
                             quint64(0x100000 | 0x20000), quint16(18));
        // Row 1 is marked as the last applied layout, which the "Active" label below reports.
        ui.store().setLastAppliedLayoutId(ui.store().layouts()[1].id);
        ShownSwitcher switcher(ui);
        QVERIFY(
            findAccessible(switcher.panel(), QAccessible::StaticText, QStringLiteral("Active")));
        // The footer names the combination as every combination is written.
        QVERIFY2(findAccessible(switcher.panel(), QAccessible::StaticText,
                                QStringLiteral("Super+Shift+L to toggle")),
                 qPrintable(describeTree(switcher.panel())));
        QVERIFY(switcher.manager.isVisible());
        QCOMPARE(switcher.panel().title(), QStringLiteral("Quick Switcher"));
        QCOMPARE(switcher.panel().size(), QuickSwitcherManager::panelSize);
        // A fresh panel highlights its first row.
        QCOMPARE(switcher.state().highlightedRow(), 0);
        compareGrabLightAndDark(switcher.panel(), QStringLiteral("switcher-layouts"));

        // "brow" leaves Coding and Reading, and the highlight goes back to row 0.
        switcher.type(QStringLiteral("brow"));
        QCOMPARE(switcher.state().searchText(), QStringLiteral("brow"));
        QCOMPARE(rowNames(*switcher.state().rows()), (QStringList{"Coding", "Reading"}));
        QCOMPARE(switcher.state().highlightedRow(), 0);
        switcher.key(Qt::Key_Down);
        QCOMPARE(switcher.state().highlightedRow(), 1);
        switcher.key(Qt::Key_Down);
        // A second Down on the last row keeps the highlight at 1, and two Ups below end at 0, so
        // the highlight stops at both ends.
        QCOMPARE(switcher.state().highlightedRow(), 1);
        compareGrab(switcher.panel(), QStringLiteral("switcher-filtered"));
        switcher.key(Qt::Key_Up);
        switcher.key(Qt::Key_Up);
        QCOMPARE(switcher.state().highlightedRow(), 0);

        // This is added to the search, making "browzz". No row matches, so nothing is highlighted
        // (-1).
        switcher.type(QStringLiteral("zz"));
        QCOMPARE(switcher.state().highlightedRow(), -1);
        QTRY_VERIFY(findAccessible(switcher.panel(), QAccessible::StaticText,
                                   QStringLiteral("No matching layouts")));
        compareGrab(switcher.panel(), QStringLiteral("switcher-no-match"));
        // Return with nothing highlighted does nothing.
        switcher.key(Qt::Key_Return);
        QVERIFY(!switcher.state().isApplying());
    }

    // A fixture with no layouts.
    void emptyStoreSaysSo() {
        UiFixture ui;
        ShownSwitcher switcher(ui);
        QVERIFY(findAccessible(switcher.panel(), QAccessible::StaticText,
                               QStringLiteral("No saved layouts")));
        compareGrab(switcher.panel(), QStringLiteral("switcher-empty"));
    }

    void returnAppliesTheHighlightedLayoutThenThePanelCloses() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownSwitcher switcher(ui);
        QSignalSpy hidden(&switcher.manager, &QuickSwitcherManager::isVisibleChanged);
        switcher.type(QStringLiteral("r"));
        switcher.key(Qt::Key_Down);
        // After "r" and one Down, the highlighted row is Reading, store index 2.
        QCOMPARE(rowNames(*switcher.state().rows())[1], QStringLiteral("Reading"));
        switcher.key(Qt::Key_Return);
        QVERIFY(switcher.state().isApplying());
        // While a layout is being applied, the rows are disabled.
        QVERIFY(!switcher.state().rowsEnabled());
        const QString reading = uuidText(ui.store().layouts()[2].id);
        QTRY_COMPARE(switcher.state().appliedLayoutId(), reading);
        // The panel stays up after the apply reports its layout, and it hides only afterwards.
        // Once hidden, the manager holds no panel, and the store records Reading as last applied.
        QVERIFY(switcher.manager.isVisible());
        QVERIFY(hidden.wait(5000));
        QVERIFY(!switcher.manager.isVisible());
        QVERIFY(!switcher.manager.panel());
        QCOMPARE(ui.store().lastAppliedLayoutId(), std::optional<QUuid>(QUuid(reading)));
    }

    void pressingARowAppliesItAndIgnoresASecondPress() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownSwitcher switcher(ui);
        QSignalSpy runs(ui.models->actions(), &LayoutActions::applyFinished);
        QVERIFY2(pressButton(switcher.panel(), QStringLiteral("Meetings")),
                 qPrintable(describeTree(switcher.panel())));
        QVERIFY(switcher.state().isApplying());
        // The second press either finds no enabled row to press, or it lands before the first
        // apply has finished. Either way, only Meetings is applied, and applyFinished is emitted
        // just once.
        QVERIFY(!pressButton(switcher.panel(), QStringLiteral("Coding")) ||
                switcher.state().appliedLayoutId().isEmpty());
        QTRY_VERIFY(!switcher.state().appliedLayoutId().isEmpty());
        QCOMPARE(switcher.state().appliedLayoutId(), uuidText(ui.store().layouts()[1].id));
        QCOMPARE(runs.size(), 1);
        QTRY_VERIFY(!switcher.manager.isVisible());
    }

    // The second argument leaves accessibility permission denied, so the rows stay disabled, a
    // press and Return start nothing, and the panel stays open.
    void withoutPermissionRowsDoNothing() {
        UiFixture ui(threeLayouts(), false);
        QTRY_COMPARE(ui.daemon->permissions().accessibilityStatus(), PermissionStatus::denied);
        ShownSwitcher switcher(ui);
        QVERIFY(!switcher.state().rowsEnabled());
        pressButton(switcher.panel(), QStringLiteral("Meetings"));
        switcher.key(Qt::Key_Return);
        QVERIFY(!switcher.state().isApplying());
        QVERIFY(switcher.manager.isVisible());
    }

    void escapeToggleAndTheWindowManagersCloseLeaveNoPanel() {
        UiFixture ui(threeLayouts());
        ShownSwitcher switcher(ui);
        switcher.type(QStringLiteral("cod"));
        switcher.key(Qt::Key_Escape);
        QVERIFY(!switcher.manager.isVisible());
        // Escape hides the panel and drops it, so the search "cod" does not carry over to the next
        // panel.
        QVERIFY(!switcher.manager.panel());

        // The combination shows a new panel with an empty search, then hides it.
        switcher.manager.toggle();
        QVERIFY(switcher.manager.isVisible());
        QVERIFY(switcher.manager.viewState()->searchText().isEmpty());
        QTRY_VERIFY(switcher.manager.panel()->isExposed());
        switcher.manager.toggle();
        QVERIFY(!switcher.manager.isVisible());

        // Closed by the window manager: no panel, and the next toggle makes a new one.
        switcher.showAndDraw();
        // A QPointer, because the closed panel is deleted later. isNull() turning true shows that
        // the old window is freed and not reused.
        QPointer<QQuickView> first = switcher.manager.panel();
        first->close();
        QVERIFY(!switcher.manager.isVisible());
        QVERIFY(!switcher.manager.panel());
        switcher.manager.toggle();
        QVERIFY(switcher.manager.isVisible());
        QVERIFY(switcher.manager.panel() != first.data());
        QTRY_VERIFY(first.isNull());
    }

    // x is the middle of the screen less 170. On the second monitor that is 1512 + 2560/2 - 170 =
    // 2622, and y is 1440/2 - 470 = 250. On the laptop, y is 25 + 957/5 = 216, a fifth of the way
    // down the area below the top bar. On the 800x480 screen, y is 480 - 420 = 60.
    void panelSitsAboveTheMiddleOfItsScreen_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("laptop panel: a fifth down, below its top bar")
            << QRect(0, 0, 1512, 982) << QRect(0, 25, 1512, 957) << QPoint(756 - 170, 25 + 957 / 5);
        QTest::newRow("second monitor to the right")
            << QRect(1512, 0, 2560, 1440) << QRect(1512, 0, 2560, 1440)
            << QPoint(1512 + 1280 - 170, 720 - 470);
        QTest::newRow("short screen: a fifth down, below its top panel")
            << QRect(0, 0, 1024, 768) << QRect(0, 30, 1024, 738) << QPoint(512 - 170, 30 + 738 / 5);
        QTest::newRow("1366x768 without panels: clear of the top edge")
            << QRect(0, 0, 1366, 768) << QRect(0, 0, 1366, 768) << QPoint(683 - 170, 768 / 5);
        QTest::newRow("very short screen: kept whole")
            << QRect(0, 0, 800, 480) << QRect(0, 0, 800, 480) << QPoint(400 - 170, 480 - 420);
        QTest::newRow("monitor above another")
            << QRect(0, -1080, 1920, 1080) << QRect(0, -1080, 1920, 1080)
            << QPoint(960 - 170, -1080 + 540 - 470);
    }
    // Calls the position function directly, so no window or screen is needed for these cases.
    void panelSitsAboveTheMiddleOfItsScreen() {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QPoint, expected);
        QCOMPARE(quickSwitcherPosition(screen, available), expected);
    }
};

// Builds the test runner's main() for this class.
QTEST_MAIN(QuickSwitcherTest)
#include "QuickSwitcherTest.moc"
