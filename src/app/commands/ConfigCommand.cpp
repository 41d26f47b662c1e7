/*
 * Reads and changes the two settings of `tavorin config`, auto-apply and display-change-delay.
 * Both get and set open the preferences file at its default path. `get` validates every requested
 * key, checks that the file can be read, and prints the values as JSON, as a bare value for one
 * key, or as "key value" lines for both. `set` validates the value first. It sends auto-apply
 * through the context's store, but writes the delay straight into the preferences file.
 */
#include "app/commands/ConfigCommand.h"

#include "app/commands/TextOutput.h"
#include "app/storeaccess/StoreAccess.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tavorin {

namespace {

const QString autoApplyName = QStringLiteral("auto-apply");
const QString delayName = QStringLiteral("display-change-delay");
// Shown in place of any stored delay that is not above zero: a stored 0 or -1 both read as 2.
constexpr double defaultDelay = 2.0;

double effectiveDelay(const Preferences& prefs) {
    const double stored = prefs.number(prefkeys::displayChangeDelay);
    return stored > 0 ? stored : defaultDelay;
}

// Only auto-apply is tested by name; every other key is taken to be the delay. Callers therefore
// check the key against the two known names before calling this.
QString valueText(const Preferences& prefs, const QString& key) {
    if (key == autoApplyName)
        return prefs.boolean(prefkeys::autoApplyEnabled) ? QStringLiteral("on")
                                                         : QStringLiteral("off");
    return QString::number(effectiveDelay(prefs));
}

} // namespace

QCoro::Task<int> runConfigCommand(CommandContext& context) {
    CommandArguments args(context);
    // Between one and three positional words are accepted: the action, then at most a key and a
    // value. Each action narrows the count further below.
    if (const auto exit = args.parse(1, 3))
        co_return *exit;
    const QStringList positional = args.positional();
    const QString action = positional[0];
    const QStringList keys{autoApplyName, delayName};
    Preferences prefs(Preferences::defaultFilePath());

    if (action == QStringLiteral("get")) {
        if (positional.size() > 2)
            co_return context.failUsage(QStringLiteral("get takes at most one KEY"));
        // With no key given, both keys are shown in a fixed order, auto-apply first.
        const QStringList wanted = positional.size() == 2 ? QStringList{positional[1]} : keys;
        for (const QString& key : wanted) {
            // All keys are checked before the file is looked at, so an unknown key is reported as
            // a usage error even when the file cannot be read.
            if (!keys.contains(key))
                co_return context.failUsage(QStringLiteral("unknown key '%1'").arg(printable(key)));
        }
        // The defaults are what an absent file holds, not one that cannot be read.
        if (const QString problem = preferencesFileProblem(prefs); !problem.isEmpty())
            co_return context.fail(problem);
        // The JSON keeps the real types, for example {"auto-apply": false, "display-change-delay":
        // 2}.
        if (args.isSet(QStringLiteral("json"))) {
            QJsonObject object;
            for (const QString& key : wanted) {
                object.insert(key, key == autoApplyName
                                       ? QJsonValue(prefs.boolean(prefkeys::autoApplyEnabled))
                                       : QJsonValue(effectiveDelay(prefs)));
            }
            context.out() << jsonPrintable(QJsonDocument(object).toJson(QJsonDocument::Indented));
        } else if (wanted.size() == 1) {
            context.out() << valueText(prefs, wanted[0]) << '\n';
        } else {
            for (const QString& key : wanted)
                context.out() << key << ' ' << valueText(prefs, key) << '\n';
        }
        co_return kExitSuccess;
    }

    if (action != QStringLiteral("set"))
        co_return context.failUsage(
            QStringLiteral("unknown action '%1'; use get or set").arg(printable(action)));
    if (positional.size() != 3)
        co_return context.failUsage(QStringLiteral("set takes KEY VALUE"));
    const QString key = positional[1];
    const QString value = positional[2];
    if (key == autoApplyName) {
        if (value != QStringLiteral("on") && value != QStringLiteral("off"))
            co_return context.failUsage(QStringLiteral("auto-apply takes on or off"));
        QString problem;
        // A running daemon holds this switch in memory: it must hear of the change.
        if (!context.store().setAutoApply(value == QStringLiteral("on"), &problem))
            co_return context.fail(problem);
        co_return kExitSuccess;
    }
    if (key == delayName) {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        // Rejects text that is not a number, infinities and NaN, and zero or negative values. Zero
        // and negative values would otherwise be stored and then read back as the default by
        // effectiveDelay. Both "2" and "0.5" pass.
        if (!ok || !std::isfinite(seconds) || seconds <= 0)
            co_return context.failUsage(QStringLiteral("display-change-delay takes a number of "
                                                       "seconds above 0, such as 2 or 0.5"));
        // Read afresh at every display change, so a running daemon needs no word of it.
        if (!prefs.setNumber(prefkeys::displayChangeDelay, seconds))
            co_return context.fail(QStringLiteral("the setting could not be stored - ") +
                                   prefs.lastWriteError());
        co_return kExitSuccess;
    }
    co_return context.failUsage(QStringLiteral("unknown key '%1'").arg(printable(key)));
}

} // namespace tavorin
