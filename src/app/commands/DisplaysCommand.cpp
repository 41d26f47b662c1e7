/*
 * Implements `tavorin displays`. It opens the desktop session, turns its screens into a
 * DisplayFingerprint, and looks for the best match among the profiles the store returns. The
 * result is printed either as one JSON object or as a table followed by a line about the match.
 * The command fails when the desktop cannot be opened or the profiles cannot be read.
 */
#include "app/commands/DisplaysCommand.h"

#include "app/commands/DisplayJson.h"
#include "app/commands/TextOutput.h"
#include "model/DisplayMatching.h"
#include "platform/OpenDesktop.h"
#include "platform/ScreenSource.h"
#include "support/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

namespace {

// The None case breaks out to the shared return below the switch. That return also covers any
// value outside the listed enumerators.
QString kindText(MatchConfidence::Kind kind) {
    switch (kind) {
    case MatchConfidence::Kind::Exact:
        return QStringLiteral("exact");
    case MatchConfidence::Kind::Strong:
        return QStringLiteral("strong");
    case MatchConfidence::Kind::Partial:
        return QStringLiteral("partial");
    case MatchConfidence::Kind::None:
        break;
    }
    return QStringLiteral("none");
}

// The confidence is the formatScore text turned back into a number, so the JSON carries the same
// digits that the text output prints.
QJsonObject matchJson(const ProfileMatch& match) {
    return {
        {QStringLiteral("profileId"), uuidText(match.profile.id)},
        {QStringLiteral("profile"), match.profile.name},
        {QStringLiteral("kind"), kindText(match.confidence.kind())},
        {QStringLiteral("confidence"), formatScore(match.confidence.score()).toDouble()},
    };
}

} // namespace

QCoro::Task<int> runDisplaysCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(0, 0))
        co_return *exit;

    const OpenedDesktop desktop = co_await openDesktopSession();
    // A null session means opening the desktop failed, and the error it returned is added to the
    // message.
    if (!desktop.session)
        co_return context.fail(QStringLiteral("the displays cannot be read - ") + desktop.error);
    const DisplayFingerprint fingerprint =
        DisplayFingerprint::fromScreens(desktop.session->screens().screens());

    QString problem;
    const auto profiles = context.store().profiles(&problem);
    if (!profiles)
        co_return context.fail(problem);
    // This is empty when no saved profile matches. The JSON then shows "match" as null, and the
    // text output suggests saving the displays.
    const std::optional<ProfileMatch> match = findBestMatch(fingerprint, *profiles);

    if (args.isSet(QStringLiteral("json"))) {
        QJsonArray displays;
        for (const DisplayInfo& d : fingerprint.displays)
            displays.append(displayJson(d));
        const QJsonObject object{
            {QStringLiteral("displayCount"), fingerprint.displayCount},
            {QStringLiteral("displays"), displays},
            {QStringLiteral("suggestedName"), fingerprint.suggestedName()},
            {QStringLiteral("match"), match ? QJsonValue(matchJson(*match)) : QJsonValue()},
        };
        context.out() << jsonPrintable(QJsonDocument(object).toJson(QJsonDocument::Indented));
        co_return kExitSuccess;
    }

    std::vector<QStringList> rows{{QStringLiteral("NAME"), QStringLiteral("ID"),
                                   QStringLiteral("SIZE"), QStringLiteral("ORIGIN"),
                                   QStringLiteral("BUILT-IN")}};
    for (const DisplayInfo& d : fingerprint.displays) {
        rows.push_back({printable(d.localizedName), QString::number(d.displayId),
                        QStringLiteral("%1x%2").arg(d.width).arg(d.height),
                        QStringLiteral("%1,%2").arg(d.originX).arg(d.originY),
                        d.isBuiltIn ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    // The table is printed only when there is at least one display; otherwise the header row would
    // stand alone.
    if (fingerprint.displays.empty())
        context.out() << "No displays with an identifier.\n";
    else
        printTable(context.out(), rows);
    if (match) {
        context.out() << "Matches profile '" << printable(match->profile.name) << "' ("
                      << kindText(match->confidence.kind()) << ", confidence "
                      << formatScore(match->confidence.score()) << ")\n";
    } else {
        // The suggested name is the fingerprint's suggestedName(), the same kind of name that the
        // help says `profiles save` uses when NAME is left out.
        context.out() << "Matches no saved profile; 'tavorin profiles save' saves it as '"
                      << printable(fingerprint.suggestedName()) << "'.\n";
    }
    co_return kExitSuccess;
}

} // namespace tavorin
