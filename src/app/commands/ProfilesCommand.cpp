/*
 * Lists display profiles or saves the connected displays as a new one. runProfilesCommand lists
 * when no positional is given and saves on 'save' with an optional NAME; --layout is accepted only
 * with save. Both paths use profileJson for --json and layoutName to resolve a profile's default
 * layout against the store's layouts. When the store is a LocalStoreAccess, saving first opens a
 * desktop session so the screens can be read here.
 */
#include "app/commands/ProfilesCommand.h"

#include "app/commands/DisplayJson.h"
#include "app/commands/TextOutput.h"
#include "app/storeaccess/StoreAccess.h"
#include "model/FieldRules.h"
#include "platform/OpenDesktop.h"
#include "platform/ScreenSource.h"
#include "support/CountText.h"
#include "support/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

namespace {

// UTC ISO 8601 with milliseconds, used for the JSON timestamps; the table shows local time
// instead.
QString timeText(const Timestamp& when) {
    return when.toDateTime().toUTC().toString(Qt::ISODateWithMs);
}

// The name of the profile's layout: "-" without one, "(missing)" when it was deleted.
QString layoutName(const DisplayProfile& profile, const std::vector<Layout>& layouts) {
    if (!profile.defaultLayoutId)
        return QStringLiteral("-");
    for (const Layout& layout : layouts) {
        if (layout.id == *profile.defaultLayoutId)
            return layout.name;
    }
    return QStringLiteral("(missing)");
}

// Both layout fields are null when the profile has no layout. A deleted layout keeps its id, while
// its name reads '(missing)'.
QJsonObject profileJson(const DisplayProfile& p, const std::vector<Layout>& layouts) {
    QJsonArray displays;
    for (const DisplayInfo& d : p.fingerprint.displays)
        displays.append(displayJson(d));
    return {
        {QStringLiteral("id"), uuidText(p.id)},
        {QStringLiteral("name"), p.name},
        {QStringLiteral("displayCount"), p.fingerprint.displayCount},
        {QStringLiteral("displays"), displays},
        {QStringLiteral("defaultLayoutId"),
         p.defaultLayoutId ? QJsonValue(uuidText(*p.defaultLayoutId)) : QJsonValue()},
        {QStringLiteral("defaultLayout"),
         p.defaultLayoutId ? QJsonValue(layoutName(p, layouts)) : QJsonValue()},
        {QStringLiteral("isAutoApplyEnabled"), p.isAutoApplyEnabled},
        {QStringLiteral("createdAt"), timeText(p.createdAt)},
        {QStringLiteral("lastSeenAt"), timeText(p.lastSeenAt)},
    };
}

QCoro::Task<int> listProfiles(CommandContext& context, bool json) {
    StoreAccess& store = context.store();
    QString problem;
    const auto profiles = store.profiles(&problem);
    if (!profiles)
        co_return context.fail(problem);
    // The layouts are read once and reused for each profile's layout name.
    const std::vector<Layout> layouts = store.layouts();
    if (json) {
        QJsonArray array;
        for (const DisplayProfile& profile : *profiles)
            array.append(profileJson(profile, layouts));
        context.out() << jsonPrintable(QJsonDocument(array).toJson(QJsonDocument::Indented));
        co_return kExitSuccess;
    }
    // Because --json is handled first, an empty list gives an empty JSON array there, and only the
    // table path prints this sentence.
    if (profiles->empty()) {
        context.out() << "No saved display profiles.\n";
        co_return kExitSuccess;
    }
    std::vector<QStringList> rows{{QStringLiteral("NAME"), QStringLiteral("DISPLAYS"),
                                   QStringLiteral("LAYOUT"), QStringLiteral("LAST SEEN")}};
    for (const DisplayProfile& p : *profiles) {
        rows.push_back(
            {printable(p.name), printable(p.displaySummary()), printable(layoutName(p, layouts)),
             p.lastSeenAt.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))});
    }
    printTable(context.out(), rows);
    co_return kExitSuccess;
}

QCoro::Task<int> saveProfile(CommandContext& context, const QString& name, const QString& layout,
                             bool json) {
    // The name length is checked before any session is opened or the store is used.
    if (const auto tooLong = nameLengthProblem(name))
        co_return context.failUsage(*tooLong);
    StoreAccess& store = context.store();
    // Without a running Tavorin the displays are read here.
    OpenedDesktop desktop;
    if (auto* local = dynamic_cast<LocalStoreAccess*>(&store)) {
        desktop = co_await openDesktopSession();
        if (!desktop.session)
            co_return context.fail(QStringLiteral("the displays cannot be read - ") +
                                   desktop.error);
        local->setScreens(&desktop.session->screens());
    }
    QString problem;
    const std::optional<DisplayProfile> profile = store.saveProfile(name, layout, &problem);
    if (!profile)
        co_return context.fail(problem);
    if (json) {
        context.out() << jsonPrintable(
            QJsonDocument(profileJson(*profile, store.layouts())).toJson(QJsonDocument::Indented));
        co_return kExitSuccess;
    }
    // The layout part is added only when the saved profile has a default layout.
    context.out() << "Saved profile '" << printable(profile->name) << "' ("
                  << displayCountText(profile->fingerprint.displayCount) << ": "
                  << printable(profile->displaySummary()) << ")";
    if (profile->defaultLayoutId)
        context.out() << " with layout '" << printable(layoutName(*profile, store.layouts()))
                      << "'";
    context.out() << "\n";
    co_return kExitSuccess;
}

} // namespace

QCoro::Task<int> runProfilesCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(0, 2))
        co_return *exit;
    const QStringList positional = args.positional();
    const bool json = args.isSet(QStringLiteral("json"));
    if (positional.isEmpty()) {
        // --layout without 'save' is refused rather than ignored.
        if (args.isSet(QStringLiteral("layout")))
            co_return context.fail(QStringLiteral("--layout goes with 'save'"));
        co_return co_await listProfiles(context, json);
    }
    // Any other first word is an error; parse(0, 2) has already refused more than two positionals.
    if (positional[0] != QStringLiteral("save"))
        co_return context.fail(QStringLiteral("unknown action '%1'; use 'save' or nothing")
                                   .arg(printable(positional[0])));
    // positional.value(1) is empty when no NAME was given, and it is passed to saveProfile as is.
    co_return co_await saveProfile(context, positional.value(1),
                                   args.parser().value(QStringLiteral("layout")), json);
}

} // namespace tavorin
