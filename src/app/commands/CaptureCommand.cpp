/*
 * Captures the current windows into a new layout. It checks the name and icon first, with usage
 * errors, then checks that the stored layouts can be read. Only then does it open the desktop and
 * capture through a LayoutEngine. The new layout is added through the store, and the result is
 * printed as indented JSON or a one-line count.
 */
#include "app/commands/CaptureCommand.h"

#include "app/commands/ErrorText.h"
#include "engine/LayoutEngine.h"
#include "model/FieldRules.h"
#include "platform/OpenDesktop.h"
#include "support/Clock.h"
#include "support/PrintableText.h"
#include "support/UuidText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tavorin {

QCoro::Task<int> runCaptureCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(1, 1))
        co_return *exit;
    const QString name = args.positional().first();
    const QString icon = args.parser().value(QStringLiteral("icon"));
    // A name of only whitespace is refused here, before newNameProblem looks at it.
    if (name.trimmed().isEmpty()) {
        context.err() << "tavorin capture: The layout needs a name\n";
        co_return kExitUsage;
    }
    if (const auto problem = newNameProblem(name)) {
        context.err() << "tavorin capture: " << errorSentence(*problem) << '\n';
        co_return kExitUsage;
    }
    if (const auto problem = iconProblem(icon)) {
        context.err() << "tavorin capture: " << printable(errorSentence(*problem)) << '\n';
        co_return kExitUsage;
    }

    StoreAccess& store = context.store();
    // Checked before the desktop is opened, so nothing is captured when the existing layouts
    // cannot be read.
    if (const QString problem = store.layoutsProblem(); !problem.isEmpty())
        co_return context.fail(problem);

    const OpenedDesktop desktop = co_await openDesktopSession();
    if (!desktop.session)
        co_return context.fail(QStringLiteral("cannot reach the desktop: ") + desktop.error);
    // The capture runs with no AppState; the layout is stored afterwards through the store.
    LayoutEngine engine(desktop.session->platform(), nullptr, SystemClock::instance());
    const std::optional<Layout> layout = engine.captureCurrentLayout(name, icon);
    if (!layout)
        co_return context.fail(engine.lastErrorText());
    if (const StoreResult stored = store.addLayout(*layout); !stored.ok())
        co_return context.fail(QStringLiteral("could not store the new layout - ") + stored.error);

    if (args.isSet(QStringLiteral("json"))) {
        const QJsonObject object{
            {QStringLiteral("id"), uuidText(layout->id)},
            {QStringLiteral("name"), layout->name},
            {QStringLiteral("icon"), layout->icon},
            {QStringLiteral("windows"), static_cast<qint64>(layout->windows.size())},
        };
        // Indented JSON from QJsonDocument already ends with a newline, so none is added.
        context.out() << jsonPrintable(QJsonDocument(object).toJson(QJsonDocument::Indented));
    } else {
        const size_t count = layout->windows.size();
        // "window" for exactly one, "windows" for any other count, zero included.
        context.out() << "Captured " << count << (count == 1 ? " window" : " windows") << " into '"
                      << printable(layout->name) << "'.\n";
    }
    co_return kExitSuccess;
}

} // namespace tavorin
