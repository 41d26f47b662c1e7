/*
 * Serves the bus calls, each public method being one call answered through the current message.
 * Each call checks its input, acts on the Daemon's AppState, engine or display manager, and either
 * returns a value or sends an error reply. A change that must be stored is saved at once. When
 * that save fails, storeOrTakeBack gets a save step, an error step, a message prefix, the reply to
 * send and a step that takes the change back. Apply and undo use delayed replies: the coroutine
 * sends the answer itself when the run ends.
 */
#include "app/resident/DaemonService.h"

#include "app/commands/LayoutArgument.h"
#include "app/commands/LayoutListing.h"
#include "app/resident/Daemon.h"
#include "app/resident/StoreRetry.h"
#include "app/storeaccess/DocumentFile.h"
#include "displays/DisplayProfileManager.h"
#include "engine/LayoutEngine.h"
#include "model/DisplayProfileJson.h"
#include "model/FieldRules.h"
#include "model/LayoutJson.h"
#include "store/AppState.h"
#include "support/CountText.h"
#include "support/UuidText.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QJsonDocument>

namespace tavorin {

namespace {

// The most a document passed inline may hold.
constexpr qsizetype maxInlineDocumentChars = 1024 * 1024;

// A run asked for on the bus, as a hotkey's: queued with the others, then marked applied
// whatever it achieved.
QCoro::Task<ApplySummary> applyAndMarkApplied(LayoutEngine& engine, AppState& store,
                                              Layout layout) {
    // applyLayout fills summary through the pointer. The id is copied first because the layout is
    // moved into the call.
    ApplySummary summary;
    const QUuid id = layout.id;
    co_await engine.applyLayout(std::move(layout), true, &summary);
    // The layout is marked applied even when windows were not placed.
    store.markApplied(id);
    co_return summary;
}

// A QVariantMap travels on the bus as a dictionary of strings to variants, so the caller reads
// each field by its key.
QVariantMap summaryAnswer(const ApplySummary& summary) {
    return {
        {QStringLiteral("placed"), summary.placed},
        {QStringLiteral("alreadyCorrect"), summary.alreadyCorrect},
        {QStringLiteral("notFound"), summary.notFound},
        {QStringLiteral("notPlaced"), summary.notPlaced},
        {QStringLiteral("leftToTiling"), summary.leftToTiling},
        {QStringLiteral("notPlacedReasons"), summary.notPlacedReasons},
    };
}

// Replies to a call once the run has ended: with what it did, or (for the plain call) with a
// failure when a window was asked to move and did not.
QCoro::Task<> applyThenReply(DaemonService::ApplyRun run, Layout layout, bool withSummary,
                             QDBusConnection bus, QDBusMessage call) {
    // bus and call are held by value, so the reply can still be sent after the bus method has
    // returned.
    const ApplySummary summary = co_await run(std::move(layout));
    if (withSummary)
        bus.send(call.createReply(QVariant(summaryAnswer(summary))));
    else if (summary.notPlaced == 0)
        bus.send(call.createReply());
    else
        bus.send(call.createErrorReply(daemonErrorFailed,
                                       windowCountText(summary.notPlaced) +
                                           QStringLiteral(" not placed: ") +
                                           summary.notPlacedReasons.join(QStringLiteral("; "))));
}

QCoro::Task<> undoThenReply(LayoutEngine& engine, QDBusConnection bus, QDBusMessage call) {
    const UndoResult undone = co_await engine.undoLastRun();
    // A refusal is sent as the error text, and no summary is sent.
    if (undone.refusal) {
        bus.send(call.createErrorReply(daemonErrorFailed, *undone.refusal));
        co_return;
    }
    QVariantMap answer = summaryAnswer(undone.summary);
    answer.insert(QStringLiteral("layout"), undone.layoutName);
    bus.send(call.createReply(QVariant(answer)));
}

} // namespace

// Marshalled as one structure, id first and then name; operator>> must read the fields in the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const LayoutSummary& summary) {
    argument.beginStructure();
    argument << summary.id << summary.name;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, LayoutSummary& summary) {
    argument.beginStructure();
    argument >> summary.id >> summary.name;
    argument.endStructure();
    return argument;
}

// Called from the constructor so both the single type and its list can be marshalled before
// ListLayouts returns one.
void DaemonService::registerTypes() {
    qDBusRegisterMetaType<LayoutSummary>();
    qDBusRegisterMetaType<QList<LayoutSummary>>();
}

// applyRun_ holds a reference to daemon, so the Daemon must outlive this service.
DaemonService::DaemonService(Daemon& daemon, QObject* parent)
    : QObject(parent), daemon_(daemon), applyRun_([&daemon](Layout layout) {
          return applyAndMarkApplied(daemon.engine(), daemon.appState(), std::move(layout));
      }) {
    registerTypes();
}

// With no displayAvailable_ check set, the display counts as present. On false, the error reply is
// already sent, and the caller must return at once.
bool DaemonService::requireDisplay() {
    if (!displayAvailable_ || displayAvailable_())
        return true;
    sendErrorReply(daemonErrorFailed,
                   QStringLiteral("the display is gone (the X server stopped); trying to "
                                  "reconnect"));
    return false;
}

void DaemonService::storeNewLayout(const Layout& layout) {
    // A change asked for from outside is on disk before the caller hears of it, whatever
    // becomes of this process.
    AppState& state = daemon_.appState();
    // Fast path: the save succeeded and the caller's own return value is the answer.
    if (state.saveLayouts())
        return;
    const QUuid id = layout.id;
    // The reply carrying the id is built here, while message() is still this call's.
    storeOrTakeBack(
        *this, state.lastSaveWaitsForLock(),
        {[&state] { return state.saveLayouts(); }, [&state] { return state.lastSaveError(); },
         QStringLiteral("the layout was not added - ")},
        [reply = message().createReply(uuidText(id))] { return reply; },
        [&state, id] { state.withdrawLayout(id); });
}

// Rows in store order, each id as text.
QList<LayoutSummary> DaemonService::ListLayouts() {
    QList<LayoutSummary> rows;
    for (const Layout& layout : daemon_.appState().layouts())
        rows.append({uuidText(layout.id), layout.name});
    return rows;
}

QString DaemonService::ListLayoutSummaries() {
    const QJsonArray listing = layoutListing(daemon_.appState().layouts());
    // Compact JSON, with no indentation or newlines.
    return QString::fromUtf8(QJsonDocument(listing).toJson(QJsonDocument::Compact));
}

QString DaemonService::ExportLayouts() {
    const std::optional<QByteArray> bytes = daemon_.appState().exportLayouts();
    if (!bytes) {
        sendErrorReply(daemonErrorFailed, QStringLiteral("the layouts could not be encoded"));
        return {};
    }
    return QString::fromUtf8(*bytes);
}

int DaemonService::ImportLayouts(const QString& document) {
    // A whole document in one message holds the bus up for everyone while it travels; large
    // ones go as a file.
    if (document.size() > maxInlineDocumentChars) {
        sendErrorReply(daemonErrorFailed,
                       QStringLiteral("the document is larger than %1 MiB; send it as a file "
                                      "with ImportLayoutsFromFile")
                           .arg(maxInlineDocumentChars / (1024 * 1024)));
        return 0;
    }
    return importDocument(document.toUtf8());
}

int DaemonService::ImportLayoutsFromFile(const QDBusUnixFileDescriptor& file) {
    QString error;
    // readDocumentFile is given maxLayoutsDocumentBytes as its size limit and fills error when it
    // fails.
    const std::optional<QByteArray> document =
        readDocumentFile(file.fileDescriptor(), maxLayoutsDocumentBytes, &error);
    if (!document) {
        sendErrorReply(daemonErrorFailed, error);
        return 0;
    }
    return importDocument(*document);
}

int DaemonService::importDocument(const QByteArray& document) {
    AppState& state = daemon_.appState();
    const LayoutsImport imported = state.importLayouts(document);
    // A save waiting for a lock is handled before the ok test, so such an import never takes the
    // error branch below.
    if (imported.waitsForLock) {
        // Taken back unless stored within the caller's wait: a caller told of a failure tries
        // again, and must not find the layouts twice.
        const AppState::ChangeId change = state.lastChange();
        // With 3 layouts this is "3 imported layouts", the text given to takeBack.
        const QString what = QStringLiteral("%1 imported layouts").arg(imported.count);
        storeOrTakeBack(
            *this, true,
            {[&state] { return state.saveLayouts(); }, [&state] { return state.lastSaveError(); },
             QStringLiteral("the layouts were not added - ")},
            [reply = message().createReply(int(imported.count))] { return reply; },
            [&state, change, what] { state.takeBack(change, what); });
        // The count goes out in the reply built above, not in this return value.
        return 0;
    }
    if (!imported.ok) {
        sendErrorReply(daemonErrorFailed, imported.error);
        return 0;
    }
    return static_cast<int>(imported.count);
}

qlonglong DaemonService::ExportLayoutsToFile(const QDBusUnixFileDescriptor& file) {
    const std::optional<QByteArray> bytes = daemon_.appState().exportLayouts();
    // Preset to the encoding failure; writeDocumentFile may replace it through the pointer when
    // writing fails.
    QString error = QStringLiteral("the layouts could not be encoded");
    if (!bytes || !writeDocumentFile(file.fileDescriptor(), *bytes, &error)) {
        sendErrorReply(daemonErrorFailed, error);
        return 0;
    }
    // On success, the number of bytes written.
    return bytes->size();
}

QString DaemonService::AddLayout(const QString& document) {
    LayoutsDecoding decoded = decodeLayouts(document.toUtf8());
    // A document holding zero or two layouts is refused with the fixed text; a decoding failure
    // keeps the decoder's own error.
    if (!decoded.ok || decoded.layouts.size() != 1) {
        sendErrorReply(daemonErrorFailed,
                       decoded.ok ? QStringLiteral("the document must hold exactly one layout")
                                  : decoded.error);
        return {};
    }
    const Layout layout = decoded.layouts.front();
    daemon_.appState().addLayout(layout);
    storeNewLayout(layout);
    return uuidText(layout.id);
}

QString DaemonService::CaptureLayout(const QString& name, const QString& icon) {
    // The same rules as the command line's: callers on the bus are no more trusted.
    if (const auto problem = newNameProblem(name)) {
        sendErrorReply(daemonErrorFailed,
                       QStringLiteral("the layout's name is refused: ") + *problem);
        return {};
    }
    if (const auto problem = iconProblem(icon)) {
        sendErrorReply(daemonErrorFailed, *problem);
        return {};
    }
    if (!requireDisplay())
        return {};
    LayoutEngine& engine = daemon_.engine();
    const std::optional<Layout> layout = engine.captureCurrentLayout(name, icon);
    if (!layout) {
        // The engine's own error is used when it has one, the fixed text otherwise.
        sendErrorReply(daemonErrorFailed,
                       engine.lastError().value_or(QStringLiteral("the capture failed")));
        return {};
    }
    daemon_.appState().addLayout(*layout);
    storeNewLayout(*layout);
    return uuidText(layout->id);
}

void DaemonService::ApplyLayout(const QString& layoutArgument) {
    applyThenAnswer(layoutArgument, false);
}

QVariantMap DaemonService::ApplyLayoutWithSummary(const QString& layoutArgument) {
    applyThenAnswer(layoutArgument, true);
    // Answered through the delayed reply, or through an error already sent; this empty map is not
    // the answer.
    return {};
}

void DaemonService::applyThenAnswer(const QString& layoutArgument, bool withSummary) {
    QString problem;
    std::optional<Layout> layout =
        layoutFromArgument(daemon_.appState().layouts(), layoutArgument, &problem);
    if (!layout) {
        sendErrorReply(daemonErrorNotFound, problem);
        return;
    }
    if (!requireDisplay())
        return;
    // Answered when the run ends; meanwhile the service answers other calls.
    setDelayedReply(true);
    // The task is not awaited: the coroutine runs now until its first suspension and finishes
    // later on the event loop.
    applyThenReply(applyRun_, std::move(*layout), withSummary, connection(), message());
}

QVariantMap DaemonService::UndoLastRun() {
    if (!requireDisplay())
        return {};
    setDelayedReply(true);
    // The same delayed-reply pattern as applying; the empty map below is not the answer.
    undoThenReply(daemon_.engine(), connection(), message());
    return {};
}

QString DaemonService::ListProfiles() {
    // The stored profiles are checked for a problem before they are encoded.
    if (const QString problem = daemon_.displays().profilesProblem(); !problem.isEmpty()) {
        sendErrorReply(daemonErrorFailed, problem);
        return {};
    }
    const DisplayProfilesEncoding encoded = encodeDisplayProfiles(daemon_.displays().profiles());
    if (!encoded.ok) {
        sendErrorReply(daemonErrorFailed, encoded.error);
        return {};
    }
    return QString::fromUtf8(encoded.bytes);
}

QString DaemonService::SaveProfile(const QString& name, const QString& layoutArgument) {
    // Only the length is checked. An empty name becomes nullopt, so the manager names the profile,
    // and an empty layout argument attaches no layout.
    if (const auto problem = nameLengthProblem(name)) {
        sendErrorReply(daemonErrorFailed,
                       QStringLiteral("the profile's name is refused: ") + *problem);
        return {};
    }
    if (!requireDisplay())
        return {};
    std::optional<QUuid> layoutId;
    if (!layoutArgument.isEmpty()) {
        QString problem;
        const std::optional<Layout> layout =
            layoutFromArgument(daemon_.appState().layouts(), layoutArgument, &problem);
        if (!layout) {
            sendErrorReply(daemonErrorNotFound, problem);
            return {};
        }
        layoutId = layout->id;
    }
    if (const QString problem = daemon_.displays().profilesProblem(); !problem.isEmpty()) {
        sendErrorReply(daemonErrorFailed, problem);
        return {};
    }
    DisplayProfileManager& displays = daemon_.displays();
    const DisplayProfileManager::Creation creation = displays.createProfileUndoably(
        name.isEmpty() ? std::nullopt : std::optional<QString>(name), layoutId);
    // Fast path returns the new id; otherwise the answer is left to storeOrTakeBack with the reply
    // built below.
    if (displays.saveProfiles())
        return uuidText(creation.profile.id);
    // Taken back unless stored within the caller's wait, as a new layout is.
    storeOrTakeBack(
        *this, displays.lastSaveWaitsForLock(),
        {[&displays] { return displays.saveProfiles(); },
         [&displays] { return displays.lastSaveError(); },
         QStringLiteral("the profile was not saved - ")},
        [reply = message().createReply(uuidText(creation.profile.id))] { return reply; },
        [&displays, creation] { displays.takeBack(creation); });
    return {};
}

void DaemonService::SetAutoApply(bool enabled) {
    DisplayProfileManager& displays = daemon_.displays();
    // A true return means the setting is stored, and the empty default reply answers the call.
    if (displays.setAutoApplyEnabled(enabled))
        return;
    storeOrTakeBack(
        *this, displays.lastSaveWaitsForLock(),
        {[&displays] { return displays.saveAutoApply(); },
         [&displays] { return displays.lastSaveError(); },
         QStringLiteral("the setting was not changed - ")},
        [reply = message().createReply()] { return reply; },
        [&displays] { displays.takeBackAutoApply(); });
}

} // namespace tavorin
