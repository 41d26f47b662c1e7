// "Check for Updates": reads the release feed (ReleaseFeed.h) from the address the build was
// given and tells whether a newer version exists, with a link to its release page. It only
// reads a small document: it never downloads or runs anything. Made the first time the
// settings page opens and kept from then on.
#pragma once

#include "ui/ReleaseFeed.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QNetworkReply;

namespace tavorin {

class UpdateChecker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The update checker comes from the settings.")
    Q_PROPERTY(bool configured READ configured CONSTANT)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY stateChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QUrl releasePage READ releasePage NOTIFY stateChanged)

public:
    enum class State { idle, checking, upToDate, updateAvailable, failed };
    Q_ENUM(State)

    struct Options {
        QUrl feed; // empty: no feed, updates come from the package manager
        QString currentVersion;
        std::chrono::milliseconds timeout{10000};
        // Plain http is accepted only for a loopback address and only when this is set, which
        // tests do for their local server; the application always needs https.
        bool allowLoopbackHttp = false;
        qint64 maxFeedBytes = 64 * 1024;
    };

    explicit UpdateChecker(Options options, QObject* parent = nullptr);
    ~UpdateChecker() override;

    bool configured() const { return configured_; }
    bool canCheck() const { return configured_ && state_ != State::checking; }
    bool checking() const { return state_ == State::checking; }
    bool updateAvailable() const { return state_ == State::updateAvailable; }
    State state() const { return state_; }
    QString statusText() const;
    QUrl releasePage() const { return latest_.page; }
    QString latestVersion() const { return latest_.version; }
    QString failure() const { return failure_; }

    // Starts a check unless one runs or there is no feed; stateChanged() tells the outcome.
    Q_INVOKABLE void check();

Q_SIGNALS:
    void stateChanged();

private:
    bool acceptedAddress(const QUrl& url) const;
    void stop(QNetworkReply* reply, const QString& reason);
    void finished(QNetworkReply* reply);
    void fail(const QString& reason);
    void setState(State state);

    Options options_;
    bool configured_ = false;
    State state_ = State::idle;
    Release latest_;
    QString failure_;
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
    QString stopReason_; // why the running request was cut short
    QTimer deadline_;
};

} // namespace tavorin
