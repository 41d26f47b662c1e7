// The scheduling page of the real popup, reached with the footer's "Schedule" button and driven
// through the accessibility tree as a screen reader would, over schedules on a manual clock;
// its two states that matter are compared with their reference pictures.
#include "AccessibleTree.h"
#include "PictureLook.h"
#include "ScheduleFixtures.h"
#include "ScreenshotCompare.h"
#include "UiFixture.h"

#include "ui/PopupWindow.h"

#include <QQuickItem>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// The five days the form ticks on opening; pressing all of them clears every day.
const QStringList weekdayNames{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};

// The first showing control of any role with that name, or null.
QAccessibleInterface* named(QWindow& window, const QString& name) {
    // Depth-first and pre-order, so the first match in tree order wins; an invisible node hides
    // its whole subtree, and static texts are passed over so a label with the same wording cannot
    // stand in for the control.
    std::function<QAccessibleInterface*(QAccessibleInterface*)> find =
        [&](QAccessibleInterface* node) -> QAccessibleInterface* {
        if (!node || node->state().invisible)
            return nullptr;
        if (node->text(QAccessible::Name) == name && node->role() != QAccessible::StaticText)
            return node;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* found = find(node->child(i)))
                return found;
        }
        return nullptr;
    };
    // Qt builds the accessibility tree only while accessibility is active.
    QAccessible::setActive(true);
    return find(QAccessible::queryAccessibleInterface(&window));
}

QQuickItem* itemOf(QAccessibleInterface* node) {
    // Null when there is no node or it does not wrap a Qt Quick item.
    return node ? qobject_cast<QQuickItem*>(node->object()) : nullptr;
}

// Shown and drawn at full strength: no page change or fade still under way.
bool fullyShown(QAccessibleInterface* node) {
    QQuickItem* item = itemOf(node);
    if (!item)
        return false;
    // Walks every ancestor up to the root; one hidden or partly transparent ancestor, such as a
    // page still fading in, makes the control not fully shown.
    for (; item; item = item->parentItem()) {
        if (!item->isVisible() || item->opacity() < 1.0)
            return false;
    }
    return true;
}

// A disabled control is still reported enabled by Qt 6.4; what a person sees is the item's.
bool usable(QAccessibleInterface* node) {
    // A missing node counts as unusable.
    QQuickItem* item = itemOf(node);
    return item && item->isEnabled();
}

QString text(QWindow& window) {
    QStringList names;
    for (QAccessibleInterface* node : accessibleOfRole(window, QAccessible::StaticText))
        names << node->text(QAccessible::Name);
    // Joins every static text with '|' so one contains() can search all the visible wording of the
    // page.
    return names.join(u'|');
}

int count(QWindow& window, QAccessible::Role role, const QString& name) {
    int found = 0;
    for (QAccessibleInterface* node : accessibleOfRole(window, role))
        found += node->text(QAccessible::Name) == name;
    return found;
}

QStringList rowNames(QWindow& window) {
    QStringList names;
    // List items in tree order, each named after its schedule.
    for (QAccessibleInterface* item : accessibleOfRole(window, QAccessible::ListItem))
        names << item->text(QAccessible::Name);
    return names;
}

void doAction(QAccessibleInterface* node, const QString& action) {
    // Expects an action interface; press checks for one before calling.
    node->actionInterface()->doAction(action);
}

// Presses a named control of any role (the day buttons are checkable, so Qt reports them as
// check boxes); false when there is none.
bool press(QWindow& window, const QString& name) {
    QAccessibleInterface* node = named(window, name);
    if (!node || !node->actionInterface())
        return false;
    doAction(node, QAccessibleActionInterface::pressAction());
    return true;
}

} // namespace

class SchedulePageTest : public QObject {
    Q_OBJECT

    // Presses the footer's "Schedule" and waits until the page is fully shown.
    static bool openPage(ShownPopup& popup) {
        // Fails at once if the footer has no Schedule button to press.
        if (!pressButton(popup.window, QStringLiteral("Schedule")))
            return false;
        // Waits for the switch's title, not just its presence, so the page change and fade are
        // over before the test acts.
        return QTest::qWaitFor(
            [&] { return fullyShown(named(popup.window, QStringLiteral("Auto-Switch Layouts"))); });
    }

    static bool openForm(ShownPopup& popup) {
        if (!pressButton(popup.window, QStringLiteral("Add Schedule")))
            return false;
        // The Name field being fully shown means the form's opening transition has ended.
        return QTest::qWaitFor(
            [&] { return fullyShown(named(popup.window, QStringLiteral("Name"))); });
    }

    // Sends one key click per character to the window, so the text lands in whichever control has
    // focus; the form focuses Name on opening.
    static void typeText(QWindow& window, const QString& typed) {
        for (const QChar c : typed)
            QTest::keyClick(&window, c.toLatin1());
    }

private Q_SLOTS:
    // Pins the look so grabs can match the reference pictures.
    void initTestCase() { QVERIFY(pinPictureLook()); }

    void switchShowsTheEditor() {
        UiFixture ui(threeLayouts());
        ShownPopup popup(ui);
        QVERIFY(openPage(popup));
        QWindow& window = popup.window;
        QAccessibleInterface* feature = named(window, QStringLiteral("Auto-Switch Layouts"));
        QVERIFY2(feature, qPrintable(describeTree(window)));
        // With the feature off, the switch is unchecked and neither the Add Schedule button nor
        // the empty-list text is shown.
        QVERIFY(!feature->state().checked);
        QVERIFY(!named(window, QStringLiteral("Add Schedule")));
        QVERIFY(!text(window).contains(QStringLiteral("No schedules yet")));

        // Toggling through accessibility, as a screen reader would, must switch the manager on.
        doAction(feature, QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(ui.scheduleManager->isEnabled());
        QTRY_VERIFY(named(window, QStringLiteral("Add Schedule")));
        QVERIFY(text(window).contains(QStringLiteral("No schedules yet")));
        QVERIFY(feature->state().checked);

        // Switched off elsewhere (the command line): the page follows, and can switch it on again.
        ui.scheduleManager->setEnabled(false);
        // The page follows the manager's change through signals, hence the retries.
        QTRY_VERIFY(!feature->state().checked);
        QTRY_VERIFY(!named(window, QStringLiteral("Add Schedule")));
        doAction(feature, QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(ui.scheduleManager->isEnabled());
        QTRY_VERIFY(named(window, QStringLiteral("Add Schedule")));
    }

    void addingAScheduleThroughTheForm() {
        UiFixture ui(threeLayouts());
        // Noon on a Monday, inside the window the form will describe, so the new schedule applies
        // at once.
        ui.clock.set(mondayAt(12, 0));
        ui.schedules()->setEnabled(true);
        ShownPopup popup(ui);
        QWindow& window = popup.window;
        QVERIFY(openPage(popup));
        QVERIFY(openForm(popup));
        QVERIFY(findAccessible(window, QAccessible::Heading, QStringLiteral("New Schedule")));
        // With the form open and no schedules, the empty-list text gives way to the form.
        QVERIFY(!text(window).contains(QStringLiteral("No schedules yet")));
        QVERIFY(!named(window, QStringLiteral("Add Schedule")));
        // The layout choice opens on the first layout, whose name is its description.
        QCOMPARE(named(window, QStringLiteral("Layout"))->text(QAccessible::Description),
                 QStringLiteral("Coding"));
        // Name has focus on opening, so typeText writes into it.
        QVERIFY(named(window, QStringLiteral("Name"))->state().focused);
        typeText(window, QStringLiteral("Focus"));

        // The pickers step as a screen reader asks, and show two digits.
        QAccessibleInterface* startHour = named(window, QStringLiteral("Start hour"));
        QVERIFY2(startHour, qPrintable(describeTree(window)));
        QCOMPARE(startHour->text(QAccessible::Description), QStringLiteral("09"));
        // One increase steps the start hour from 09 to 10.
        doAction(startHour, QAccessibleActionInterface::increaseAction());
        QTRY_COMPARE(startHour->text(QAccessible::Description), QStringLiteral("10"));
        QAccessibleInterface* endMinute = named(window, QStringLiteral("End minute"));
        // End minute steps by five, 00 to 05, and keeps two digits.
        doAction(endMinute, QAccessibleActionInterface::increaseAction());
        QTRY_COMPARE(endMinute->text(QAccessible::Description), QStringLiteral("05"));

        // The days start as Monday to Friday, and screen readers are told so.
        for (const QString& day : weekdayNames)
            QVERIFY2(named(window, day)->state().checked, qPrintable(day));
        // Day buttons are checkable; Saturday starts unchecked.
        QVERIFY(named(window, QStringLiteral("Saturday"))->state().checkable);
        QVERIFY(!named(window, QStringLiteral("Saturday"))->state().checked);
        // Weekends replaces the weekdays instead of adding to them.
        QVERIFY(pressButton(window, QStringLiteral("Weekends")));
        QTRY_VERIFY(named(window, QStringLiteral("Saturday"))->state().checked);
        QVERIFY(named(window, QStringLiteral("Sunday"))->state().checked);
        QVERIFY(!named(window, QStringLiteral("Monday"))->state().checked);
        // Monday is added back by pressing its check box.
        QVERIFY(press(window, QStringLiteral("Monday")));
        QTRY_VERIFY(named(window, QStringLiteral("Monday"))->state().checked);

        // Add is usable here: a name, the first layout and three days.
        QVERIFY(pressButton(window, QStringLiteral("Add")));
        QCOMPARE(ui.scheduleManager->schedules().size(), size_t(1));
        const LayoutSchedule& added = ui.scheduleManager->schedules()[0];
        QCOMPARE(added.name, QStringLiteral("Focus"));
        QCOMPARE(added.layoutId, ui.store().layouts()[0].id);
        // 10:00 from the hour step, 17:05 from the default 17 plus the minute step.
        QCOMPARE(
            (QList<qint64>{added.startHour, added.startMinute, added.endHour, added.endMinute}),
            (QList<qint64>{10, 0, 17, 5}));
        QCOMPARE(added.daysOfWeek,
                 (std::vector<bool>{true, false, false, false, false, true, true}));

        // Success closes the form and brings back the Add Schedule button.
        QTRY_VERIFY(!findAccessible(window, QAccessible::Heading, QStringLiteral("New Schedule")));
        QTRY_VERIFY(named(window, QStringLiteral("Add Schedule")));
        QVERIFY(findAccessible(window, QAccessible::List, QStringLiteral("Schedules")));
        // The new row is laid out at the next polish.
        QAccessibleInterface* row = nullptr;
        // Assigned inside the retried condition so the row found is the one checked below.
        QTRY_VERIFY((row = findAccessible(window, QAccessible::ListItem, QStringLiteral("Focus"))));
        QCOMPARE(row->text(QAccessible::Description),
                 QStringLiteral("Coding • 10:00 – 17:05 • Mon, Sat, Sun"));
        // Its window is open now: it applies at once and is marked active.
        QTRY_COMPARE(ui.scheduledLayouts, QStringList{QStringLiteral("Coding")});
        // Exactly one row shows the ACTIVE text.
        QTRY_COMPARE(count(window, QAccessible::StaticText, QStringLiteral("ACTIVE")), 1);
    }

    void addEnablingRules_data() {
        QTest::addColumn<bool>("withLayouts");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("name, layout and weekdays") << true << "Work" << QStringList{} << true;
        QTest::newRow("weekends instead") << true << "Work" << QStringList{"Weekends"} << true;
        QTest::newRow("no name") << true << "" << QStringList{} << false;
        // Stored, a blank name would make the whole stored list unreadable at the next start.
        QTest::newRow("a name of one space") << true << " " << QStringList{} << false;
        // Unticking the five default weekdays leaves no day chosen.
        QTest::newRow("every day cleared") << true << "Work" << weekdayNames << false;
        // Every day after clearing restores a valid set.
        QTest::newRow("cleared, then Every day")
            << true << "Work" << (weekdayNames + QStringList{"Every day"}) << true;
        // With no layouts the choice stays on the placeholder, so nothing can be added.
        QTest::newRow("no layouts saved") << false << "Work" << QStringList{} << false;
    }

    void addEnablingRules() {
        QFETCH(bool, withLayouts);
        QFETCH(QString, typed);
        QFETCH(QStringList, presses);
        QFETCH(bool, canAdd);
        UiFixture ui(withLayouts ? threeLayouts() : std::vector<Layout>{});
        ui.schedules()->setEnabled(true);
        ShownPopup popup(ui);
        QWindow& window = popup.window;
        QVERIFY(openPage(popup));
        QVERIFY(openForm(popup));
        QCOMPARE(named(window, QStringLiteral("Layout"))->text(QAccessible::Description),
                 withLayouts ? QStringLiteral("Coding") : QStringLiteral("Select..."));
        typeText(window, typed);
        for (const QString& name : presses)
            QVERIFY2(press(window, name), qPrintable(name));
        // Judged from the item's enabled state, retried until the binding catches up with the
        // typing and presses.
        QTRY_COMPARE(usable(named(window, QStringLiteral("Add"))), canAdd);
        // Pressed even when disabled, to prove nothing is added then.
        QVERIFY(pressButton(window, QStringLiteral("Add")));
        QCOMPARE(ui.scheduleManager->schedules().size(), size_t(canAdd ? 1 : 0));
        // The form closes only when the add succeeded.
        QTRY_COMPARE(findAccessible(window, QAccessible::Heading, QStringLiteral("New Schedule")) ==
                         nullptr,
                     canAdd);
    }

    void rowsToggleAndDeleteWithoutAQuestion() {
        UiFixture ui(threeLayouts());
        // At 06:00 on a Monday neither Work's 9–17 nor Evening's 19–23 window is open.
        ui.clock.set(mondayAt(6, 0));
        ScheduleManager& manager = *ui.schedules();
        manager.setEnabled(true);
        manager.addSchedule(
            makeSchedule(QStringLiteral("Work"), ui.store().layouts()[0].id, 9, 17));
        manager.addSchedule(
            makeSchedule(QStringLiteral("Evening"), ui.store().layouts()[2].id, 19, 23, everyDay));
        ShownPopup popup(ui);
        QWindow& window = popup.window;
        QVERIFY(openPage(popup));
        QVERIFY(findAccessible(window, QAccessible::List, QStringLiteral("Schedules")));
        QCOMPARE(rowNames(window), (QStringList{"Work", "Evening"}));

        // Row buttons are named after the action and the row; the Disable label turns into Enable
        // once the schedule is off.
        QVERIFY(pressButton(window, QStringLiteral("Disable Work")));
        QVERIFY(!manager.schedules()[0].enabled);
        QTRY_VERIFY(named(window, QStringLiteral("Enable Work")));
        QVERIFY(!named(window, QStringLiteral("Disable Work")));
        QVERIFY(pressButton(window, QStringLiteral("Enable Work")));
        QVERIFY(manager.schedules()[0].enabled);

        // Deleting takes effect immediately: no alert and no dialog appear first.
        QVERIFY(pressButton(window, QStringLiteral("Delete Evening")));
        QCOMPARE(manager.schedules().size(), size_t(1));
        QTRY_COMPARE(rowNames(window), QStringList{"Work"});
        QVERIFY(ui.alerts.isEmpty());
        QCOMPARE(accessibleOfRole(window, QAccessible::Dialog).size(), 0);

        QVERIFY(pressButton(window, QStringLiteral("Delete Work")));
        // Deleting the last row brings back the empty-list text.
        QTRY_VERIFY(text(window).contains(QStringLiteral("No schedules yet")));
        QVERIFY(manager.schedules().empty());
    }

    void activeBadgeAndUnknownLayout() {
        UiFixture ui(threeLayouts());
        // At 10:00 on a Monday only Work Hours qualifies: Standup is disabled and its 9:00–9:30
        // window is closed, Evening starts at 19:00 and Old Project runs on weekends.
        ui.clock.set(mondayAt(10, 0));
        ScheduleManager& manager = *ui.schedules();
        const std::vector<Layout>& layouts = ui.store().layouts();
        manager.addSchedule(makeSchedule(QStringLiteral("Work Hours"), layouts[0].id, 9, 17));
        LayoutSchedule standup = makeSchedule(QStringLiteral("Standup"), layouts[1].id, 9, 9,
                                              {true, false, true, false, true, false, false});
        standup.endMinute = 30;
        standup.enabled = false;
        manager.addSchedule(standup);
        manager.addSchedule(
            makeSchedule(QStringLiteral("Evening"), layouts[2].id, 19, 23, everyDay));
        // A fresh id matches no layout in the store, so this row shows Unknown Layout.
        manager.addSchedule(makeSchedule(QStringLiteral("Old Project"), QUuid::createUuid(), 8, 12,
                                         {false, false, false, false, false, true, true}));
        manager.setEnabled(true);
        ShownPopup popup(ui);
        QWindow& window = popup.window;
        QVERIFY(openPage(popup));
        QCOMPARE(rowNames(window),
                 (QStringList{"Work Hours", "Standup", "Evening", "Old Project"}));

        QAccessibleInterface* unknown =
            findAccessible(window, QAccessible::ListItem, QStringLiteral("Old Project"));
        QCOMPARE(unknown->text(QAccessible::Description),
                 QStringLiteral("Unknown Layout • 08:00 – 12:00 • Weekends"));

        // The badge sits in the active row only.
        const auto activeRow = [&]() -> QString {
            // For each ACTIVE text, climbs to the enclosing list item and returns its name; an
            // empty string means no row is marked.
            for (QAccessibleInterface* node : accessibleOfRole(window, QAccessible::StaticText)) {
                if (node->text(QAccessible::Name) != QStringLiteral("ACTIVE"))
                    continue;
                for (QAccessibleInterface* up = node->parent(); up; up = up->parent()) {
                    if (up->role() == QAccessible::ListItem)
                        return up->text(QAccessible::Name);
                }
            }
            return {};
        };
        QTRY_COMPARE(activeRow(), QStringLiteral("Work Hours"));
        QCOMPARE(count(window, QAccessible::StaticText, QStringLiteral("ACTIVE")), 1);
        QVERIFY(named(window, QStringLiteral("Enable Standup")));
        // The reference picture is taken in this state, with one active row, one disabled row and
        // one unknown layout.
        compareGrab(popup.window, QStringLiteral("schedule-page"));

        // Switching the active row off shows at the manager's next check, not at once.
        QVERIFY(pressButton(window, QStringLiteral("Disable Work Hours")));
        // Lets the page process the press; the mark must still sit on Work Hours.
        QCoreApplication::processEvents();
        QCOMPARE(activeRow(), QStringLiteral("Work Hours"));
        manager.checkSchedules(); // the 15-second tick
        QTRY_COMPARE(activeRow(), QString());

        // 20:00 falls inside Evening's 19–23 window, which covers every day.
        ui.clock.set(mondayAt(20, 0));
        manager.checkSchedules();
        QTRY_COMPARE(activeRow(), QStringLiteral("Evening"));
    }

    void formPictureAndPageShownAgain() {
        UiFixture ui(threeLayouts());
        ui.schedules()->setEnabled(true);
        ShownPopup popup(ui);
        QWindow& window = popup.window;
        QVERIFY(openPage(popup));
        QVERIFY(openForm(popup));
        typeText(window, QStringLiteral("Work Hours"));
        QTRY_VERIFY(usable(named(window, QStringLiteral("Add"))));
        // Waits for the Add button's fade to end so the picture shows it fully drawn.
        QVERIFY(QTest::qWaitFor([&] { return fullyShown(named(window, QStringLiteral("Add"))); }));
        // The form is compared with both its light and dark references.
        compareGrabLightAndDark(popup.window, QStringLiteral("schedule-form"));
        // The layout choice's list, open.
        QAccessibleInterface* layoutChoice =
            findAccessible(window, QAccessible::ComboBox, QStringLiteral("Layout"));
        QVERIFY(layoutChoice);
        // Opens the combo box's list through its popup property instead of clicking.
        QObject* list = layoutChoice->object()->property("popup").value<QObject*>();
        QVERIFY(list);
        QMetaObject::invokeMethod(list, "open");
        QTRY_VERIFY(list->property("opened").toBool());
        compareGrabLightAndDark(popup.window, QStringLiteral("schedule-form-list"));
        QMetaObject::invokeMethod(list, "close");
        // Waits until the list is hidden so the Back press reaches the page.
        QTRY_VERIFY(!list->property("visible").toBool());

        // The page is made afresh each time it is shown, with the form closed.
        QVERIFY(pressButton(window, QStringLiteral("Back")));
        // The footer's button, not the page's title of the same word.
        QTRY_VERIFY(
            fullyShown(findAccessible(window, QAccessible::Button, QStringLiteral("Schedule"))));
        // Reopening after Back shows the page rebuilt with the form closed.
        QVERIFY(openPage(popup));
        QVERIFY(named(window, QStringLiteral("Add Schedule")));
        QVERIFY(!findAccessible(window, QAccessible::Heading, QStringLiteral("New Schedule")));
    }
};

QTEST_MAIN(SchedulePageTest)
#include "SchedulePageTest.moc"
