/*
 * Runs the D-Bus receiver that the resident KWin script talks to. start finds KWin's unique bus
 * name, exports report and next on a per-instance path and loads the script. The script then calls
 * report to push JSON events, which are re-emitted as reported, and long-polls next for commands.
 * send queues commands in queue_, and answerPoll hands the whole queue to the one held poll,
 * either at once or when pollExpiry_ fires. forgetKWin drops the owner, the poll and the queue, so
 * a later start begins clean.
 */
#include "platform/kwin/KWinBridge.h"

#include "platform/kwin/KWinResidentScript.h"
#include "platform/kwin/KWinVersion.h"
#include "support/Log.h"

#include <QCoroDBusPendingReply>
#include <QDBusConnectionInterface>
#include <QDBusPendingReply>
#include <QJsonDocument>
#include <QUuid>

namespace tavorin {

namespace {

const QString bridgeInterface = QStringLiteral("org.tavorin.KWinBridge");
// An open poll is answered (empty) well before D-Bus gives up on it (25 s): KWin drops the
// script's callback on an error, which would end the poll loop.
constexpr int pollAnswerMs = 10000;

} // namespace

KWinBridge::KWinBridge(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(bus), scripts_(bus) {
    // Id128 writes the UUID as 32 hex digits with no braces or dashes, so the token fits both a
    // D-Bus path element and a plugin name, and two instances get separate receivers and scripts.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    path_ = QStringLiteral("/org/tavorin/KWinBridge/") + token;
    plugin_ = QStringLiteral("tavorin_") + token;
    pollExpiry_.setSingleShot(true);
    pollExpiry_.setInterval(pollAnswerMs);
    // When the expiry fires the queue is empty, since a non-empty queue is answered at once, so
    // the poll gets "[]".
    connect(&pollExpiry_, &QTimer::timeout, this, [this] { answerPoll(); });
}

KWinBridge::~KWinBridge() {
    if (loaded_) {
        // Fire and forget: the script must not outlive this process.
        QDBusMessage unload = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
            QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("unloadScript"));
        unload.setArguments({plugin_});
        bus_.send(unload);
    }
    // The script may still be waiting in next; answering it with an empty list keeps that call
    // from waiting out its timeout.
    if (pendingPoll_)
        bus_.send(pendingPoll_->createReply(QStringLiteral("[]")));
    if (registered_)
        bus_.unregisterObject(path_);
}

QCoro::Task<bool> KWinBridge::start(QString* error) {
    if (!bus_.isConnected()) {
        *error = QStringLiteral("no session bus");
        co_return false;
    }
    QDBusPendingReply<QString> owner =
        bus_.interface()->asyncCall(QStringLiteral("GetNameOwner"), QStringLiteral("org.kde.KWin"));
    co_await owner;
    if (owner.isError()) {
        *error = QStringLiteral("KWin is not on the session bus");
        co_return false;
    }
    // State from an earlier KWin is dropped before the new owner is stored, so fromKWin accepts
    // only this one.
    forgetKWin();
    kwinOwner_ = owner.value();
    // Registration happens once per bridge; ExportScriptableSlots exposes only report and next.
    if (!registered_)
        registered_ = bus_.registerObject(path_, this, QDBusConnection::ExportScriptableSlots);
    if (!registered_) {
        *error = QStringLiteral("cannot register the receiver on the session bus");
        co_return false;
    }
    // KWin 6 renamed and retyped part of the scripting interface.
    QDBusPendingReply<QString> information = bus_.asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
        QStringLiteral("supportInformation")));
    co_await information;
    const int major =
        information.isError() ? 0 : parseKWinMajorVersion(information.value()).value_or(0);
    // kwinMajorVersion_ starts at -1, so the first start always logs, and later ones log only when
    // the version changes.
    if (major != kwinMajorVersion_) {
        kwinMajorVersion_ = major;
        logLine(major ? QStringLiteral("KWin: Version %1 runs; its scripting interface is used")
                            .arg(major)
                      : QStringLiteral("KWin: Its version is unknown; the script tells by what "
                                       "KWin offers"));
    }
    // The script learns where to call back: this connection's unique name, the receiver path and
    // interface, and its own plugin name.
    const QString script = kwinResidentScript(
        KWinReceiverAddress{bus_.baseService(), path_, bridgeInterface, plugin_}, major);
    loaded_ = co_await scripts_.loadAndRun(script, plugin_, error);
    if (loaded_)
        Q_EMIT scriptStarted();
    co_return loaded_;
}

void KWinBridge::forgetKWin() {
    loaded_ = false;
    kwinOwner_.clear();
    pollExpiry_.stop();
    pendingPoll_.reset();
    queue_ = QJsonArray();
}

void KWinBridge::send(const QJsonObject& command) {
    queue_.append(command);
    if (pendingPoll_)
        answerPoll();
}

bool KWinBridge::fromKWin() {
    // Only calls from the unique name read at start pass; anything else is refused and logged once
    // per bridge.
    if (calledFromDBus() && message().service() == kwinOwner_)
        return true;
    if (!strangerLogged_) {
        strangerLogged_ = true;
        logLine(QStringLiteral("KWin: Ignored a call to the receiver from %1, which is not KWin")
                    .arg(calledFromDBus() ? message().service() : QStringLiteral("this process")));
    }
    return false;
}

void KWinBridge::report(const QString& json) {
    if (!fromKWin())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (document.isObject())
        Q_EMIT reported(document.object());
}

QString KWinBridge::next() {
    if (!fromKWin())
        return QStringLiteral("[]");
    if (pendingPoll_)
        answerPoll(); // one poll at a time: an older one is answered empty
    // answerPoll sends the real reply later from the stored message; the value returned here is
    // not sent.
    setDelayedReply(true);
    pendingPoll_ = message();
    if (!queue_.isEmpty())
        answerPoll();
    else
        pollExpiry_.start();
    return {};
}

void KWinBridge::answerPoll() {
    if (!pendingPoll_)
        return;
    pollExpiry_.stop();
    const QString commands =
        QString::fromUtf8(QJsonDocument(queue_).toJson(QJsonDocument::Compact));
    // The queue empties with each answer, so every command leaves exactly once.
    queue_ = QJsonArray();
    bus_.send(pendingPoll_->createReply(commands));
    pendingPoll_.reset();
}

} // namespace tavorin
