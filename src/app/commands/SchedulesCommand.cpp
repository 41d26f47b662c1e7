/*
 * Handles the schedules actions: listing with each schedule's state, adding one from NAME LAYOUT
 * HH:MM-HH:MM DAYS, removing one by name or id, and switching the whole feature on or off.
 * runSchedulesCommand picks the action from the first positional, with list as the default. Each
 * helper checks the store's problem text before reading, returns a plain int, and runs
 * synchronously inside the coroutine. Each helper flushes the output stream before returning
 * success.
 */
#include "app/commands/SchedulesCommand.h"

#include "app/commands/LayoutArgument.h"
#include "app/commands/TextOutput.h"
#include "model/FieldRules.h"
#include "model/LayoutSchedule.h"
#include "support/Clock.h"
#include "support/UuidText.h"
#include "triggers/ScheduleInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tavorin {

namespace {

// Returns an empty string when no layout has the id; callers turn that into null in JSON or
// '(missing)' in the table.
QString layoutName(const std::vector<Layout>& layouts, const QUuid& id) {
    for (const Layout& layout : layouts) {
        if (layout.id == id)
            return layout.name;
    }
    return {};
}

// Zero-pads to two digits: 9 becomes '09', and 17 stays '17'.
QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

int list(CommandContext& context, bool json) {
    StoreAccess& store = context.store();
    if (const QString problem = store.schedulesProblem(); !problem.isEmpty())
        return context.fail(problem);
    const std::vector<LayoutSchedule> schedules = store.schedules();
    const std::vector<Layout> layouts = store.layouts();
    const bool featureOn = store.schedulesEnabled();
    // The active one is the first open window in list order, and only while the feature is on.
    const SystemClock& clock = SystemClock::instance();
    // featureOn is tested first in the predicate, so isActiveNow is not called while the feature
    // is off.
    const auto active = std::ranges::find_if(
        schedules, [&](const LayoutSchedule& s) { return featureOn && s.isActiveNow(clock); });
    // Only the schedule found above reads 'active', matched by id. A later schedule that is also
    // open now shows 'on', and a disabled one shows 'off'.
    const auto stateOf = [&](const LayoutSchedule& s) {
        if (active != schedules.end() && active->id == s.id)
            return QStringLiteral("active");
        return s.enabled ? QStringLiteral("on") : QStringLiteral("off");
    };

    if (json) {
        QJsonArray array;
        for (const LayoutSchedule& s : schedules) {
            const QString layout = layoutName(layouts, s.layoutId);
            QJsonArray days;
            // daysOfWeek is written as booleans in its stored order, next to the readable 'days'
            // text.
            for (bool day : s.daysOfWeek)
                days.append(day);
            array.append(QJsonObject{
                {QStringLiteral("id"), uuidText(s.id)},
                {QStringLiteral("name"), s.name},
                {QStringLiteral("layoutId"), uuidText(s.layoutId)},
                {QStringLiteral("layout"), layout.isEmpty() ? QJsonValue() : QJsonValue(layout)},
                {QStringLiteral("enabled"), s.enabled},
                {QStringLiteral("start"), twoDigits(s.startHour) + u':' + twoDigits(s.startMinute)},
                {QStringLiteral("end"), twoDigits(s.endHour) + u':' + twoDigits(s.endMinute)},
                {QStringLiteral("daysOfWeek"), days},
                {QStringLiteral("days"), s.daysText()},
                {QStringLiteral("state"), stateOf(s)},
            });
        }
        // Unlike the other listings, this JSON is compact on one line and wrapped in an object
        // that also carries the feature's enabled flag.
        context.out() << jsonPrintable(
                             QJsonDocument(QJsonObject{{QStringLiteral("enabled"), featureOn},
                                                       {QStringLiteral("schedules"), array}})
                                 .toJson(QJsonDocument::Compact))
                      << '\n';
        context.out().flush();
        return kExitSuccess;
    }

    QTextStream& out = context.out();
    // The feature state is printed even when there are no schedules.
    out << "Schedules are switched " << (featureOn ? "on" : "off") << ".\n";
    if (schedules.empty()) {
        out << "No schedules.\n";
        out.flush();
        return kExitSuccess;
    }
    std::vector<QStringList> rows{{QStringLiteral("NAME"), QStringLiteral("LAYOUT"),
                                   QStringLiteral("TIME"), QStringLiteral("DAYS"),
                                   QStringLiteral("STATE")}};
    for (const LayoutSchedule& s : schedules) {
        const QString layout = layoutName(layouts, s.layoutId);
        rows.push_back({printable(s.name),
                        layout.isEmpty() ? QStringLiteral("(missing)") : printable(layout),
                        s.timeRangeText(), s.daysText(), stateOf(s)});
    }
    printTable(out, rows);
    out.flush();
    return kExitSuccess;
}

int add(CommandContext& context, const QStringList& args, bool disabled) {
    // args still includes the action word, so the five entries are add, NAME, LAYOUT, the time
    // range and DAYS.
    if (args.size() != 5)
        return context.failUsage(QStringLiteral("add takes NAME LAYOUT HH:MM-HH:MM DAYS"));
    const QString name = args[1];
    // A name made only of spaces is refused, but an accepted name is stored untrimmed.
    if (name.trimmed().isEmpty())
        return context.failUsage(QStringLiteral("the schedule needs a name"));
    if (const auto problem = nameLengthProblem(name))
        return context.failUsage(*problem);
    const auto range = parseTimeRange(args[3]);
    if (!range)
        return context.failUsage(
            QStringLiteral("'%1' is not a time range: write HH:MM-HH:MM with hours 00-23 and "
                           "minutes 00-59, such as 09:00-17:30")
                .arg(printable(args[3])));
    // Only an equal start and end is refused here, for example 09:00-09:00; this check does not
    // reject an end earlier than the start.
    if (range->startHour == range->endHour && range->startMinute == range->endMinute)
        return context.failUsage(QStringLiteral("'%1' starts when it ends: such a window never "
                                                "opens")
                                     .arg(printable(args[3])));
    const auto days = parseDays(args[4]);
    if (!days)
        return context.failUsage(
            QStringLiteral("'%1' is not a list of days: write daily, weekdays, weekends, or days "
                           "separated by commas as mon or monday, ranges as mon-thu")
                .arg(printable(args[4])));
    // Every check that needs no store runs first, so a malformed command fails as usage before the
    // store is read. Both the layouts and the schedules must be readable, since the layout is
    // looked up and then the schedule is stored.
    StoreAccess& store = context.store();
    if (const QString problem = store.layoutsProblem(); !problem.isEmpty())
        return context.fail(problem);
    if (const QString problem = store.schedulesProblem(); !problem.isEmpty())
        return context.fail(problem);
    QString problem;
    const auto layout = layoutFromArgument(store.layouts(), args[2], &problem);
    if (!layout)
        return context.fail(printable(problem));

    LayoutSchedule schedule;
    // Each added schedule gets a fresh id, so two schedules may share a name, and remove then
    // needs the id.
    schedule.id = QUuid::createUuid();
    schedule.layoutId = layout->id;
    schedule.enabled = !disabled;
    schedule.name = name;
    schedule.startHour = range->startHour;
    schedule.startMinute = range->startMinute;
    schedule.endHour = range->endHour;
    schedule.endMinute = range->endMinute;
    schedule.daysOfWeek = *days;
    // scheduleProblem checks the assembled schedule as a whole, after its parts were parsed one by
    // one.
    if (const auto refused = scheduleProblem(schedule))
        return context.failUsage(*refused);
    if (const StoreResult stored = store.addSchedule(schedule); !stored.ok())
        return context.fail(stored.error);
    context.out() << "Added schedule '" << printable(name) << "': " << printable(layout->name)
                  << ", " << schedule.timeRangeText() << ", " << schedule.daysText() << '\n';
    // Adding works with the feature off; this note tells how to switch it on.
    if (!store.schedulesEnabled())
        context.out() << "Schedules are switched off; 'tavorin schedules on' switches them on.\n";
    context.out().flush();
    return kExitSuccess;
}

int remove(CommandContext& context, const QStringList& args) {
    if (args.size() != 2)
        return context.failUsage(QStringLiteral("remove takes the schedule's NAME or id"));
    StoreAccess& store = context.store();
    if (const QString problem = store.schedulesProblem(); !problem.isEmpty())
        return context.fail(problem);
    const std::vector<LayoutSchedule> schedules = store.schedules();
    // Text that is not a UUID gives a null id, so only name matches count. A UUID argument matches
    // a schedule by id, or by a name equal to that text.
    const QUuid id = QUuid::fromString(args[1]);
    std::vector<LayoutSchedule> matches;
    for (const LayoutSchedule& s : schedules) {
        if ((!id.isNull() && s.id == id) || s.name == args[1])
            matches.push_back(s);
    }
    if (matches.empty())
        return context.fail(QStringLiteral("no schedule named '%1'").arg(printable(args[1])));
    // Matches sharing one id count as one schedule, and the first is removed. Matches with
    // differing ids make the name ambiguous.
    if (matches.size() > 1 &&
        std::ranges::any_of(matches, [&](const auto& s) { return s.id != matches.front().id; }))
        return context.fail(QStringLiteral("several schedules are named '%1'; name it by its id "
                                           "(see 'tavorin schedules --json')")
                                .arg(printable(args[1])));
    if (const StoreResult stored = store.removeSchedule(matches.front()); !stored.ok())
        return context.fail(stored.error);
    context.out() << "Removed schedule '" << printable(matches.front().name) << "'\n";
    context.out().flush();
    return kExitSuccess;
}

// Changes only the feature flag through the store, then prints the new state.
int setFeature(CommandContext& context, bool on) {
    if (const StoreResult stored = context.store().setSchedulesEnabled(on); !stored.ok())
        return context.fail(stored.error);
    context.out() << "Schedules are switched " << (on ? "on" : "off") << ".\n";
    context.out().flush();
    return kExitSuccess;
}

} // namespace

QCoro::Task<int> runSchedulesCommand(CommandContext& context) {
    CommandArguments args(context);
    // At most five positionals, which is add's NAME LAYOUT HH:MM-HH:MM DAYS after the action word.
    if (const auto exit = args.parse(0, 5))
        co_return *exit;
    const QStringList positional = args.positional();
    const QString action = positional.isEmpty() ? QStringLiteral("list") : positional.front();
    // 'list' with extra words, or 'on' or 'off' with any words, fall through to the 'takes no
    // arguments' error below. add and remove check their own argument counts.
    if (action == QLatin1String("list") && positional.size() <= 1)
        co_return list(context, args.isSet(QStringLiteral("json")));
    if (action == QLatin1String("add"))
        co_return add(context, positional, args.isSet(QStringLiteral("disabled")));
    if (action == QLatin1String("remove"))
        co_return remove(context, positional);
    if ((action == QLatin1String("on") || action == QLatin1String("off")) && positional.size() == 1)
        co_return setFeature(context, action == QLatin1String("on"));
    if (action == QLatin1String("list") || action == QLatin1String("on") ||
        action == QLatin1String("off"))
        co_return context.failUsage(QStringLiteral("'%1' takes no arguments").arg(action));
    // An unknown action is passed through printable, while the known actions above are printed as
    // typed.
    co_return context.failUsage(
        QStringLiteral("unknown action '%1'; the actions are list, add, remove, on and off")
            .arg(printable(action)));
}

} // namespace tavorin
