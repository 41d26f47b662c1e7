// The real popup, drawn in software with a pinned light theme, in the states that matter:
// each is reached the way a person (or a screen reader) gets there, checked through the
// accessibility tree, and compared with its reference picture.
#include "AccessibleTree.h"
#include "PictureLook.h"
#include "ScreenshotCompare.h"
#include "UiFixture.h"

#include "displays/DisplayProfileManager.h"
#include "engine/PermissionsManager.h"
#include "support/UuidText.h"
#include "ui/LayoutListModel.h"
#include "ui/PopupWindow.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace tavorin;
using namespace tavorin::test;

// Each test builds its own fixture and popup. Tests that change the application palette set it
// back to light at the end, so later pictures are drawn in the light theme.
class PopupViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(pinPictureLook()); }

    void noLayouts() {
        // A fixture with no layouts, so the list shows its empty-state text.
        UiFixture ui;
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        // The popup must have loaded. If it did not, the first load error becomes the failure
        // message.
        QVERIFY2(popup.window.isReady(), qPrintable(popup.window.errors().value(0).toString()));
        QVERIFY(findAccessible(popup.window, QAccessible::StaticText,
                               QStringLiteral("No saved layouts")));
        QAccessibleInterface* exportButton =
            findAccessible(popup.window, QAccessible::Button, QStringLiteral("Export"));
        QVERIFY(exportButton);
        QVERIFY(findAccessible(popup.window, QAccessible::Button, QStringLiteral("Import")));
        compareGrab(popup.window, QStringLiteral("popup-empty"));
    }

    void layoutsListedByName() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        // The saved layouts form one named list for a screen reader.
        QVERIFY(findAccessible(popup.window, QAccessible::List, QStringLiteral("Saved Layouts")));
        QStringList names;
        // Cards in the order of the accessibility tree, expected here in alphabetical order.
        for (QAccessibleInterface* item : accessibleOfRole(popup.window, QAccessible::ListItem))
            names << item->text(QAccessible::Name);
        QVERIFY2(names == (QStringList{"Coding", "Meetings", "Reading"}),
                 qPrintable(describeTree(popup.window)));
        // The header's state is not a card's "Active".
        QVERIFY(findAccessible(popup.window, QAccessible::StaticText, QStringLiteral("Ready")));
        QVERIFY(!findAccessible(popup.window, QAccessible::StaticText, QStringLiteral("Active")));
        compareGrab(popup.window, QStringLiteral("popup-layouts"));
    }

    void theSetUpNoticeShowsInTheRunThatTellsIt() {
        const QString notice = QStringLiteral("Log out and in once to complete Tavorin's set-up.");
        // The third argument is the notice this run reports. The popup must show it word for word.
        UiFixture ui(threeLayouts(), true, notice);
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY2(findAccessible(popup.window, QAccessible::StaticText, notice),
                 qPrintable(describeTree(popup.window)));
        compareGrab(popup.window, QStringLiteral("popup-setup-notice"));
    }

    void layoutsInADarkTheme() {
        // Switched before the fixture builds the window, so the popup is dark from its first
        // frame, and set back to light afterwards for the tests that follow.
        QGuiApplication::setPalette(darkPalette());
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        compareGrab(popup.window, QStringLiteral("popup-layouts-dark"));
        QGuiApplication::setPalette(lightPalette());
    }

    void permissionMissing() {
        // With false the fixture denies permissions. So the wait is for the denied status, since
        // isGranted never becomes true here.
        UiFixture ui(threeLayouts(), false);
        QTRY_COMPARE(ui.daemon->permissions().accessibilityStatus(), PermissionStatus::denied);
        ShownPopup popup(ui);
        QVERIFY(
            findAccessible(popup.window, QAccessible::StaticText, QStringLiteral("Not available")));
        // The footer names the session and its state in a single button.
        QVERIFY(findAccessible(popup.window, QAccessible::Button,
                               QStringLiteral("X11 (Openbox): Not available")));
        compareGrab(popup.window, QStringLiteral("popup-setup-required"));
    }

    void newDisplayConfigurationBanner() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        // Sets a very small value under the display manager's delay key, so the banner follows the
        // reconfiguration without a long wait.
        ui.preferences->setNumber(DisplayProfileManager::delayKey, 0.01);
        ShownPopup popup(ui);
        // The screens are replaced before the reconfiguration is reported, so the manager sees a
        // new set and holds its fingerprint as pending.
        ui.desktop.setScreens(
            {Screen{1u, QStringLiteral("Built-in Display"), QRectF(0, 0, 1512, 982), true},
             Screen{2u, QStringLiteral("DELL U2720Q"), QRectF(1512, 0, 2560, 1440), false}});
        ui.daemon->displays().handleDisplayReconfiguration(2, 16);
        QTRY_VERIFY(ui.daemon->displays().pendingNewFingerprint().has_value());
        QTRY_VERIFY(
            findAccessible(popup.window, QAccessible::Button, QStringLiteral("Save as Profile")));
        compareGrab(popup.window, QStringLiteral("popup-new-configuration"));
        // Dismiss clears the pending fingerprint at once, which is why the check has no wait.
        QVERIFY(pressButton(popup.window, QStringLiteral("Dismiss")));
        QVERIFY(!ui.daemon->displays().pendingNewFingerprint().has_value());
    }

    void applyingThenApplied() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Apply Meetings")));
        // Row 1 is the row this test takes for Meetings. It is marked as applying straight after
        // the press, before it is marked as applied.
        QVERIFY(ui.models->layouts()->index(1).data(LayoutListModel::IsApplyingRole).toBool());
        QTRY_VERIFY(ui.models->layouts()->index(1).data(LayoutListModel::AppliedRole).toBool());
        compareGrab(popup.window, QStringLiteral("popup-applied"));
    }

    // The card of the last run offers Undo, which puts its window back.
    void undoOnTheCardOfTheLastRun() {
        UiFixture ui(threeLayouts());
        // The window's frame at 300,200 is where Undo must put it back.
        const qint32 video = ui.desktop.addApplication(
            {.bundleId = QStringLiteral("org.example.Video"), .name = QStringLiteral("Video")});
        const WindowId window = ui.desktop.addWindow({.pid = video,
                                                      .title = QStringLiteral("Video window"),
                                                      .frame = QRectF(300, 200, 640, 480)});
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(
            !findAccessible(popup.window, QAccessible::Button, QStringLiteral("Undo Meetings")));
        QVERIFY(pressButton(popup.window, QStringLiteral("Apply Meetings")));
        QTRY_VERIFY(
            findAccessible(popup.window, QAccessible::Button, QStringLiteral("Undo Meetings")));
        // Applying Meetings moves the window to 100,100.
        QCOMPARE(*ui.desktop.windowPosition(window).value, QPointF(100, 100));
        // The applied mark clears while Undo stays on the card, and the picture is taken in that
        // state.
        QTRY_VERIFY(!ui.models->layouts()->index(1).data(LayoutListModel::AppliedRole).toBool());
        compareGrab(popup.window, QStringLiteral("popup-undo"));
        QVERIFY(pressButton(popup.window, QStringLiteral("Undo Meetings")));
        // Undo moves the window back to its first position, and the Undo button then disappears.
        QTRY_COMPARE(*ui.desktop.windowPosition(window).value, QPointF(300, 200));
        QTRY_VERIFY(
            !findAccessible(popup.window, QAccessible::Button, QStringLiteral("Undo Meetings")));
    }

    void expandedCardAndDeleteConfirmation() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Expand Coding")));
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::Button,
                                   QStringLiteral("Apps in this layout")));
        // The expanded card is compared in both palettes, and no control may be drawn light in the
        // dark one.
        compareGrabLightAndDark(popup.window, QStringLiteral("popup-expanded"));

        QVERIFY(pressButton(popup.window, QStringLiteral("Delete")));
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::Button,
                                   QStringLiteral("Yes, delete Coding")));
        // Pictured while the confirmation is still showing, before the card is collapsed.
        compareGrab(popup.window, QStringLiteral("popup-delete-confirmation"));
        // Collapsing forgets the confirmation.
        QVERIFY(pressButton(popup.window, QStringLiteral("Collapse Coding")));
        // Expanding again must show Delete, not the confirmation.
        QVERIFY(pressButton(popup.window, QStringLiteral("Expand Coding")));
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::Button, QStringLiteral("Delete")));
        QVERIFY(pressButton(popup.window, QStringLiteral("Delete")));
        QVERIFY(pressButton(popup.window, QStringLiteral("Yes, delete Coding")));
        // The store drops to two layouts as soon as deletion is confirmed. The cards follow, so
        // that check is retried.
        QCOMPARE(ui.store().layouts().size(), size_t(2));
        QTRY_COMPARE(accessibleOfRole(popup.window, QAccessible::ListItem).size(), 2);
    }

    // A card reads its counts as English does, to the eye and to a screen reader.
    void cardCountsInWords_data() {
        QTest::addColumn<int>("windows");
        QTest::addColumn<int>("apps");
        QTest::addColumn<QString>("counts");
        // Rows cover zero, one, and more than one for both words.
        QTest::newRow("empty") << 0 << 0 << QStringLiteral("0 windows • 0 apps");
        QTest::newRow("one") << 1 << 1 << QStringLiteral("1 window • 1 app");
        QTest::newRow("two of one app") << 2 << 1 << QStringLiteral("2 windows • 1 app");
        QTest::newRow("twenty-one of two apps") << 21 << 2 << QStringLiteral("21 windows • 2 apps");
    }
    void cardCountsInWords() {
        QFETCH(int, windows);
        QFETCH(int, apps);
        std::vector<Layout> layouts = threeLayouts();
        Layout& layout = layouts[0];
        layout.windows.clear();
        // Window i belongs to App(i % apps), so the 21 windows alternate between App0 and App1,
        // two distinct apps. In the empty row, windows is 0, so the division by apps, which is
        // also 0, is never reached.
        for (int i = 0; i < windows; ++i)
            layout.windows.push_back(savedWindow(QStringLiteral("App%1").arg(i % apps),
                                                 QRectF(10 * i, 30, 400, 300), i));
        // No permission wait here: the counts do not depend on it.
        UiFixture ui(layouts);
        ShownPopup popup(ui);
        QAccessibleInterface* card =
            findAccessible(popup.window, QAccessible::ListItem, QStringLiteral("Coding"));
        QVERIFY(card);
        // Compared with the row's counts column. The description is what a screen reader hears for
        // the card.
        QTEST(card->text(QAccessible::Description), "counts");
    }

    // A name too long for its card is cut short with an ellipsis, shown whole in a tooltip,
    // and leaves the apply button inside the card.
    void longNameKeepsApplyInsideTheCard() {
        std::vector<Layout> layouts = threeLayouts();
        // The phrase repeated eight times, with its trailing space trimmed: far wider than any
        // card.
        layouts[0].name = QStringLiteral("A very long layout name ").repeated(8).trimmed();
        UiFixture ui(layouts);
        // A profile badge beside the counts, as a card that applies on its displays has.
        ui.daemon->displays().createProfile(QStringLiteral("Desk with a long name"), layouts[0].id);
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        // Waits until the window is on screen, so that the sizes read below are the ones drawn.
        QVERIFY(QTest::qWaitForWindowExposed(&popup.window));
        const auto sceneRect = [](QQuickItem* item) {
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        };
        // The items as drawn: list delegates are children of their view only as items.
        const std::function<QQuickItem*(QQuickItem*, QLatin1String, const QString&)> find =
            [&](QQuickItem* under, QLatin1String objectName, const QString& text) -> QQuickItem* {
            for (QQuickItem* child : under->childItems()) {
                if (!child->isVisible())
                    continue;
                if (child->objectName() == objectName &&
                    (text.isEmpty() || child->property("text").toString() == text))
                    return child;
                if (QQuickItem* found = find(child, objectName, text))
                    return found;
            }
            return nullptr;
        };
        QQuickItem* name =
            find(popup.window.contentItem(), QLatin1String("cardName"), layouts[0].name);
        QVERIFY(name);
        // Walks up from the name to the card's header, the area the apply button must stay inside.
        QQuickItem* header = name->parentItem();
        while (header && header->objectName() != QLatin1String("cardHeader"))
            header = header->parentItem();
        QVERIFY(header);
        QQuickItem* apply = find(header, QLatin1String("applyButton"), QString());
        QVERIFY(apply && name);
        const QRectF card = sceneRect(header);
        const QRectF button = sceneRect(apply);
        QVERIFY2(card.contains(button),
                 qPrintable(QStringLiteral("apply %1,%2 %3x%4 outside the card %5,%6 %7x%8")
                                .arg(button.x())
                                .arg(button.y())
                                .arg(button.width())
                                .arg(button.height())
                                .arg(card.x())
                                .arg(card.y())
                                .arg(card.width())
                                .arg(card.height())));
        // The name must end at or before the button's left edge, so the two never overlap.
        QVERIFY(sceneRect(name).right() <= button.left());
        // The name's own truncated flag confirms the ellipsis is shown.
        QVERIFY(name->property("truncated").toBool());
        compareGrab(popup.window, QStringLiteral("popup-long-name"));

        // The tooltip is a child object of the name, not one of its child items, so it is found by
        // class among all children. If there are several, the last one is kept.
        QObject* tip = nullptr;
        for (QObject* child : name->findChildren<QObject*>()) {
            if (child->inherits("QQuickToolTip"))
                tip = child;
        }
        QVERIFY(tip);
        QVERIFY(!tip->property("visible").toBool());
        // Hovering over the name's centre shows the tip, which holds the whole name.
        QTest::mouseMove(&popup.window, sceneRect(name).center().toPoint());
        QTRY_VERIFY(tip->property("visible").toBool());
        QCOMPARE(tip->property("text").toString(), layouts[0].name);
    }

    // Two windows of one application, left out one by one from the expanded card: with both
    // out the card says so and cannot be applied.
    void windowsExcludedOneByOne() {
        std::vector<Layout> layouts = threeLayouts();
        Layout& meetings = layouts[1];
        // Window titles Call and Chat give the Exclude and Include buttons distinct names.
        meetings.windows[1] = savedWindow(QStringLiteral("Video"), QRectF(1100, 100, 400, 700), 1);
        meetings.windows[0].windowTitle = QStringLiteral("Call");
        meetings.windows[1].windowTitle = QStringLiteral("Chat");
        // Meetings alone, so its expanded card fits in the list.
        UiFixture ui({meetings});
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Expand Meetings")));
        // Pressing toggles, so each wait presses once.
        QVERIFY(QTest::qWaitFor(
            [&] { return pressButton(popup.window, QStringLiteral("Apps in this layout")); }));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return pressButton(popup.window, QStringLiteral("Exclude Chat")); }),
                 qPrintable(describeTree(popup.window)));
        QTRY_VERIFY(
            findAccessible(popup.window, QAccessible::Button, QStringLiteral("Include Chat")));
        // Excluding one window records its id. The app exclusions stay unset, rather than becoming
        // empty.
        QCOMPARE(ui.store().layouts()[0].excludedWindowIds,
                 std::optional(QSet<QUuid>{meetings.windows[1].id}));
        QVERIFY(!ui.store().layouts()[0].excludedAppBundleIds.has_value());
        compareGrab(popup.window, QStringLiteral("popup-window-excluded"));

        const QString allExcluded = QStringLiteral("All windows are excluded.");
        // The all-excluded text must not appear while one window is still in.
        QVERIFY(!findAccessible(popup.window, QAccessible::StaticText, allExcluded));
        QVERIFY(pressButton(popup.window, QStringLiteral("Exclude Call")));
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::StaticText, allExcluded));
        QAccessibleInterface* apply =
            findAccessible(popup.window, QAccessible::Button, QStringLiteral("Apply Meetings"));
        QVERIFY(apply);
        // Qt 6.4 reports a disabled control as enabled: what a person sees is the item's.
        auto* applyItem = qobject_cast<QQuickItem*>(apply->object());
        QVERIFY(applyItem && !applyItem->isEnabled());
        // Pressing the disabled button through its accessibility action must not start applying.
        QVERIFY(pressButton(popup.window, QStringLiteral("Apply Meetings")));
        QVERIFY(!ui.models->layouts()->isApplying(meetings.id));
    }

    void recordingAHotkeyFromTheCard() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Expand Coding")));
        QVERIFY(
            QTest::qWaitFor([&] { return pressButton(popup.window, QStringLiteral("Hotkey")); }));
        // The key events carry the X keysym, as they do on a real desktop.
        popup.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&popup.window));
        // Built by hand so that each event carries a native keysym. Press and release are both
        // sent. sendEvent delivers them before it returns.
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 keysym) {
            QKeyEvent down(QEvent::KeyPress, key, modifiers, 0, keysym, 0);
            QCoreApplication::sendEvent(&popup.window, &down);
            QKeyEvent up(QEvent::KeyRelease, key, modifiers, 0, keysym, 0);
            QCoreApplication::sendEvent(&popup.window, &up);
        };
        // Presses the first button whose name starts with the prompt, and reports whether it found
        // one. So qWaitFor stops after one successful press.
        const auto startRecording = [&] {
            for (QAccessibleInterface* button :
                 accessibleOfRole(popup.window, QAccessible::Button)) {
                if (button->text(QAccessible::Name)
                        .startsWith(QStringLiteral("Record a key combination"))) {
                    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                    return true;
                }
            }
            return false;
        };
        // Pressing starts recording, so the wait must not press twice.
        QVERIFY2(QTest::qWaitFor(startRecording), qPrintable(describeTree(popup.window)));
        // Shift alone would take a capital letter from every application.
        press(Qt::Key_A, Qt::ShiftModifier, 0x41);
        // The refusal appears as exactly one alert, and no hotkey is stored.
        QTRY_COMPARE(accessibleOfRole(popup.window, QAccessible::AlertMessage).size(), 1);
        QVERIFY(!ui.store().layouts()[0].hotkey.has_value());
        // The recorder in view, once the card has stopped moving and is laid out.
        QImage last;
        // True when two grabs in a row are equal. The first call compares with an empty image and
        // returns false, so the retry loop always grabs at least twice.
        const auto still = [&] {
            const QImage now = popup.window.grabWindow();
            const bool same = now == last;
            last = now;
            return same;
        };
        QTRY_VERIFY(still());
        QQuickItem* recorder = nullptr;
        // Of the buttons named "Recording…", the last one found is kept.
        for (QAccessibleInterface* button : accessibleOfRole(popup.window, QAccessible::Button))
            if (button->text(QAccessible::Name).startsWith(QStringLiteral("Recording")))
                recorder = qobject_cast<QQuickItem*>(button->object());
        QVERIFY2(recorder, qPrintable(describeTree(popup.window)));
        auto* list =
            popup.window.rootObject()->findChild<QQuickItem*>(QStringLiteral("layoutList"));
        QVERIFY(list);
        // contentY is measured in the coordinates of the list's content item, so the point 40
        // pixels below the recorder is mapped there. Subtracting the list's height puts that point
        // at the list's bottom edge. For example, a bottom of 700 in a list 400 high gives a
        // contentY of 300.
        auto* listContent = list->property("contentItem").value<QQuickItem*>();
        const qreal recorderBottom =
            recorder->mapToItem(listContent, QPointF(0, recorder->height() + 40)).y();
        list->setProperty("contentY", recorderBottom - list->height());
        // Waits again, for the scroll to settle before the pictures are taken.
        QTRY_VERIFY(still());
        compareGrabLightAndDark(popup.window, QStringLiteral("popup-recorder"));

        // Recording goes on after a refusal.
        press(Qt::Key_1, Qt::MetaModifier | Qt::ShiftModifier, 0x31);
        QTRY_VERIFY(ui.store().layouts()[0].hotkey.has_value());
        // The stored key code and modifier mask must be the values these expectations hold for
        // this combination.
        QCOMPARE(ui.store().layouts()[0].hotkeyKeyCode, std::optional<quint16>(18));
        QCOMPARE(ui.store().layouts()[0].hotkeyModifiers, std::optional<quint64>(0x120000));
    }

    // A combination another program holds is refused on the card with the reason, the layout
    // keeps none, and recording goes on; the one then taken is named in words on the card.
    void aCombinationAnotherProgramHoldsIsRefusedOnTheCard() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ui.hotkeyService.holdElsewhere(19, 0x0900); // Super+Alt+2
        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Expand Coding")));
        QVERIFY(
            QTest::qWaitFor([&] { return pressButton(popup.window, QStringLiteral("Hotkey")); }));
        popup.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&popup.window));
        const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 keysym) {
            QKeyEvent down(QEvent::KeyPress, key, modifiers, 0, keysym, 0);
            QCoreApplication::sendEvent(&popup.window, &down);
            QKeyEvent up(QEvent::KeyRelease, key, modifiers, 0, keysym, 0);
            QCoreApplication::sendEvent(&popup.window, &up);
        };
        QAccessibleInterface* recorder = nullptr;
        // Waits for the recorder in its idle state, named with its prompt. It is pressed once,
        // outside the wait.
        QVERIFY(QTest::qWaitFor([&] {
            recorder = findAccessible(popup.window, QAccessible::Button,
                                      QStringLiteral("Record a key combination, now Click to "
                                                     "record"));
            return recorder != nullptr;
        }));
        recorder->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

        press(Qt::Key_2, Qt::MetaModifier | Qt::AltModifier, 0x32);
        QTRY_VERIFY2(findAccessible(popup.window, QAccessible::AlertMessage,
                                    QStringLiteral("Another program already uses Super+Alt+2.")),
                     qPrintable(describeTree(popup.window)));
        // After the refusal the layout has no hotkey, and the service holds no combination.
        QVERIFY(!ui.store().layouts()[0].hotkey.has_value());
        QVERIFY(ui.hotkeyService.held().empty());
        // Still recording, showing the modifiers held as the keys come up.
        QVERIFY2(findAccessible(popup.window, QAccessible::Button,
                                QStringLiteral("Recording: Super+Alt+...")),
                 qPrintable(describeTree(popup.window).right(800)));

        // A combination that is free is taken while recording continues.
        press(Qt::Key_1, Qt::MetaModifier | Qt::AltModifier, 0x31);
        QTRY_COMPARE(ui.store().layouts()[0].hotkey,
                     std::optional<QString>(QStringLiteral("Super+Alt+1")));
        // Exactly one combination is held: the one just recorded.
        QCOMPARE(ui.hotkeyService.held().size(), 1u);
        QTRY_VERIFY2(
            findAccessible(popup.window, QAccessible::Button, QStringLiteral("Hotkey Super+Alt+1")),
            qPrintable(describeTree(popup.window)));
    }

    // A label stored by an earlier version in symbols is shown as the combination held.
    void storedSymbolLabelIsShownInWords() {
        std::vector<Layout> layouts = threeLayouts();
        // A label in symbols, stored together with a key code and modifiers. The card must
        // describe them in words.
        layouts[0].hotkey = QStringLiteral("\u21E7\u23181");
        layouts[0].hotkeyModifiers = 0x120000;
        layouts[0].hotkeyKeyCode = 18;
        UiFixture ui(layouts);
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Expand Coding")));
        QTRY_VERIFY2(findAccessible(popup.window, QAccessible::Button,
                                    QStringLiteral("Hotkey Super+Shift+1")),
                     qPrintable(describeTree(popup.window)));
    }

    // Every button and picker a screen reader reaches says what it is in words: the footer's
    // display indicator without a profile, and the icons of the new layout sheet.
    void everyControlHasAWordForAName() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        // Collects every button and radio button whose name is empty or contains a dot. Each entry
        // holds the role's number and the name, so a failure shows which control it was.
        const auto unnamed = [&] {
            QStringList found;
            for (const auto role : {QAccessible::Button, QAccessible::RadioButton}) {
                for (QAccessibleInterface* item : accessibleOfRole(popup.window, role)) {
                    // Symbol identifiers are dotted: "gamecontroller.fill".
                    const QString name = item->text(QAccessible::Name);
                    if (name.isEmpty() || name.contains(u'.'))
                        found << QStringLiteral("%1 '%2'").arg(int(role)).arg(name);
                }
            }
            return found;
        };
        QCOMPARE(unnamed(), QStringList());
        // Opens the new layout sheet, so that its icon radio buttons are checked as well.
        QVERIFY(pressButton(popup.window, QStringLiteral("Save Current Layout")));
        const auto icon = [&](const QString& name) { return findRadioButton(popup.window, name); };
        // Waits until the sheet's icons exist before the second check runs.
        QTRY_VERIFY2(icon(QStringLiteral("Game controller")),
                     qPrintable(describeTree(popup.window).right(800)));
        QVERIFY(icon(QStringLiteral("Palette")));
        QCOMPARE(unnamed(), QStringList());
    }

    void dragOntoAnotherCard() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(QTest::qWaitForWindowExposed(&popup.window));
        const QList<QAccessibleInterface*> cards =
            accessibleOfRole(popup.window, QAccessible::ListItem);
        QCOMPARE(cards.size(), 3);
        const QPoint origin = popup.window.position();
        const QPoint from = cards[0]->rect().center() - origin;
        const QPoint to = cards[2]->rect().center() - origin;
        // The first card is dragged onto the centre of the third and released there. Coding must
        // then be last in the store.
        QTest::mousePress(&popup.window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(&popup.window, from + (to - from) * step / 12, 10);
        QTest::mouseRelease(&popup.window, Qt::LeftButton, {}, to);
        QTRY_COMPARE(ui.store().layouts().back().name, QStringLiteral("Coding"));
    }

    void importThatFailsSaysWhy() {
        UiFixture ui(threeLayouts());
        ShownPopup popup(ui);
        // The fixture hands out nextPath as the chosen file. The file written here is valid JSON
        // in the wrong shape.
        ui.nextPath = ui.dir.filePath(QStringLiteral("not-layouts.json"));
        QFile file(ui.nextPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"layouts\": true}");
        file.close();
        QVERIFY(pressButton(popup.window, QStringLiteral("Import")));
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::AlertMessage,
                                   QStringLiteral("Import Failed")));
        const QString why =
            findAccessible(popup.window, QAccessible::AlertMessage, QStringLiteral("Import Failed"))
                ->text(QAccessible::Description);
        // The alert's description gives the reason, after a fixed prefix.
        QVERIFY2(why.startsWith(QStringLiteral("Failed to import: ")), qPrintable(why));
        // The failure is shown inside the popup, not as a separate alert, and the store still has
        // its three layouts.
        QCOMPARE(ui.alerts.size(), 0);
        QCOMPARE(ui.store().layouts().size(), size_t(3));
    }

    // Shown over the popup in its style; OK takes it away.
    void exportSaysWhereTheFileWent() {
        UiFixture ui(threeLayouts());
        ShownPopup popup(ui);
        ui.nextPath = QStringLiteral("/home/someone/Documents/Tavorin-Layouts.json");
        QVERIFY(pressButton(popup.window, QStringLiteral("Export")));
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::AlertMessage,
                                   QStringLiteral("Exported 3 layouts")));
        // The message's description is the path that was written.
        QCOMPARE(findAccessible(popup.window, QAccessible::AlertMessage,
                                QStringLiteral("Exported 3 layouts"))
                     ->text(QAccessible::Description),
                 ui.nextPath);
        QCOMPARE(ui.alerts.size(), 0);
        compareGrab(popup.window, QStringLiteral("popup-message-sheet"));
        QVERIFY(pressButton(popup.window, QStringLiteral("OK")));
        // OK clears the menu model's message title, which takes the sheet away.
        QTRY_COMPARE(ui.models->menu()->messageTitle(), QString());
    }

    void newLayoutSheet() {
        UiFixture ui(threeLayouts());
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Save Current Layout")));
        QAccessibleInterface* save = nullptr;
        QTRY_VERIFY((save = findAccessible(popup.window, QAccessible::Button,
                                           QStringLiteral("Save Layout"))));
        // Pictured in both palettes before anything is typed.
        compareGrabLightAndDark(popup.window, QStringLiteral("sheet-new-layout"));
        QAccessibleInterface* field =
            findAccessible(popup.window, QAccessible::EditableText, QStringLiteral("Layout Name"));
        QVERIFY(field);
        // The name field holds focus as soon as the sheet opens, so the keys below go into it.
        QVERIFY(field->state().focused);
        for (const char key : {'D', 'e', 's', 'k'})
            QTest::keyClick(&popup.window, key);
        // The live window is added after the sheet has opened, and saving still produces a fourth
        // layout named Desk.
        const qint32 pid = ui.desktop.addApplication(
            {0, QStringLiteral("org.example.Live"), QStringLiteral("Live")});
        ui.desktop.addWindow({0, pid, QStringLiteral("Live"), QRectF(10, 30, 500, 400)});
        QVERIFY(pressButton(popup.window, QStringLiteral("Save Layout")));
        QTRY_COMPARE(ui.store().layouts().size(), size_t(4));
        QCOMPARE(ui.store().layouts().back().name, QStringLiteral("Desk"));
        QTRY_VERIFY(
            !findAccessible(popup.window, QAccessible::Button, QStringLiteral("Save Layout")));
    }

    void newProfileSheet() {
        // No layouts, and the profile is saved without any input.
        UiFixture ui;
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        popup.window.invokeOnRoot("openNewProfileSheet");
        QTRY_VERIFY2(
            findAccessible(popup.window, QAccessible::Button, QStringLiteral("Save Profile")),
            qPrintable(describeTree(popup.window)));
        compareGrab(popup.window, QStringLiteral("sheet-new-profile"));
        QVERIFY(pressButton(popup.window, QStringLiteral("Save Profile")));
        // Saving creates one profile, with the name the sheet offered and no default layout.
        QTRY_COMPARE(ui.daemon->displays().profiles().size(), size_t(1));
        QCOMPARE(ui.daemon->displays().profiles()[0].name, QStringLiteral("Laptop Only"));
        QVERIFY(!ui.daemon->displays().profiles()[0].defaultLayoutId.has_value());
    }

    void closingReturnsToTheLayoutsPage() {
        UiFixture ui;
        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Settings")));
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::Button, QStringLiteral("Back")));
        // The window is hidden as soon as closePopup returns, so the check has no wait.
        popup.window.closePopup();
        QVERIFY(!popup.window.isVisible());
        popup.window.showAt(QRect(100, 0, 24, 24));
        // Reopening shows the layouts page with its Settings button, not the settings page that
        // was left open.
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::Button, QStringLiteral("Settings")));
        QVERIFY(!findAccessible(popup.window, QAccessible::Button, QStringLiteral("Back")));
    }
};

QTEST_MAIN(PopupViewTest)
#include "PopupViewTest.moc"
