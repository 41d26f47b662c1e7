/*
 * Implements store access for the command line by calling a resident daemon over D-Bus instead of
 * touching the files. The factory functions return an instance only when the daemon's name is
 * registered on the chosen bus. Every method then goes through callObject(), which picks a timeout
 * from the method name and writes a readable reason into the problem string on error. Layouts and
 * schedules read from the daemon are cached until a change made through this object resets the
 * cache. Large layouts documents travel as file descriptors when the connection can pass them, and
 * as message text otherwise.
 */
#include "app/storeaccess/DaemonStoreAccess.h"

#include "app/resident/DaemonService.h"
#include "app/resident/DaemonTriggers.h"
#include "app/storeaccess/DocumentFile.h"
#include "model/DisplayProfileJson.h"
#include "model/LayoutJson.h"
#include "model/ScheduleJson.h"
#include "support/UuidText.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace tavorin {

namespace {

// Long enough for an application of a layout that launches applications; every other call is
// answered at once by a daemon that is alive, so silence for longer is reported.
constexpr int applyTimeoutMs = 120'000;
// A run waits up to 10 s for each application it launches, after the runs queued before it.
constexpr int applyTimeoutPerAppMs = 30'000;
// Used for every call whose name neither starts with ApplyLayout nor contains Layouts.
constexpr int callTimeoutMs = 15'000;
// Whole layouts documents of up to 64 MiB are read, checked and stored before the answer.
constexpr int documentTimeoutMs = 60'000;

// A reply without arguments yields an empty string rather than failing.
QString replyText(const QDBusMessage& reply) {
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

} // namespace

std::unique_ptr<StoreAccess> DaemonStoreAccess::connectToRunningDaemon() {
    // Without an address the bus library may launch a new bus for the X display; a bus that
    // was just started has no daemon on it.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Either an explicit address or the per-user socket under the runtime directory must exist
    // before the default session bus is touched.
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))))
        return nullptr;
    return connectToRunningDaemon(QDBusConnection::sessionBus());
}

std::unique_ptr<StoreAccess> DaemonStoreAccess::connectToRunningDaemon(QDBusConnection bus) {
    // A connected bus without its interface can't be asked about names, so it counts as having no
    // daemon.
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    // Blocks for the bus daemon's answer; an error there reads as not registered.
    if (!bus.interface()->isServiceRegistered(daemonServiceName).value())
        return nullptr;
    return std::make_unique<DaemonStoreAccess>(bus);
}

std::unique_ptr<StoreAccess> DaemonStoreAccess::connectToAddress(const QString& address,
                                                                 QString* problem) {
    // problem is written on every null return here, so callers must pass a valid pointer.
    if (address.isEmpty()) {
        *problem = QStringLiteral("its session bus is not known");
        return nullptr;
    }
    QDBusConnection bus =
        QDBusConnection::connectToBus(address, QStringLiteral("tavorin-resident-bus"));
    if (!bus.isConnected()) {
        *problem = QStringLiteral("its session bus %1 cannot be reached - %2")
                       .arg(address, bus.lastError().message());
        return nullptr;
    }
    if (std::unique_ptr<StoreAccess> daemon = connectToRunningDaemon(bus))
        return daemon;
    *problem = QStringLiteral("it does not answer on its session bus %1 (it may be starting)")
                   .arg(address);
    return nullptr;
}

DaemonStoreAccess::DaemonStoreAccess(QDBusConnection bus) : bus_(std::move(bus)) {}

QDBusMessage DaemonStoreAccess::call(const QString& method, const QVariantList& arguments,
                                     QString* problem, int timeoutMs) {
    return callObject(daemonObjectPath, daemonInterfaceName, method, arguments, problem, timeoutMs);
}

QDBusMessage DaemonStoreAccess::callTriggers(const QString& method, const QVariantList& arguments,
                                             QString* problem) {
    return callObject(triggersObjectPath, triggersInterfaceName, method, arguments, problem);
}

QDBusMessage DaemonStoreAccess::callObject(const QString& path, const QString& interface,
                                           const QString& method, const QVariantList& arguments,
                                           QString* problem, int timeoutMs) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(daemonServiceName, path, interface, method);
    message.setArguments(arguments);
    // Example: ImportLayoutsFromFile contains Layouts and gets 60 s. ListLayoutSummaries does not,
    // because the match is case-sensitive and Layout is followed by S, so it gets 15 s. Any name
    // starting with ApplyLayout gets 120 s.
    if (timeoutMs <= 0)
        timeoutMs = method.startsWith(QStringLiteral("ApplyLayout")) ? applyTimeoutMs
                    : method.contains(QStringLiteral("Layouts"))     ? documentTimeoutMs
                                                                     : callTimeoutMs;
    // Blocks without running the event loop until the reply arrives or the timeout passes.
    QDBusMessage reply = bus_.call(message, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Errors named under the daemon interface carry the daemon's own wording. Any other error,
        // such as a timeout or an unknown method, is prefixed to say that the daemon did not
        // answer.
        const bool fromDaemon = reply.errorName().startsWith(daemonInterfaceName);
        *problem = fromDaemon ? reply.errorMessage()
                              : QStringLiteral("the running Tavorin daemon did not answer - ") +
                                    reply.errorMessage();
    }
    // The reply is returned either way so callers can inspect the error name.
    return reply;
}

namespace {

ApplySummary summaryOf(const QVariantMap& answer) {
    // Missing keys read as zero counts and an empty reason list.
    ApplySummary summary;
    summary.placed = answer.value(QStringLiteral("placed")).toInt();
    summary.alreadyCorrect = answer.value(QStringLiteral("alreadyCorrect")).toInt();
    summary.notFound = answer.value(QStringLiteral("notFound")).toInt();
    summary.notPlaced = answer.value(QStringLiteral("notPlaced")).toInt();
    summary.leftToTiling = answer.value(QStringLiteral("leftToTiling")).toInt();
    summary.notPlacedReasons = answer.value(QStringLiteral("notPlacedReasons")).toStringList();
    return summary;
}

} // namespace

std::optional<ResidentApply> DaemonStoreAccess::applyThroughResident(const Layout& layout) {
    const QString id = uuidText(layout.id);
    // Each application name adds 30 s. Example: 5 names give max(120000, 150000) = 150000 ms,
    // while 3 names stay at 120000.
    const int timeoutMs =
        std::max(applyTimeoutMs, int(layout.appNames().size()) * applyTimeoutPerAppMs);
    ResidentApply applied;
    QDBusMessage reply =
        call(QStringLiteral("ApplyLayoutWithSummary"), {id}, &applied.error, timeoutMs);
    // A daemon without the summary method answers UnknownMethod. The plain method is then called,
    // its error text replaces the first one, and the summary stays at its default.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
        // An earlier version, still running after an upgrade: its run says only whether every
        // window it moved was placed.
        applied.error.clear();
        call(QStringLiteral("ApplyLayout"), {id}, &applied.error, timeoutMs);
        return applied;
    }
    // Every path returns a value; a failed call leaves its reason in error and the summary
    // untouched.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return applied;
    applied.summary = summaryOf(qdbus_cast<QVariantMap>(reply.arguments().value(0)));
    return applied;
}

std::optional<ResidentUndo> DaemonStoreAccess::undoThroughResident() {
    ResidentUndo undone;
    QDBusMessage reply = call(QStringLiteral("UndoLastRun"), {}, &undone.error, applyTimeoutMs);
    // The generic prefixed error text is replaced by advice to restart the daemon.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
        undone.error = QStringLiteral("the running Tavorin is an earlier version, which cannot "
                                      "undo; restart it");
    if (reply.type() != QDBusMessage::ReplyMessage)
        return undone;
    const QVariantMap answer = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    undone.layoutName = answer.value(QStringLiteral("layout")).toString();
    undone.summary = summaryOf(answer);
    return undone;
}

const std::vector<Layout>& DaemonStoreAccess::readLayouts() {
    // The cache lasts until addLayout, importLayouts or setHotkey resets it. A failed read is
    // cached too, as an empty list with its reason in problem_.
    if (layouts_)
        return *layouts_;
    layouts_.emplace();
    // Cleared before the export so only this read's reasons remain; exportLayouts writes into
    // problem_ directly.
    problem_.clear();
    const std::optional<QByteArray> document = exportLayouts();
    if (!document)
        return *layouts_;
    LayoutsDecoding decoded = decodeLayouts(*document);
    if (!decoded.ok)
        problem_ = QStringLiteral("the daemon's layouts could not be read - ") + decoded.error;
    else
        *layouts_ = std::move(decoded.layouts);
    return *layouts_;
}

std::vector<Layout> DaemonStoreAccess::layouts() {
    return readLayouts();
}

QString DaemonStoreAccess::layoutsProblem() {
    readLayouts();
    return problem_;
}

// Only a method reply counts as success; the problem text is whatever callObject wrote.
StoreResult DaemonStoreAccess::resultOf(const QDBusMessage& reply, const QString& problem) {
    if (reply.type() == QDBusMessage::ReplyMessage)
        return StoreResult::done();
    return StoreResult::failed(problem);
}

StoreResult DaemonStoreAccess::addLayout(const Layout& layout) {
    // Dropped before the call, so the next read asks the daemon again whether or not the add
    // succeeded.
    layouts_.reset();
    // The layout is sent as a one-entry layouts document.
    const LayoutsEncoding encoded = encodeLayouts({layout});
    if (!encoded.ok)
        return StoreResult::failed(encoded.error);
    QString problem;
    const QDBusMessage reply =
        call(QStringLiteral("AddLayout"), {QString::fromUtf8(encoded.bytes)}, &problem);
    return resultOf(reply, problem);
}

bool DaemonStoreAccess::passesFiles() const {
    return bus_.connectionCapabilities().testFlag(QDBusConnection::UnixFileDescriptorPassing);
}

LayoutsImport DaemonStoreAccess::importLayouts(const QByteArray& document) {
    layouts_.reset();
    LayoutsImport result;
    QDBusMessage reply;
    QString error;
    // Handed over as a file: a document of many megabytes must not travel as one message.
    if (const auto file = passesFiles() ? documentInFile(document, &error) : std::nullopt)
        reply = call(QStringLiteral("ImportLayoutsFromFile"), {QVariant::fromValue(*file)},
                     &result.error);
    else
        reply = call(QStringLiteral("ImportLayouts"), {QString::fromUtf8(document)}, &result.error);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return result;
    result.ok = true;
    // The first reply argument is taken as the count.
    result.count = reply.arguments().value(0).toInt();
    return result;
}

std::optional<QByteArray> DaemonStoreAccess::exportLayouts() {
    QString error;
    // The daemon writes the document into the empty file passed to it; it is read back here,
    // capped at maxLayoutsDocumentBytes.
    if (const auto file = passesFiles() ? emptyDocumentFile(&error) : std::nullopt) {
        const QDBusMessage reply =
            call(QStringLiteral("ExportLayoutsToFile"), {QVariant::fromValue(*file)}, &problem_);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        std::optional<QByteArray> bytes =
            readDocumentFile(file->fileDescriptor(), maxLayoutsDocumentBytes, &error);
        if (!bytes)
            problem_ = QStringLiteral("the daemon's layouts could not be read - ") + error;
        return bytes;
    }
    // Without file passing, the whole document comes back as the reply's first argument.
    const QDBusMessage reply = call(QStringLiteral("ExportLayouts"), {}, &problem_);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return replyText(reply).toUtf8();
}

std::optional<QJsonArray> DaemonStoreAccess::layoutListing(QString* problem) {
    const QDBusMessage reply = call(QStringLiteral("ListLayoutSummaries"), {}, problem);
    // A daemon lacking the listing method answers UnknownMethod; the problem is then cleared and
    // the base class builds the listing instead.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
        // An earlier version, still running after an upgrade.
        problem->clear();
        return StoreAccess::layoutListing(problem);
    }
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument listing = QJsonDocument::fromJson(replyText(reply).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !listing.isArray()) {
        *problem = QStringLiteral("the daemon's layouts could not be read - ") +
                   (listing.isArray() ? error.errorString()
                                      : QStringLiteral("the listing is not a JSON array"));
        return std::nullopt;
    }
    return listing.array();
}

std::optional<std::vector<DisplayProfile>> DaemonStoreAccess::profiles(QString* problem) {
    const QDBusMessage reply = call(QStringLiteral("ListProfiles"), {}, problem);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    // The profiles arrive as JSON text in the first reply argument.
    DisplayProfilesDecoding decoded = decodeDisplayProfiles(replyText(reply).toUtf8());
    if (!decoded.ok) {
        *problem = QStringLiteral("the daemon's profiles could not be read - ") + decoded.error;
        return std::nullopt;
    }
    return std::move(decoded.profiles);
}

std::optional<DisplayProfile>
DaemonStoreAccess::saveProfile(const QString& name, const QString& layout, QString* problem) {
    const QDBusMessage reply = call(QStringLiteral("SaveProfile"), {name, layout}, problem);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    // The reply carries the new profile's id. The full profile is found by listing all profiles
    // again, and an id that is not among them is reported.
    const QUuid id = QUuid::fromString(replyText(reply));
    const auto all = profiles(problem);
    if (!all)
        return std::nullopt;
    for (const DisplayProfile& profile : *all) {
        if (profile.id == id)
            return profile;
    }
    *problem = QStringLiteral("the daemon did not keep the new profile");
    return std::nullopt;
}

bool DaemonStoreAccess::setAutoApply(bool enabled, QString* problem) {
    // Any method reply counts as success; its arguments are not read.
    return call(QStringLiteral("SetAutoApply"), {enabled}, problem).type() ==
           QDBusMessage::ReplyMessage;
}

HotkeyChange DaemonStoreAccess::setHotkey(const QUuid& layoutId,
                                          std::optional<KeyCombination> combination) {
    // Reset first so the stored check below reads the daemon's layouts afresh.
    layouts_.reset();
    const QString id = layoutId.toString(QUuid::WithoutBraces);
    QString problem;
    const QDBusMessage reply =
        combination
            ? callTriggers(QStringLiteral("SetHotkey"),
                           {id, qulonglong(combination->modifierFlags), uint(combination->keyCode)},
                           &problem)
            : callTriggers(QStringLiteral("ClearHotkey"), {id}, &problem);
    HotkeyChange change;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        change.error = problem;
        return change;
    }
    change.stored = true;
    change.live = true;
    // Only SetHotkey's reply carries a registration status; a clear leaves it empty.
    if (combination)
        change.registrationStatus = reply.arguments().value(0).toInt();
    // A combination that could not be taken is not kept; a resident of an earlier version
    // kept it all the same.
    if (change.registrationStatus.value_or(0) != 0) {
        // A status other than 0 means the combination was not taken. stored then depends on
        // whether the daemon's layouts still hold that exact key code and modifiers for this
        // layout, while live stays true.
        change.stored = std::ranges::any_of(layouts(), [&](const Layout& layout) {
            return layout.id == layoutId && layout.hotkeyKeyCode == combination->keyCode &&
                   layout.hotkeyModifiers == combination->modifierFlags;
        });
    }
    return change;
}

const std::vector<LayoutSchedule>& DaemonStoreAccess::readSchedules() {
    // Cached like the layouts, and reset by addSchedule and removeSchedule.
    if (schedules_)
        return *schedules_;
    schedules_.emplace();
    schedulesProblem_.clear();
    const QDBusMessage reply = callTriggers(QStringLiteral("Schedules"), {}, &schedulesProblem_);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return *schedules_;
    SchedulesDecoding decoded = decodeSchedules(replyText(reply).toUtf8());
    if (!decoded.ok)
        schedulesProblem_ =
            QStringLiteral("the daemon's schedules could not be read - ") + decoded.error;
    else
        *schedules_ = std::move(decoded.schedules);
    return *schedules_;
}

std::vector<LayoutSchedule> DaemonStoreAccess::schedules() {
    return readSchedules();
}

QString DaemonStoreAccess::schedulesProblem() {
    readSchedules();
    return schedulesProblem_;
}

bool DaemonStoreAccess::schedulesEnabled() {
    QString problem;
    const QDBusMessage reply = callTriggers(QStringLiteral("SchedulesEnabled"), {}, &problem);
    // A failed call reads as disabled.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

StoreResult DaemonStoreAccess::setSchedulesEnabled(bool enabled) {
    QString problem;
    return resultOf(callTriggers(QStringLiteral("SetSchedulesEnabled"), {enabled}, &problem),
                    problem);
}

StoreResult DaemonStoreAccess::addSchedule(const LayoutSchedule& schedule) {
    // Sent as a one-entry schedules document; the cache is dropped before the call either way.
    schedules_.reset();
    QString problem;
    return resultOf(callTriggers(QStringLiteral("AddSchedule"),
                                 {QString::fromUtf8(encodeSchedules({schedule}))}, &problem),
                    problem);
}

StoreResult DaemonStoreAccess::removeSchedule(const LayoutSchedule& schedule) {
    schedules_.reset();
    QString problem;
    // Removal is by id alone, written without braces.
    return resultOf(callTriggers(QStringLiteral("RemoveSchedule"),
                                 {schedule.id.toString(QUuid::WithoutBraces)}, &problem),
                    problem);
}

} // namespace tavorin
