// A small HTTP/1.1 server on 127.0.0.1 for the update check: each path answers as the test
// says (a status and a body, a redirect, or never), and it records the paths asked for.
#pragma once

#include "ui/UpdateChecker.h"

#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace tavorin::test {

// What one path answers. By default that is 200 with an empty body and no Location header, and a
// reply is sent.
struct HttpAnswer {
    HttpAnswer(int status_ = 200, QByteArray body_ = {}, QByteArray location_ = {},
               bool silent_ = false)
        : status(status_), body(std::move(body_)), location(std::move(location_)), silent(silent_) {
    }
    // Reads the request and keeps the connection open without ever replying, so the client can
    // only end it by its own timeout.
    static HttpAnswer never() { return {200, {}, {}, true}; }

    int status;
    QByteArray body;
    QByteArray location; // for a redirect
    bool silent;         // reads the request and never answers
};

class LocalHttpServer : public QObject {
public:
    // Listens on a free loopback port, which url() reads back. Each accepted socket is parented to
    // this object, so it is deleted with the server, and each arrival of data goes to read().
    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { read(socket); });
            }
        });
    }

    // A later answer for the same path replaces the earlier one.
    void answer(const QString& path, HttpAnswer answer) { answers_[path] = std::move(answer); }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    // Paths in the order their requests completed, including those left unanswered and those with
    // no answer set.
    QStringList requested() const { return requested_; }

private:
    void read(QTcpSocket* socket) {
        // Data collects per socket until the blank line that ends the headers, so a request split
        // across reads is handled only once. Any body after the headers is not read as part of the
        // request.
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        // The path is the second word of the request line: "GET /popup HTTP/1.1" gives "/popup". A
        // line with a single word gives an empty path.
        const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
        requested_ << path;
        // Forgotten before answering, so any later data on the same socket starts a new request.
        pending_.remove(socket);
        // A path with no answer set gets 404 with the body "not found".
        const HttpAnswer answer = answers_.value(path, HttpAnswer{404, "not found", {}, false});
        if (answer.silent)
            return;
        // The reason phrase is always "Answer". Content-Length matches the body, and Connection:
        // close agrees with the disconnect after the write.
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n" +
                           "Content-Type: application/json\r\nConnection: close\r\n" +
                           "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        if (!answer.location.isEmpty())
            reply += "Location: " + answer.location + "\r\n";
        socket->write(reply + "\r\n" + answer.body);
        // Closes the connection once the written data has been sent.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QString, HttpAnswer> answers_;
    QHash<QTcpSocket*, QByteArray> pending_;
    QStringList requested_;
};

// The update check reading `feed`, plain http allowed as it is a loopback address here.
inline UpdateChecker::Options localFeed(const QUrl& feed, const QString& currentVersion,
                                        std::chrono::milliseconds timeout) {
    // Options not set here keep their defaults.
    UpdateChecker::Options options;
    options.feed = feed;
    options.currentVersion = currentVersion;
    options.timeout = timeout;
    options.allowLoopbackHttp = true;
    return options;
}

} // namespace tavorin::test
