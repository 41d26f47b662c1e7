/*
 * Runs one release-feed request at a time and turns its outcome into a state that QML reads. check
 * starts the request and a deadline timer. Redirects, oversized downloads and the timer can cut
 * the request short through stop, which records a reason and aborts. Every path ends in finished,
 * which either fails with a reason or compares the parsed release with the running version. reply_
 * marks the current request, so a late signal from an older reply is ignored.
 */
#include "ui/UpdateChecker.h"

#include "support/Log.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tavorin {

namespace {

constexpr int maxRedirects = 5;

bool isLoopback(const QUrl& url) {
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

} // namespace

UpdateChecker::UpdateChecker(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    // An invalid or rejected address leaves the checker unconfigured, so canCheck stays false and
    // check does nothing.
    configured_ = options_.feed.isValid() && acceptedAddress(options_.feed);
    if (configured_ && isLoopback(options_.feed))
        network_.setProxy(QNetworkProxy::NoProxy);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // The timeout is shown in seconds in the C locale, so 10000 ms shows as 10; stop ignores
        // the call when no request is running.
        stop(reply_, tr("no answer within %1 seconds")
                         .arg(QLocale::c().toString(double(options_.timeout.count()) / 1000)));
    });
}

UpdateChecker::~UpdateChecker() {
    if (reply_) {
        // Disconnecting first keeps the finished signal that abort raises from reaching this
        // object while it is being destroyed.
        reply_->disconnect(this);
        reply_->abort();
    }
}

bool UpdateChecker::acceptedAddress(const QUrl& url) const {
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    return options_.allowLoopbackHttp && url.scheme() == QLatin1String("http") && isLoopback(url);
}

QString UpdateChecker::statusText() const {
    switch (state_) {
    case State::idle:
        return {};
    case State::checking:
        return tr("Checking for updates…");
    case State::upToDate:
        return tr("Tavorin %1 is up to date").arg(options_.currentVersion);
    case State::updateAvailable:
        return tr("A newer version %1 is available").arg(latest_.version);
    case State::failed:
        return tr("Could not check for updates: %1").arg(failure_);
    }
    return {};
}

void UpdateChecker::check() {
    if (!canCheck())
        return;
    QNetworkRequest request(options_.feed);
    // Redirects are checked one by one: a feed never leaves https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Tavorin/") + options_.currentVersion);
    // A reason left from an earlier request that was cut short must not mark this one as stopped.
    stopReason_.clear();
    QNetworkReply* reply = network_.get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (acceptedAddress(target))
            Q_EMIT reply->redirectAllowed();
        else
            stop(reply, tr("the feed redirects to an address that is not https"));
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) {
                // total is -1 while the size is unknown, and then only the received count can trip
                // the limit.
                if (received > options_.maxFeedBytes || total > options_.maxFeedBytes)
                    stop(reply, tr("the feed is larger than %1 bytes").arg(options_.maxFeedBytes));
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    deadline_.start(options_.timeout);
    setState(State::checking);
}

void UpdateChecker::stop(QNetworkReply* reply, const QString& reason) {
    if (!reply || reply != reply_ || reply->isFinished())
        return;
    stopReason_ = reason;
    reply->abort(); // finishes the reply at once
}

void UpdateChecker::finished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != reply_)
        return;
    reply_ = nullptr;
    deadline_.stop();
    // This is checked before the error, because an aborted reply reports a generic cancellation
    // and the recorded reason is the one worth showing.
    if (!stopReason_.isEmpty())
        return fail(stopReason_);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        return fail(tr("the server answered with status %1").arg(status.toInt()));
    if (reply->error() != QNetworkReply::NoError)
        return fail(reply->errorString());
    // Reading one byte past the limit tells a feed of exactly 65536 bytes, under the default
    // limit, from a larger one.
    const QByteArray body = reply->read(options_.maxFeedBytes + 1);
    if (body.size() > options_.maxFeedBytes)
        return fail(tr("the feed is larger than %1 bytes").arg(options_.maxFeedBytes));
    const ReleaseFeed feed = parseReleaseFeed(body);
    if (!feed.ok)
        return fail(feed.error);
    latest_ = feed.release;
    failure_.clear();
    // Only a strictly newer feed version counts as an update; an equal or older one is up to date.
    setState(compareVersions(latest_.version, options_.currentVersion) > 0 ? State::updateAvailable
                                                                           : State::upToDate);
}

void UpdateChecker::fail(const QString& reason) {
    failure_ = reason;
    // Clearing the release also empties releasePage after a failure.
    latest_ = {};
    logLine(QStringLiteral("UpdateChecker: Update check failed - ") + reason);
    setState(State::failed);
}

void UpdateChecker::setState(State state) {
    state_ = state;
    Q_EMIT stateChanged();
}

} // namespace tavorin
