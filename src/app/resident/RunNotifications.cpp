/*
 * Turns the layout engine's finished runs into desktop notifications and routes their Undo button
 * back to the engine. runFinished() passes each run through the optional view, elsewhere and
 * enabled predicates before posting. The notifier's action handler calls undo(), which sets
 * undoAsked_ so that the engine's undoFinished signal is reported here only for undos asked from a
 * notification. The destructor removes the action handler so the notifier stops calling into this
 * object.
 */
#include "app/resident/RunNotifications.h"

#include "platform/Notifier.h"
#include "support/BidiText.h"
#include "support/Log.h"

#include <QPointer>

namespace tavorin {

const QString RunNotifications::identifier = QStringLiteral("tavorin.run");
const QString RunNotifications::undoAction = QStringLiteral("undo");

RunNotifications::RunNotifications(LayoutEngine& engine, Notifier& notifier,
                                   std::function<bool()> enabled, QObject* parent)
    : QObject(parent), engine_(engine), notifier_(notifier), enabled_(std::move(enabled)) {
    connect(&engine_, &LayoutEngine::runFinished, this, &RunNotifications::runFinished);
    connect(&engine_, &LayoutEngine::undoFinished, this,
            [this](const QString& layoutName, const ApplySummary& summary) {
                // An undo asked elsewhere is reported there.
                if (!undoAsked_)
                    return;
                // Reset before posting so a later undo started from another place is not reported
                // here.
                undoAsked_ = false;
                post(undoneNotification(layoutName, summary));
            });
    notifier_.setActionHandler([this](const QString& id, const QString& action) {
        if (id == identifier && action == undoAction)
            undo();
    });
}

RunNotifications::~RunNotifications() {
    // An empty handler replaces the one that captures this object.
    notifier_.setActionHandler({});
}

UserNotification RunNotifications::appliedNotification(const QString& layoutName,
                                                       const ApplySummary& summary) {
    // Each count line appears only when its count is positive, and the reasons follow the
    // not-placed line one per line. Example: placed 3 and notFound 1 give a title with 3 placed
    // and a single body line, 1 not found.
    QStringList lines;
    if (summary.alreadyCorrect > 0)
        lines << tr("%n already in place", "", summary.alreadyCorrect);
    if (summary.leftToTiling > 0)
        lines << tr("%n left to the tiling layout", "", summary.leftToTiling);
    if (summary.notFound > 0)
        lines << tr("%n not found: no such window is open", "", summary.notFound);
    if (summary.notPlaced > 0)
        lines << tr("%n not placed:", "", summary.notPlaced) << summary.notPlacedReasons;
    // Only the applied notification carries the Undo action; the undone one has none.
    return {identifier,
            tr("'%1' applied: %n placed", "", summary.placed).arg(isolatedText(layoutName)),
            lines.join(u'\n'),
            {{undoAction, tr("Undo")}}};
}

UserNotification RunNotifications::undoneNotification(const QString& layoutName,
                                                      const ApplySummary& summary) {
    QStringList lines;
    if (summary.alreadyCorrect > 0)
        lines << tr("%n already in place", "", summary.alreadyCorrect);
    if (summary.notFound > 0)
        lines << tr("%n closed since", "", summary.notFound);
    if (summary.notPlaced > 0)
        lines << tr("%n not put back:", "", summary.notPlaced) << summary.notPlacedReasons;
    return {identifier,
            tr("'%1' undone: %n put back", "", summary.placed).arg(isolatedText(layoutName)),
            lines.join(u'\n')};
}

// A missing predicate never suppresses. The first predicate returning true, or enabled returning
// false, drops the notification.
void RunNotifications::runFinished(const QUuid& layoutId, const QString& layoutName,
                                   const ApplySummary& summary) {
    if (shownByView_ && shownByView_(layoutId))
        return;
    if (reportedElsewhere_ && reportedElsewhere_(layoutId))
        return;
    if (enabled_ && !enabled_())
        return;
    post(appliedNotification(layoutName, summary));
}

QCoro::Task<> RunNotifications::undo() {
    // The object may be destroyed while the undo is awaited; the guard keeps the code after the
    // await from touching it.
    QPointer<RunNotifications> self(this);
    undoAsked_ = true;
    const UndoResult result = co_await engine_.undoLastRun();
    // A completed undo is reported by the undoFinished handler, which also clears the flag; only a
    // refusal is posted here.
    if (!self || !result.refusal)
        co_return;
    undoAsked_ = false;
    post({identifier, tr("Nothing was undone"), *result.refusal});
}

// Callers don't await this task, so a failed post is only logged and never reaches them.
QCoro::Task<> RunNotifications::post(UserNotification notification) {
    const std::optional<QString> error = co_await notifier_.post(std::move(notification));
    if (error)
        logLine(QStringLiteral("Tavorin: Failed to post notification - ") + *error);
}

} // namespace tavorin
