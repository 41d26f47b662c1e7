// The scheduling page's models over a resident Tavorin with schedules on a manual clock: the
// list follows the manager and the store row by row, the ACTIVE mark follows the manager's
// check, and the add form's rules decide what can be added.
#include "ScheduleFixtures.h"
#include "UiFixture.h"

#include "model/ScheduleJson.h"
#include "support/UuidText.h"
#include "ui/ScheduleEditor.h"
#include "ui/ScheduleForm.h"
#include "ui/ScheduleListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Reads NameRole row by row in display order, so comparing the result with managerNames checks
// both the contents and the order the list shows against the manager.
QStringList rowNames(const ScheduleListModel& list) {
    QStringList names;
    for (int row = 0; row < list.rowCount(); ++row)
        names << list.index(row).data(ScheduleListModel::NameRole).toString();
    return names;
}

// Names in the order the manager's schedules() returns them, which is the reference the list's
// rows must match.
QStringList managerNames(const ScheduleManager& manager) {
    QStringList names;
    for (const LayoutSchedule& s : manager.schedules())
        names << s.name;
    return names;
}

// Turns the form's list of variants into the same vector<bool> shape as the fixture day sets, so
// the two compare directly; index 0 is Monday, as weekdays shows.
std::vector<bool> formDays(const ScheduleForm& form) {
    std::vector<bool> days;
    for (const QVariant& day : form.days())
        days.push_back(day.toBool());
    return days;
}

// A resident with the three layouts, its editor attached as when the page is first shown.
struct EditorFixture : UiFixture {
    // Bound once in the constructor to the models' editor and to the list and form the editor
    // hands out; tests then reach all three without going through models again.
    ScheduleEditor& editor;
    ScheduleListModel& list;
    ScheduleForm& form;
    // Stays null until the constructor has called pageShown, because the manager is only looked up
    // when the page is first shown.
    ScheduleManager* manager = nullptr;

    // Seeds the three layouts by default; passing an empty vector gives the case with no layouts
    // to choose from.
    explicit EditorFixture(const std::vector<Layout>& seeded = threeLayouts())
        : UiFixture(seeded), editor(*models->schedules()), list(*editor.list()),
          form(*editor.form()) {
        // Set before the page is shown, so every check from here on reads 10:00 on a Monday; the
        // active-mark and add tests count on that time.
        clock.set(mondayAt(10, 0));
        editor.pageShown();
        // Read only after pageShown, since before it scheduleManager holds nothing.
        manager = scheduleManager.get();
    }
    // Indexes the store's current layouts, so after a removal the same index names a different
    // layout; layoutChoiceFollowsTheStore relies on this shift.
    const Layout& layout(size_t index) { return store().layouts().at(index); }
};

} // namespace

class ScheduleModelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Before pageShown there is no manager and the editor reports itself unavailable; the first
    // showing creates both.
    void managerIsLookedUpWhenThePageIsFirstShown() {
        // Making the interface must not start schedules ahead of the session's own start.
        UiFixture ui(threeLayouts());
        QVERIFY(!ui.scheduleManager);
        QVERIFY(!ui.models->schedules()->available());
        ui.models->schedules()->pageShown();
        QVERIFY(ui.scheduleManager);
        QVERIFY(ui.models->schedules()->available());
    }

    // Checks both ways a lookup can fail: an empty lookup and one that returns null. Each must
    // leave the editor unavailable, with everything that would reach the manager refused.
    void noManagerMeansNoSchedules() {
        UiFixture ui(threeLayouts());
        for (const ScheduleEditor::ManagerLookup& lookup :
             {ScheduleEditor::ManagerLookup{}, ScheduleEditor::ManagerLookup{[] {
                  return static_cast<ScheduleManager*>(nullptr);
              }}}) {
            // Built straight on the store with the lookup under test, so it does not depend on the
            // editor that ui.models made.
            ScheduleEditor editor(ui.store(), lookup);
            editor.pageShown();
            QVERIFY(!editor.available());
            // Without a manager, switching the feature on must not stick.
            editor.setEnabled(true);
            QVERIFY(!editor.isEnabled());
            QCOMPARE(editor.list()->count(), 0);
            editor.form()->open();
            editor.form()->setName(QStringLiteral("Work"));
            // A name, the default layout and weekdays would be enough with a manager; here canAdd
            // and add still refuse.
            QVERIFY(!editor.form()->canAdd());
            QVERIFY(!editor.form()->add());
        }
    }

    // The list must report each manager change as row-level signals, never as a reset.
    void listFollowsTheManagerRowByRow() {
        EditorFixture ui;
        // The tester checks the model's consistency after every signal and fails this test through
        // QtTest if a row count or index is wrong.
        QAbstractItemModelTester tester(&ui.list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&ui.list, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&ui.list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&ui.list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&ui.list, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&ui.list, &QAbstractItemModel::dataChanged);

        // Three adds of 9–17 weekday schedules, each expected to show up as one rowsInserted.
        for (const char* name : {"Work", "Calls", "Reading"})
            ui.manager->addSchedule(
                makeSchedule(QString::fromLatin1(name), ui.layout(0).id, 9, 17));
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(rowNames(ui.list), managerNames(*ui.manager));

        // Toggling by the text form of the middle row's id disables that schedule; only row 1
        // reports dataChanged.
        ui.list.toggle(uuidText(ui.manager->schedules()[1].id));
        QVERIFY(!ui.manager->schedules()[1].enabled);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QVERIFY(!ui.list.index(1).data(ScheduleListModel::EnabledRole).toBool());

        // Removing the first row by id sends one rowsRemoved and leaves Calls then Reading.
        ui.list.remove(uuidText(ui.manager->schedules()[0].id));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(rowNames(ui.list), (QStringList{"Calls", "Reading"}));

        // Another process stores the list in another order; the rows move, nothing resets.
        QVERIFY(ui.manager->saveSchedules());
        // A reversed copy written under the manager's storage key stands for another process
        // saving the list in a different order; reloadSchedules then reads it back.
        std::vector<LayoutSchedule> reversed(ui.manager->schedules().rbegin(),
                                             ui.manager->schedules().rend());
        ui.preferences->setBytes(ScheduleManager::storageKey, encodeSchedules(reversed));
        // With two rows, the reversal is a single move, so exactly one rowsMoved is expected.
        ui.manager->reloadSchedules();
        QCOMPARE(managerNames(*ui.manager), (QStringList{"Reading", "Calls"}));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(rowNames(ui.list), managerNames(*ui.manager));

        // Unknown or malformed ids from the page change nothing.
        ui.list.toggle(QStringLiteral("not an id"));
        // A fresh random id matches no row, so neither this remove nor the malformed toggle above
        // changes anything.
        ui.list.remove(uuidText(QUuid::createUuid()));
        QCOMPARE(ui.manager->schedules().size(), size_t(2));
        // Zero resets across the whole test: every change above reached the view as inserts,
        // removes, moves or data changes.
        QCOMPARE(resets.count(), 0);
    }

    // The subtitle joins the layout's name, the window as HH:MM – HH:MM and a summary of the days.
    void subtitleNamesTheLayoutWindowAndDays() {
        EditorFixture ui;
        LayoutSchedule work = makeSchedule(QStringLiteral("Work"), ui.layout(0).id, 9, 17);
        // Turns the 9–17 window into 09:00 – 17:30.
        work.endMinute = 30;
        ui.manager->addSchedule(work);
        // Starts at 22 and ends at 6, across midnight; the subtitle shows both times as given, not
        // reordered.
        ui.manager->addSchedule(
            makeSchedule(QStringLiteral("Weekend"), ui.layout(2).id, 22, 6, weekends));
        const auto subtitle = [&](int row) {
            return ui.list.index(row).data(ScheduleListModel::SubtitleRole).toString();
        };
        QCOMPARE(subtitle(0), QStringLiteral("Coding • 09:00 – 17:30 • Weekdays"));
        QCOMPARE(subtitle(1), QStringLiteral("Reading • 22:00 – 06:00 • Weekends"));

        QSignalSpy changed(&ui.list, &QAbstractItemModel::dataChanged);
        // Renaming the layout in the store must refresh the subtitle, with SubtitleRole among the
        // changed roles.
        ui.store().renameLayout(ui.layout(0).id, QStringLiteral("Deep Work"));
        QCOMPARE(subtitle(0), QStringLiteral("Deep Work • 09:00 – 17:30 • Weekdays"));
        QVERIFY(!changed.isEmpty());
        // Argument 2 of dataChanged is the list of changed roles.
        QVERIFY(changed.last().at(2).value<QList<int>>().contains(ScheduleListModel::SubtitleRole));

        // The schedule of a removed layout stays, and says so.
        ui.store().removeLayout(Layout(ui.layout(0)));
        // Removing Coding keeps its schedule in the list, now shown as Unknown Layout.
        QCOMPARE(ui.list.count(), 2);
        QCOMPARE(subtitle(0), QStringLiteral("Unknown Layout • 09:00 – 17:30 • Weekdays"));
    }

    // A layout name with a direction override left open leaves the rest of the line in order.
    void subtitleKeepsItsOrderAfterAnOverride() {
        EditorFixture ui;
        // U+202E starts a right-to-left override and the name never closes it.
        ui.store().renameLayout(ui.layout(0).id, QStringLiteral("Deep\u202eWork"));
        ui.manager->addSchedule(makeSchedule(QStringLiteral("Work"), ui.layout(0).id, 9, 17));
        const QString subtitle = ui.list.index(0).data(ScheduleListModel::SubtitleRole).toString();
        const QString rest = QStringLiteral(" • 09:00 – 17:00 • Weekdays");
        // The fixed tail must reach the subtitle unchanged; its 27 characters follow the
        // 9-character name, 36 in all.
        QVERIFY(subtitle.endsWith(rest));
        // A one-line layout gives caret positions to compare from left to right.
        QTextLayout layout(subtitle);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        // With 36 characters the loop compares positions 10 to 35 in pairs, from one past the
        // boundary after the name; each must lie right of the one before, so the tail reads left
        // to right after the override.
        for (qsizetype i = subtitle.size() - rest.size() + 1; i + 1 < subtitle.size(); ++i)
            QVERIFY2(line.cursorToX(int(i)) < line.cursorToX(int(i + 1)), qPrintable(subtitle));
    }

    // The ACTIVE mark reflects the manager's last check, not the schedule's own enabled flag.
    void activeMarkFollowsTheManagersCheck() {
        EditorFixture ui;
        // At 10:00 on a Monday, Early's 6–8 window is closed and Work's 9–17 window is open.
        ui.manager->addSchedule(makeSchedule(QStringLiteral("Early"), ui.layout(0).id, 6, 8));
        ui.manager->addSchedule(makeSchedule(QStringLiteral("Work"), ui.layout(1).id, 9, 17));
        const auto active = [&](int row) {
            return ui.list.index(row).data(ScheduleListModel::ActiveRole).toBool();
        };
        // Nothing is active before the feature is switched on.
        QVERIFY(!active(0) && !active(1));
        QSignalSpy changed(&ui.list, &QAbstractItemModel::dataChanged);
        ui.editor.setEnabled(true); // checks at once: 10:00 on a Monday
        QVERIFY(ui.manager->isEnabled());
        QVERIFY(!active(0) && active(1));
        // The check changes only row 1's mark, in one dataChanged naming ActiveRole alone.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(2).value<QList<int>>(),
                 QList<int>{ScheduleListModel::ActiveRole});

        // Disabling the row shows at the next check, not at once.
        ui.list.toggle(uuidText(ui.manager->schedules()[1].id));
        // Toggling Work off changes its enabled flag but the mark stays until the manager checks
        // again.
        QVERIFY(active(1));
        ui.manager->checkSchedules();
        QVERIFY(!active(1));

        // Re-enables Work, then moves the clock to 07:00, where only Early's window is open.
        ui.list.toggle(uuidText(ui.manager->schedules()[1].id));
        ui.clock.set(mondayAt(7, 0));
        ui.manager->checkSchedules();
        QVERIFY(active(0) && !active(1));
        // Switching the feature off clears every mark at once, without waiting for a check.
        ui.editor.setEnabled(false);
        QVERIFY(!active(0) && !active(1));
    }

    // Layout index 0 is the "Select..." placeholder, so 1 to 3 pick the three layouts; only the
    // end hour varies against the form's default start of 9.
    void formEnablingRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("layoutIndex");
        QTest::addColumn<std::vector<bool>>("days");
        QTest::addColumn<int>("endHour");
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("named, a layout, weekdays") << "Work" << 1 << weekdays << 17 << true;
        QTest::newRow("one day") << "Work" << 3 << std::vector<bool>{false, false, true, false,
                                                                     false, false, false}
                                 << 17 << true;
        QTest::newRow("window across midnight") << "Night" << 1 << everyDay << 6 << true;
        QTest::newRow("name with spaces around") << " Work " << 1 << weekdays << 17 << true;
        // 256 characters is the longest name accepted; the next row checks that 257 is refused.
        QTest::newRow("longest name") << QString(256, u'n') << 1 << weekdays << 17 << true;
        QTest::newRow("no name") << "" << 1 << weekdays << 17 << false;
        // The stored list's reader refuses a blank or overlong name, which would make every
        // schedule unreadable at the next start.
        QTest::newRow("name of one space") << " " << 1 << weekdays << 17 << false;
        QTest::newRow("name too long") << QString(257, u'n') << 1 << weekdays << 17 << false;
        QTest::newRow("no layout chosen") << "Work" << 0 << weekdays << 17 << false;
        QTest::newRow("no days") << "Work" << 1 << noDays << 17 << false;
        // An end hour of 9 equals the default start of 09:00, giving an empty window, which is
        // refused.
        QTest::newRow("starts when it ends") << "Work" << 1 << weekdays << 9 << false;
    }

    void formEnablingRules() {
        QFETCH(QString, name);
        QFETCH(int, layoutIndex);
        QFETCH(std::vector<bool>, days);
        QFETCH(int, endHour);
        QFETCH(bool, canAdd);
        EditorFixture ui;
        ui.form.open();
        ui.form.setName(name);
        ui.form.setLayoutIndex(layoutIndex);
        // toggleDay flips a day, so only the days that differ from the form's opening weekdays are
        // toggled.
        for (int day = 0; day < 7; ++day) {
            if (formDays(ui.form)[size_t(day)] != days[size_t(day)])
                ui.form.toggleDay(day);
        }
        ui.form.setEndHour(endHour);
        // Confirms the toggles produced the intended set before judging the rules.
        QCOMPARE(formDays(ui.form), days);
        QCOMPARE(ui.form.canAdd(), canAdd);
        // add gives the same verdict as canAdd; success closes the form and stores one schedule,
        // refusal leaves the form open and the manager empty.
        QCOMPARE(ui.form.add(), canAdd);
        QCOMPARE(ui.manager->schedules().size(), size_t(canAdd ? 1 : 0));
        QCOMPARE(ui.form.isOpen(), !canAdd);
        // The name is stored as typed, so " Work " keeps its spaces.
        if (canAdd)
            QCOMPARE(ui.manager->schedules()[0].name, name); // as typed
    }

    void openingResetsAndPresetsSetTheDays() {
        EditorFixture ui;
        ScheduleForm& form = ui.form;
        QSignalSpy canAddChanges(&form, &ScheduleForm::canAddChanged);
        // Opening fills the defaults: empty name, the first layout, 09:00–17:00 and weekdays.
        form.open();
        QVERIFY(form.isOpen());
        QCOMPARE(form.name(), QString());
        // Index 1 is the first real layout; 0 would be the placeholder.
        QCOMPARE(form.layoutIndex(), 1);
        QCOMPARE(form.layoutId(), std::optional<QUuid>(ui.layout(0).id));
        QCOMPARE(
            (QList<int>{form.startHour(), form.startMinute(), form.endHour(), form.endMinute()}),
            (QList<int>{9, 0, 17, 0}));
        QCOMPARE(formDays(form), weekdays);

        // Each preset replaces the whole set of days instead of adding to it.
        form.chooseWeekends();
        QCOMPARE(formDays(form), weekends);
        form.chooseEveryDay();
        QCOMPARE(formDays(form), everyDay);
        // Day 6 is Sunday; toggling it off leaves Monday to Saturday.
        form.toggleDay(6);
        QCOMPARE(formDays(form), (std::vector<bool>{true, true, true, true, true, true, false}));
        form.chooseWeekdays();
        QCOMPARE(formDays(form), weekdays);
        form.toggleDay(7); // no such day
        QCOMPARE(formDays(form), weekdays);

        // The pickers offer hours 0-23 and five-minute steps; nothing else gets in.
        form.setStartHour(8);
        // 8:05 to 23:55 are in range and on five-minute steps, so all four are taken.
        form.setStartMinute(5);
        form.setEndHour(23);
        form.setEndMinute(55);
        // Hours outside 0–23 are ignored, leaving the end hour at 23.
        for (int bad : {-1, 24, 60})
            form.setEndHour(bad);
        // Minutes that are negative, 60 or not a multiple of five are ignored, leaving 55.
        for (int bad : {-5, 7, 60})
            form.setEndMinute(bad);
        QCOMPARE(
            (QList<int>{form.startHour(), form.startMinute(), form.endHour(), form.endMinute()}),
            (QList<int>{8, 5, 23, 55}));

        // Cancel hides the form and keeps the fields; opening again starts afresh.
        form.setName(QStringLiteral("Late"));
        // A name, the default layout, weekdays and 08:05–23:55 make the form addable.
        QVERIFY(form.canAdd());
        form.cancel();
        QVERIFY(!form.isOpen());
        QCOMPARE(form.name(), QStringLiteral("Late"));
        QCOMPARE(form.startHour(), 8);
        form.open();
        QCOMPARE(form.name(), QString());
        QCOMPARE(form.startHour(), 9);
        // Reopening clears the name again, so adding is refused.
        QVERIFY(!form.canAdd());
        QCOMPARE(canAddChanges.count(), 2); // once on, once off
        QVERIFY(ui.manager->schedules().empty());
    }

    void addMakesTheScheduleTheFieldsDescribe() {
        EditorFixture ui;
        // With the feature on, the new schedule is applied as soon as it is added.
        ui.editor.setEnabled(true);
        ui.form.open();
        ui.form.setName(QStringLiteral("Late shift"));
        // Index 2 is the second layout, Meetings.
        ui.form.setLayoutIndex(2);
        ui.form.setStartHour(9);
        ui.form.setStartMinute(45);
        ui.form.setEndHour(11);
        ui.form.setEndMinute(5);
        // Day 4 is Friday; toggling it off the default weekdays leaves Monday to Thursday.
        ui.form.toggleDay(4);
        QVERIFY(ui.form.add());
        QVERIFY(!ui.form.isOpen());
        QCOMPARE(ui.manager->schedules().size(), size_t(1));
        const LayoutSchedule& added = ui.manager->schedules()[0];
        QVERIFY(!added.id.isNull());
        QCOMPARE(added.layoutId, ui.layout(1).id);
        // A schedule added from the form starts enabled.
        QVERIFY(added.enabled);
        QCOMPARE(added.name, QStringLiteral("Late shift"));
        QCOMPARE(
            (QList<qint64>{added.startHour, added.startMinute, added.endHour, added.endMinute}),
            (QList<qint64>{9, 45, 11, 5}));
        QCOMPARE(added.daysOfWeek,
                 (std::vector<bool>{true, true, true, true, false, false, false}));
        // Its window is open (10:00 on a Monday): it applies at once, as any schedule added.
        QTRY_COMPARE(ui.scheduledLayouts, QStringList{QStringLiteral("Meetings")});
        // Row 0 carries the ACTIVE mark, matching the layout applied above.
        QVERIFY(ui.list.index(0).data(ScheduleListModel::ActiveRole).toBool());

        // A second add gets an identifier of its own.
        ui.form.open();
        // Same name as before; names need not be unique, only ids differ.
        ui.form.setName(QStringLiteral("Late shift"));
        QVERIFY(ui.form.add());
        QVERIFY(ui.manager->schedules()[1].id != added.id);
    }

    void layoutChoiceFollowsTheStore() {
        EditorFixture ui;
        ScheduleForm& form = ui.form;
        // Choices are the placeholder followed by the store's layout names in store order.
        QCOMPARE(form.layoutChoices(), (QStringList{"Select...", "Coding", "Meetings", "Reading"}));
        form.open();
        form.setName(QStringLiteral("Work"));
        // Index 3 maps to the third layout, Reading.
        form.setLayoutIndex(3);
        QCOMPARE(form.layoutId(), std::optional<QUuid>(ui.layout(2).id));

        // A change that leaves the names alone leaves the picker alone.
        QSignalSpy choiceChanges(&form, &ScheduleForm::layoutChoicesChanged);
        QSignalSpy indexChanges(&form, &ScheduleForm::layoutIndexChanged);
        // Changing excluded apps leaves the layout names alone, so neither the choices nor the
        // index signal.
        ui.store().toggleExcludedApp(ui.layout(0).id, QStringLiteral("org.example.Editor"));
        QCOMPARE(choiceChanges.count(), 0);
        QCOMPARE(indexChanges.count(), 0);

        // Another layout leaving moves the chosen one up a place; the choice stays.
        ui.store().removeLayout(Layout(ui.layout(0)));
        // Removing Coding shifts Reading from index 3 to 2; the form follows it rather than
        // keeping the old number.
        QCOMPARE(form.layoutChoices(), (QStringList{"Select...", "Meetings", "Reading"}));
        QCOMPARE(form.layoutIndex(), 2);
        QVERIFY(!indexChanges.isEmpty());
        // After the removal, layout(1) is Reading; renaming it changes its label but not the
        // choice.
        ui.store().renameLayout(ui.layout(1).id, QStringLiteral("Books"));
        QCOMPARE(form.layoutChoices(), (QStringList{"Select...", "Meetings", "Books"}));
        QVERIFY(form.canAdd());

        // The chosen layout leaving goes back to "Select...", and nothing can be added.
        ui.store().removeLayout(Layout(ui.layout(1)));
        // Removing the chosen layout drops the index to the placeholder and clears layoutId.
        QCOMPARE(form.layoutIndex(), 0);
        QCOMPARE(form.layoutId(), std::nullopt);
        QVERIFY(!form.canAdd());
        form.setLayoutIndex(5); // past the end
        // An index beyond the choices is ignored, so the placeholder stays.
        QCOMPARE(form.layoutIndex(), 0);
    }

    void openingWithNoLayoutsLeavesNoChoice() {
        EditorFixture ui(std::vector<Layout>{});
        ui.form.open();
        ui.form.setName(QStringLiteral("Work"));
        // With no layouts saved, only the placeholder is offered.
        QCOMPARE(ui.form.layoutChoices(), QStringList{"Select..."});
        QCOMPARE(ui.form.layoutIndex(), 0);
        QVERIFY(!ui.form.canAdd());
        // A layout saved while the form is open can then be chosen.
        ui.store().addLayout(threeLayouts()[0]);
        // A newly saved layout is not picked by itself; the index stays on the placeholder until
        // chosen.
        QVERIFY(!ui.form.canAdd());
        ui.form.setLayoutIndex(1);
        QVERIFY(ui.form.canAdd());
    }
};

QTEST_MAIN(ScheduleModelsTest)
#include "ScheduleModelsTest.moc"
