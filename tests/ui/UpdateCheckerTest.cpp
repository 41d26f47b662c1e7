// "Check for Updates" against a local HTTP server: newer, same and older releases, feeds that
// must be refused, a server that never answers, and no feed at all.
#include "LocalHttpServer.h"

#include "support/Log.h"
#include "ui/ReleaseFeed.h"
#include "ui/UpdateChecker.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;
using State = UpdateChecker::State;

namespace {

// Release page that feed() puts in every feed by default; checksTheFeed expects releasePage() to
// equal it whenever an update is found.
const QByteArray releasePage = "https://tavorin.brontel.com/releases/0.2.0";

// Builds the feed body by plain concatenation: the version goes in raw, so callers add the quotes
// themselves, while the url is always quoted. For example, feed("\"0.2.0\"") gives a JSON string
// for the version, but feed("0.2") gives a JSON number.
QByteArray feed(const QByteArray& version, const QByteArray& url = releasePage) {
    return "{\"version\": " + version + ", \"url\": \"" + url + "\"}";
}

// Options for a feed at /feed.json on the local server; the 300 ms limit is why the timeout test
// expects "no answer within 0.3 seconds".
UpdateChecker::Options serverFeed(const LocalHttpServer& server, const QString& current = "0.1.0") {
    return localFeed(server.url(QStringLiteral("/feed.json")), current,
                     std::chrono::milliseconds(300));
}

// Runs one check to its end; false when it never ended.
bool checkToTheEnd(UpdateChecker& checker) {
    checker.check();
    // qWaitFor keeps processing events and polls the condition for up to 10000 ms. It returns
    // false only if checking() is still true when that time runs out.
    return QTest::qWaitFor([&] { return !checker.checking(); }, 10000);
}

} // namespace

class UpdateCheckerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives two versions and the expected sign of compareVersions(a, b): -1, 0 or 1.
    void comparesVersionsNumberByNumber_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("same") << "0.1.0"
                              << "0.1.0" << 0;
        QTest::newRow("missing numbers are 0") << "1.2"
                                               << "1.2.0" << 0;
        QTest::newRow("ten after nine") << "0.10.0"
                                        << "0.9.9" << 1;
        QTest::newRow("last number") << "1.0.0"
                                     << "1.0.1" << -1;
        // "010" sorts before "9" as text, so the expected 1 shows that the parts are compared as
        // numbers.
        QTest::newRow("leading zeros") << "010"
                                       << "9" << 1;
        // Both values are too large for 64 bits, yet the 20-digit one must still come out larger.
        QTest::newRow("beyond 64 bits") << "99999999999999999999"
                                        << "100000000000000000000" << -1;
    }
    void comparesVersionsNumberByNumber() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(compareVersions(a, b), order);
        // Swapping the arguments must flip the sign; 0 stays 0, so equal versions are checked both
        // ways.
        QCOMPARE(compareVersions(b, a), -order);
    }

    // Each answer of the server and what the page then says.
    void checksTheFeed_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<HttpAnswer>("answer");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("newer") << "0.1.0" << HttpAnswer{200, feed("\"0.2.0\"")}
                               << State::updateAvailable << "A newer version 0.2.0 is available";
        // As text, "0.10.0" sorts before "0.9.0"; this row expects it to be newer, because 10 is
        // greater than 9.
        QTest::newRow("newer by number, not by text")
            << "0.9.0" << HttpAnswer{200, feed("\"0.10.0\"")} << State::updateAvailable
            << "A newer version 0.10.0 is available";
        QTest::newRow("same") << "0.1.0" << HttpAnswer{200, feed("\"0.1.0\"")} << State::upToDate
                              << "Tavorin 0.1.0 is up to date";
        QTest::newRow("older") << "0.1.0" << HttpAnswer{200, feed("\"0.0.9\"")} << State::upToDate
                               << "Tavorin 0.1.0 is up to date";
        // Every refused feed arrives with status 200 and must still fail, with the reason appended
        // to the common prefix.
        const auto refused = [](const char* name, const QByteArray& body, const QString& why) {
            QTest::newRow(name) << "0.1.0" << HttpAnswer{200, body} << State::failed
                                << "Could not check for updates: " + why;
        };
        const QString notDotted = QStringLiteral("the feed's version is not a dotted number");
        const QString notHttps = QStringLiteral("the feed's release page is not an https address");
        refused("not JSON", "<html>", QStringLiteral("the feed is not JSON (illegal value)"));
        refused("an array", "[\"0.2.0\"]", QStringLiteral("the feed is not a JSON object"));
        refused("version a number", feed("0.2"), notDotted);
        refused("version with a prefix", feed("\"v0.2.0\""), notDotted);
        refused("version with a suffix", feed("\"0.2.0-beta\""), notDotted);
        refused("empty version", feed("\"\""), notDotted);
        // A missing url fails with the same message as a url with the wrong scheme.
        refused("url missing", "{\"version\": \"0.2.0\"}", notHttps);
        // Only https counts as a release page: plain http, script and file addresses all fail the
        // same way.
        refused("url over http", feed("\"0.2.0\"", "http://tavorin.brontel.com/"), notHttps);
        refused("url runs script", feed("\"0.2.0\"", "javascript:alert(1)"), notHttps);
        refused("url a local file", feed("\"0.2.0\"", "file:///etc/passwd"), notHttps);
        // Taken, it would read as newer than the same version without the line break.
        QTest::newRow("version ending in a line break")
            << "0.1.1" << HttpAnswer{200, feed("\"0.1.1\\n\"")} << State::failed
            << "Could not check for updates: " + notDotted;
        QTest::newRow("not found") << "0.1.0" << HttpAnswer{404, "gone"} << State::failed
                                   << "Could not check for updates: the server answered with "
                                      "status 404";
        // The 70000 trailing spaces leave the JSON valid but push the body past 65536 bytes, so
        // the rejection comes from the size alone.
        QTest::newRow("larger than 64 KiB")
            << "0.1.0" << HttpAnswer{200, feed("\"0.2.0\"") + QByteArray(70000, ' ')}
            << State::failed << "Could not check for updates: the feed is larger than 65536 bytes";
        // The third field is the redirect target; a plain-http target ends the check with its own
        // message.
        QTest::newRow("redirect to plain http")
            << "0.1.0" << HttpAnswer{302, {}, "http://tavorin.brontel.com/feed.json"}
            << State::failed
            << "Could not check for updates: the feed redirects to an address that is not https";
    }
    void checksTheFeed() {
        QFETCH(QString, current);
        QFETCH(HttpAnswer, answer);
        QFETCH(State, state);
        QFETCH(QString, text);
        // Each row gets its own server, so neither answers nor recorded requests carry over from
        // one row to the next.
        LocalHttpServer server;
        server.answer(QStringLiteral("/feed.json"), answer);
        UpdateChecker checker(serverFeed(server, current));
        // The loopback http feed from serverFeed must count as usable here, unlike the row in the
        // last test where loopback http is not allowed.
        QVERIFY(checker.configured());
        QVERIFY(checker.canCheck());
        QVERIFY(checkToTheEnd(checker));
        QCOMPARE(checker.statusText(), text);
        QCOMPARE(checker.state(), state);
        // A release page is only checked when an update was found; in the failed rows its value is
        // not looked at.
        if (state == State::updateAvailable)
            QCOMPARE(checker.releasePage(), QUrl(QString::fromLatin1(releasePage)));
        // Whatever the outcome, another check may start.
        QVERIFY(checker.canCheck());
    }

    void followsARedirectThatStaysAllowed() {
        LocalHttpServer server;
        // The redirect stays on the same loopback server, so it is allowed and followed.
        server.answer(QStringLiteral("/feed.json"),
                      {302, {}, server.url(QStringLiteral("/moved.json")).toEncoded()});
        server.answer(QStringLiteral("/moved.json"), {200, feed("\"0.2.0\"")});
        UpdateChecker checker(serverFeed(server));
        QVERIFY(checkToTheEnd(checker));
        QCOMPARE(checker.state(), State::updateAvailable);
        // Both paths were requested, in this order, and nothing else was.
        QCOMPARE(server.requested(), (QStringList{"/feed.json", "/moved.json"}));
    }

    void aServerThatNeverAnswersEndsTheCheck() {
        LocalHttpServer server;
        // The server holds the request without ever replying, so only the checker's own time limit
        // can end the check.
        server.answer(QStringLiteral("/feed.json"), HttpAnswer::never());
        UpdateChecker checker(serverFeed(server));
        // The capture starts before check() so that it records the failure line logged when the
        // time runs out.
        LogCapture log;
        checker.check();
        // These asserts run before any events are processed, so check() must switch to the
        // checking state synchronously.
        QVERIFY(checker.checking());
        QVERIFY(!checker.canCheck()); // the button is off while the check runs
        QCOMPARE(checker.statusText(), QStringLiteral("Checking for updates…"));
        QVERIFY(QTest::qWaitFor([&] { return !checker.checking(); }, 10000));
        QCOMPARE(checker.state(), State::failed);
        QCOMPARE(checker.statusText(),
                 QStringLiteral("Could not check for updates: no answer within 0.3 seconds"));
        QVERIFY(log.contains(
            QStringLiteral("UpdateChecker: Update check failed - no answer within 0.3 seconds")));
        QVERIFY(checker.canCheck());
    }

    // A second check() while one is running must not send a second request to the server.
    void aSecondPressWhileCheckingAsksOnce() {
        LocalHttpServer server;
        server.answer(QStringLiteral("/feed.json"), {200, feed("\"0.1.0\"")});
        UpdateChecker checker(serverFeed(server));
        checker.check();
        checker.check();
        QVERIFY(QTest::qWaitFor([&] { return !checker.checking(); }, 10000));
        // Exactly one request reached the server, although check() was called twice.
        QCOMPARE(server.requested().size(), 1);
    }

    // No feed, or one the application may not read, leaves the button off and asks nothing.
    void withoutAUsableFeedNothingIsAsked_data() {
        // allowLoopbackHttp is set to true in rows where it should not matter, so the rejection
        // comes from the address itself.
        QTest::addColumn<QUrl>("feed");
        QTest::addColumn<bool>("allowLoopbackHttp");
        QTest::newRow("no feed") << QUrl() << false;
        QTest::newRow("http elsewhere") << QUrl("http://tavorin.brontel.com/feed.json") << true;
        // Loopback http is refused unless allowLoopbackHttp is set, which the rows built through
        // serverFeed depend on.
        QTest::newRow("loopback http in the application") << QUrl("http://127.0.0.1:9/f") << false;
        QTest::newRow("not a web address") << QUrl("file:///tmp/feed.json") << true;
    }
    void withoutAUsableFeedNothingIsAsked() {
        QFETCH(QUrl, feed);
        QFETCH(bool, allowLoopbackHttp);
        UpdateChecker::Options options;
        options.feed = feed;
        options.currentVersion = QStringLiteral("0.1.0");
        options.allowLoopbackHttp = allowLoopbackHttp;
        // Options are built by hand here rather than through localFeed, so allowLoopbackHttp is
        // exactly what the row gives.
        UpdateChecker checker(options);
        QVERIFY(!checker.configured());
        QVERIFY(!checker.canCheck());
        // No server exists in this test; check() on an unconfigured checker must leave it idle
        // with empty text.
        checker.check();
        QCOMPARE(checker.state(), State::idle);
        QVERIFY(checker.statusText().isEmpty());
    }
};

// Runs the tests with a non-GUI application object; the event processing done by qWaitFor is all
// these checks need.
QTEST_GUILESS_MAIN(UpdateCheckerTest)
#include "UpdateCheckerTest.moc"
