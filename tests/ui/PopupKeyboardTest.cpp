// The popup from the keyboard alone: real key events through the window, checked through the
// accessibility tree and the store. Escape closes the innermost open thing first, Tab keeps
// the focused control in view, Alt+Up and Alt+Down reorder the cards, and the save sheet saves
// on Return with its icon grid as one Tab stop. Focused and dragged cards have reference
// pictures.
#include "AccessibleTree.h"
#include "PictureLook.h"
#include "ScreenshotCompare.h"
#include "UiFixture.h"

#include "ui/PopupWindow.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// The popup shown and holding the keyboard, as after a click on the tray icon.
struct ActivePopup : ShownPopup {
    // Activation is asked for only after the first frame has been drawn. QTest key clicks are sent
    // to this window, and its controls react only while it holds the keyboard, so every test built
    // on this waits until the window is active.
    explicit ActivePopup(UiFixture& ui) : ShownPopup(ui) {
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};

// Asks the accessibility layer about whichever item has active focus. The result is null when
// nothing in the window has focus, so callers check it before reading any text from it.
QAccessibleInterface* focusedAccessible(QQuickWindow& window) {
    QQuickItem* item = window.activeFocusItem();
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

// Gives the name a screen reader would read for the focused control, or an empty string when there
// is none. The tests compare focus by these names rather than by item pointers.
QString focusedName(QQuickWindow& window) {
    QAccessibleInterface* focused = focusedAccessible(window);
    return focused ? focused->text(QAccessible::Name) : QString();
}

// Tabs until the control named `name` holds the focus; false when a round found none.
bool tabTo(QQuickWindow& window, const QString& name) {
    // At most 60 presses, so a focus chain that never reaches `name` ends with false instead of
    // looping forever. The check comes before each press, so a control that is already focused
    // returns true without any key being sent.
    for (int press = 0; press < 60; ++press) {
        if (focusedName(window) == name)
            return true;
        QTest::keyClick(&window, Qt::Key_Tab);
    }
    return false;
}

// Each character is sent as its own click through toLatin1. A character outside Latin-1 becomes 0
// and does not arrive as typed, so callers pass plain ASCII.
void type(QWindow& window, const QString& text) {
    for (const QChar letter : text)
        QTest::keyClick(&window, letter.toLatin1());
}

// Returns the names in the order the store holds them. The reorder tests check this order and,
// separately, the order in which the cards are drawn.
QStringList layoutNames(UiFixture& ui) {
    QStringList names;
    for (const Layout& layout : ui.store().layouts())
        names << layout.name;
    return names;
}

// Six layouts: enough cards for the list to scroll.
std::vector<Layout> sixLayouts() {
    // The three originals come first. The copies follow with fresh ids, so the store sees six
    // distinct layouts, and with names ending in " 2", so each card can still be found by name.
    // For example, "Meetings" becomes "Meetings 2".
    std::vector<Layout> layouts = threeLayouts();
    for (Layout layout : threeLayouts()) {
        layout.id = QUuid::createUuid();
        layout.name += QStringLiteral(" 2");
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

// A live window for the new layout sheet to capture.
void addLiveWindow(UiFixture& ui) {
    // The application is registered first, because the window entry below refers to it by the pid
    // returned here.
    const qint32 pid =
        ui.desktop.addApplication({0, QStringLiteral("org.example.Live"), QStringLiteral("Live")});
    ui.desktop.addWindow({0, pid, QStringLiteral("Live"), QRectF(10, 30, 500, 400)});
}

} // namespace

class PopupKeyboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Must run before any fixture makes a window, since the graphics API is set before the first
    // window exists. A failure here skips every test, rather than letting them produce pictures
    // that differ.
    void initTestCase() { QVERIFY(pinPictureLook()); }

    void escapeClosesTheInnermostFirst() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ActivePopup popup(ui);
        QQuickWindow& window = popup.window;
        // The recorder button's name changes from "Record…" to "Recording…", so it is matched by
        // prefix and not by exact name.
        const auto startsWith = [&](QAccessible::Role role, const QString& prefix) {
            for (QAccessibleInterface* node : accessibleOfRole(window, role))
                if (node->text(QAccessible::Name).startsWith(prefix))
                    return node;
            // The cast gives both returns the same pointer type, so the lambda's return type can
            // be deduced.
            return static_cast<QAccessibleInterface*>(nullptr);
        };
        // Each layer counts as open while a control that only it has exists. The names are joined
        // innermost first, which gives one string per state and an empty string once the popup is
        // hidden.
        const auto openThings = [&] {
            QStringList open;
            if (findAccessible(window, QAccessible::Button, QStringLiteral("Save Layout")))
                open << QStringLiteral("sheet");
            if (findAccessible(window, QAccessible::EditableText, QStringLiteral("Name")))
                open << QStringLiteral("rename");
            if (startsWith(QAccessible::Button, QStringLiteral("Record")))
                open << QStringLiteral("recorder");
            if (findAccessible(window, QAccessible::Button, QStringLiteral("Done")))
                open << QStringLiteral("picker");
            if (window.isVisible())
                open << QStringLiteral("popup");
            return open.join(u' ');
        };

        // Opened from the outside in: the picker, the recorder (recording), a half-typed
        // rename, then the sheet over everything.
        QVERIFY(pressButton(window, QStringLiteral("Expand Coding")));
        // The picker's button appears only after the card has expanded, so the press is retried
        // until it succeeds.
        QVERIFY(QTest::qWaitFor(
            [&] { return pressButton(window, QStringLiteral("Display Profile")); }));
        QVERIFY(pressButton(window, QStringLiteral("Hotkey")));
        QAccessibleInterface* recorder = nullptr;
        // The assignment inside the check keeps the node found on the successful try, so it can be
        // pressed below.
        QTRY_VERIFY((recorder = startsWith(QAccessible::Button, QStringLiteral("Record"))));
        // The button is pressed through its accessibility action, the way a screen reader would
        // press it, not with a click.
        recorder->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(startsWith(QAccessible::Button, QStringLiteral("Recording")));
        QVERIFY(pressButton(window, QStringLiteral("Rename")));
        // Typing waits until the rename field has taken focus, so the letters land in it and not
        // in the card.
        QTRY_COMPARE(focusedName(window), QStringLiteral("Name"));
        type(window, QStringLiteral("Half"));
        // The sheet is opened through the root object's function, above the three layers already
        // open.
        popup.window.invokeOnRoot("openNewLayoutSheet");
        QTRY_VERIFY(findAccessible(window, QAccessible::Button, QStringLiteral("Save Layout")));
        // Confirms that all five layers are open at once before any Escape is sent.
        QCOMPARE(openThings(), QStringLiteral("sheet rename recorder picker popup"));

        // Each Escape must remove exactly one layer, innermost first. The last Escape leaves
        // nothing, not even the popup.
        const QStringList leftAfterEachEscape = {
            QStringLiteral("rename recorder picker popup"),
            QStringLiteral("recorder picker popup"),
            QStringLiteral("picker popup"),
            QStringLiteral("popup"),
            QString(),
        };
        for (const QString& left : leftAfterEachEscape) {
            QTest::keyClick(&window, Qt::Key_Escape);
            QTRY_COMPARE(openThings(), left);
        }
        // Nothing done in the closed layers is kept: the half-typed name was not saved, and the
        // interrupted recording stored no hotkey.
        QCOMPARE(ui.store().layouts()[0].name, QStringLiteral("Coding"));
        QVERIFY(!ui.store().layouts()[0].hotkey.has_value());
    }

    void halfTypedRenameDroppedWithThePopup() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ActivePopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Expand Coding")));
        QVERIFY(
            QTest::qWaitFor([&] { return pressButton(popup.window, QStringLiteral("Rename")); }));
        QTRY_COMPARE(focusedName(popup.window), QStringLiteral("Name"));
        type(popup.window, QStringLiteral("Half"));

        // The popup is closed while the rename is still in progress, then opened again from a 24
        // by 24 area at the origin.
        popup.window.closePopup();
        popup.window.showAt(QRect(0, 0, 24, 24));
        QTRY_VERIFY(popup.window.isVisible());
        // The rename field must be gone after reopening, not restored with "Half" in it. The tree
        // dump explains a failure.
        QVERIFY2(!findAccessible(popup.window, QAccessible::EditableText, QStringLiteral("Name")),
                 qPrintable(describeTree(popup.window)));
        // Closing the popup must not save the half-typed name.
        QCOMPARE(ui.store().layouts()[0].name, QStringLiteral("Coding"));
    }

    void tabKeepsTheFocusInView() {
        // With six cards the list is taller than its view, so tabbing must scroll it.
        UiFixture ui(sixLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ActivePopup popup(ui);
        QQuickWindow& window = popup.window;
        auto* list = window.contentItem()->findChild<QQuickItem*>(QStringLiteral("layoutList"));
        QVERIFY(list);
        // The list's on-screen area in scene coordinates, measured once. Every focused control
        // inside the list is checked against it.
        const QRectF visible = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        // A card near the bottom of the list, opened from the keyboard.
        QVERIFY(tabTo(window, QStringLiteral("Expand Meetings 2")));
        // Space activates the focused Expand button. The name then reads "Collapse Meetings 2",
        // which shows that the card opened and focus stayed on its button.
        QTest::keyClick(&window, Qt::Key_Space);
        QTRY_COMPARE(focusedName(window), QStringLiteral("Collapse Meetings 2"));

        // Tab through the controls of the expanded card.
        QStringList reached;
        // Bounded at 80 presses. The loop ends as soon as Delete has been focused.
        for (int press = 0; press < 80 && !reached.contains(QStringLiteral("Delete")); ++press) {
            QTest::keyClick(&window, Qt::Key_Tab);
            QQuickItem* focused = window.activeFocusItem();
            QVERIFY(focused);
            // Focus outside the list is passed over. Only controls inside the list have to be
            // scrolled into view.
            if (!list->isAncestorOf(focused))
                continue;
            // Lets the list scroll to the newly focused control before its position is read.
            QCoreApplication::processEvents();
            const QRectF area =
                focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
            reached << focusedName(window);
            // Half a pixel of slack on each side, so that fractional scene coordinates at the
            // exact edge still count as inside.
            QVERIFY2(visible.adjusted(-0.5, -0.5, 0.5, 0.5).contains(area),
                     qPrintable(QStringLiteral("%1 at (%2, %3, %4 x %5) outside the list's "
                                               "(%6, %7, %8 x %9)")
                                    .arg(focusedName(window))
                                    .arg(area.x())
                                    .arg(area.y())
                                    .arg(area.width())
                                    .arg(area.height())
                                    .arg(visible.x())
                                    .arg(visible.y())
                                    .arg(visible.width())
                                    .arg(visible.height())));
        }
        // If Delete was never reached within 80 presses, the failure message lists every name that
        // was reached.
        QVERIFY2(reached.contains(QStringLiteral("Delete")), qPrintable(reached.join(u", ")));
    }

    void altArrowsMoveTheFocusedCard() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ActivePopup popup(ui);
        // Meetings starts in the middle of the three cards, so both directions and both ends can
        // be tried from it.
        QVERIFY(tabTo(popup.window, QStringLiteral("Expand Meetings")));

        struct Step {
            Qt::Key key;
            QStringList order;
        };
        // Each row gives the store order expected after its key. For example, from Coding,
        // Meetings, Reading, Alt+Down gives Coding, Reading, Meetings. A press at either end
        // leaves the order unchanged.
        const QList<Step> steps = {
            {Qt::Key_Down, {"Coding", "Reading", "Meetings"}},
            {Qt::Key_Down, {"Coding", "Reading", "Meetings"}}, // already the last
            {Qt::Key_Up, {"Coding", "Meetings", "Reading"}},
            {Qt::Key_Up, {"Meetings", "Coding", "Reading"}},
            {Qt::Key_Up, {"Meetings", "Coding", "Reading"}}, // already the first
        };
        for (const Step& step : steps) {
            QTest::keyClick(&popup.window, step.key, Qt::AltModifier);
            // The store is checked straight after the key, with no wait, so the move has to reach
            // it while the key is being handled.
            QCOMPARE(layoutNames(ui), step.order);
            // Focus must follow the moved card and stay on its Expand button, so repeated
            // Alt+arrows keep moving the same card.
            QTRY_COMPARE(focusedName(popup.window), QStringLiteral("Expand Meetings"));
            // The cards as they show, top to bottom.
            const auto shown = [&] {
                QList<QAccessibleInterface*> cards =
                    accessibleOfRole(popup.window, QAccessible::ListItem);
                // Sorted by top edge, because the order of the accessibility tree need not be the
                // order on screen.
                std::sort(cards.begin(), cards.end(),
                          [](auto* a, auto* b) { return a->rect().top() < b->rect().top(); });
                QStringList names;
                for (QAccessibleInterface* card : cards)
                    names << card->text(QAccessible::Name);
                return names;
            };
            // Retried, because the cards may still be moving toward their new places.
            QTRY_COMPARE(shown(), step.order);
        }
    }

    void returnSavesFromTheSheet_data() {
        QTest::addColumn<QList<int>>("keysAfterName");
        QTest::addColumn<QString>("icon");
        // Return straight from the name field saves with the icon the sheet starts with. Tab and
        // then Right moves into the grid and picks the icon after it.
        QTest::newRow("from the name field") << QList<int>{} << QStringLiteral("rectangle.3.group");
        QTest::newRow("from the icon grid")
            << QList<int>{Qt::Key_Tab, Qt::Key_Right} << QStringLiteral("curlybraces");
    }

    void returnSavesFromTheSheet() {
        QFETCH(QList<int>, keysAfterName);
        QFETCH(QString, icon);
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        // Added before the popup is built, so the sheet sees the window from the moment it opens.
        addLiveWindow(ui);
        ActivePopup popup(ui);
        popup.window.invokeOnRoot("openNewLayoutSheet");
        QTRY_COMPARE(focusedName(popup.window), QStringLiteral("Layout Name"));
        type(popup.window, QStringLiteral("Desk"));
        // The data table stores keys as int, so each one is cast back to Qt::Key for the click.
        for (const int key : keysAfterName)
            QTest::keyClick(&popup.window, static_cast<Qt::Key>(key));
        QTest::keyClick(&popup.window, Qt::Key_Return);
        // Three layouts plus the saved one. The check is retried, because saving may finish after
        // the key event has been handled.
        QTRY_COMPARE(ui.store().layouts().size(), size_t(4));
        QCOMPARE(ui.store().layouts().back().name, QStringLiteral("Desk"));
        QCOMPARE(ui.store().layouts().back().icon, icon);
        // The sheet closes once it has saved.
        QTRY_VERIFY(
            !findAccessible(popup.window, QAccessible::Button, QStringLiteral("Save Layout")));
    }

    void iconGridIsOneTabStop() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ActivePopup popup(ui);
        QQuickWindow& window = popup.window;
        popup.window.invokeOnRoot("openNewLayoutSheet");
        QTRY_COMPARE(focusedName(window), QStringLiteral("Layout Name"));
        // Gives the name of the checked icon cell, or an empty string when none is checked.
        const auto checkedIcon = [&] {
            for (QAccessibleInterface* cell : radioButtons(window))
                if (cell->state().checkable && cell->state().checked)
                    return cell->text(QAccessible::Name);
            return QString();
        };

        // One Tab from the name field lands on the checked icon, Windows, and a second Tab leaves
        // the grid for Cancel. So the whole grid is a single stop in the Tab chain.
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(focusedName(window), QStringLiteral("Windows"));
        QTest::keyClick(&window, Qt::Key_Tab);
        QCOMPARE(focusedName(window), QStringLiteral("Cancel"));
        // Backtab re-enters the grid at the checked cell, not at its last cell.
        QTest::keyClick(&window, Qt::Key_Backtab);
        QCOMPARE(focusedName(window), QStringLiteral("Windows"));

        // The arrows choose, and the focus goes with the choice; the edges stop them.
        struct Step {
            Qt::Key key;
            QString icon;
        };
        // Left from Windows stays on Windows, at the edge. Right picks Code, Down moves a row to
        // Message, a second Down stays at the bottom row, and Up returns to Code.
        const QList<Step> steps = {
            {Qt::Key_Left, "Windows"}, {Qt::Key_Right, "Code"}, {Qt::Key_Down, "Message"},
            {Qt::Key_Down, "Message"}, {Qt::Key_Up, "Code"},
        };
        for (const Step& step : steps) {
            QTest::keyClick(&window, step.key);
            QCOMPARE(checkedIcon(), step.icon);
            QCOMPARE(focusedName(window), step.icon);
        }
        // Backtab from a cell leaves the grid in one step, back to the name field.
        QTest::keyClick(&window, Qt::Key_Backtab);
        QCOMPARE(focusedName(window), QStringLiteral("Layout Name"));
    }

    void focusedCardPicture() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ActivePopup popup(ui);
        // Reached by Tab, so the picture shows the focus as keyboard focus is drawn.
        QVERIFY(tabTo(popup.window, QStringLiteral("Expand Coding")));
        compareGrab(popup.window, QStringLiteral("popup-focused-card"));
    }

    void draggedCardPicture() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ActivePopup popup(ui);
        const QList<QAccessibleInterface*> cards =
            accessibleOfRole(popup.window, QAccessible::ListItem);
        QCOMPARE(cards.size(), 3);
        // Accessible rectangles are in screen coordinates. Subtracting the window's position turns
        // them into the window coordinates that the mouse events take.
        const QPoint origin = popup.window.position();
        // The first card's top before the drag. The card it displaces must settle at this height.
        const int firstTop = cards[0]->rect().top();
        const QPoint from = cards[0]->rect().center() - origin;
        // Past the middle of the second card: the first takes its place there.
        const QPoint to = cards[1]->rect().center() + QPoint(0, 18) - origin;
        QTest::mousePress(&popup.window, Qt::LeftButton, {}, from);
        // Twelve evenly spaced moves, 10 ms apart, so the drag passes through the cards and does
        // not jump. For example, step 6 is halfway between `from` and `to`.
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(&popup.window, from + (to - from) * step / 12, 10);
        // The order changes in the store while the button is still held down.
        QTRY_COMPARE(layoutNames(ui), (QStringList{"Meetings", "Coding", "Reading"}));
        // The displaced card settles in the first place before the picture.
        QTRY_COMPARE(findAccessible(popup.window, QAccessible::ListItem, QStringLiteral("Meetings"))
                         ->rect()
                         .top(),
                     firstTop);
        // The picture is grabbed mid-drag, before the button is released.
        compareGrab(popup.window, QStringLiteral("popup-dragging-card"));
        QTest::mouseRelease(&popup.window, Qt::LeftButton, {}, to);
        // Releasing the button keeps the order that the drag already reached.
        QCOMPARE(layoutNames(ui), (QStringList{"Meetings", "Coding", "Reading"}));
    }
};

QTEST_MAIN(PopupKeyboardTest)
#include "PopupKeyboardTest.moc"
