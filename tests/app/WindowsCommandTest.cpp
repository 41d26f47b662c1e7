// `tavorin windows` run as a user runs it, on a private desktop.
#include "TestClient.h"
#include "XHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace tavorin::test;

class WindowsCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsWindowsAsJsonAndText();
    void aHugeTitleLengthensOnlyItsOwnLine();
    void failsCleanlyWithoutADisplay();

private:
    static QString tavorin() {
        return qEnvironmentVariable("TAVORIN_BINARY_DIR") + QStringLiteral("/src/app/tavorin");
    }
};

void WindowsCommandTest::listsWindowsAsJsonAndText() {
    XHarness harness;
    QVERIFY2(harness.start(), qPrintable(harness.errorText()));
    QVERIFY(writeDesktopEntry(harness.dataDirectory(), QStringLiteral("org.example.Editor"),
                              QStringLiteral("Editor"), QStringLiteral("Editor")));
    TestClient client(harness.environment());
    QVERIFY(client.start());
    ClientWindowSpec shown;
    shown.title = QStringLiteral("notes.txt\x1b[2J");
    shown.className = QStringLiteral("Editor");
    auto visible = client.open(shown);
    ClientWindowSpec hidden;
    hidden.title = QStringLiteral("Minimised one");
    hidden.className = QStringLiteral("Editor");
    hidden.minimized = true;
    auto minimised = client.open(hidden);
    QVERIFY(visible && minimised);
    QVERIFY(harness.waitForManaged(*visible));
    QVERIFY(harness.waitForManaged(*minimised, false));

    QProcess json;
    json.setProcessEnvironment(harness.environment());
    json.start(tavorin(), {QStringLiteral("windows"), QStringLiteral("--json")});
    QVERIFY(json.waitForFinished(30000));
    QCOMPARE(json.exitCode(), 0);
    const QJsonArray windows = QJsonDocument::fromJson(json.readAllStandardOutput()).array();
    QCOMPARE(windows.size(), 2);
    QJsonObject front = windows[0].toObject();
    if (front.value(QStringLiteral("window")).toInteger() != qint64(*minimised))
        front = windows[1].toObject();
    QCOMPARE(front.value(QStringLiteral("appId")).toString(), QStringLiteral("org.example.Editor"));
    QCOMPARE(front.value(QStringLiteral("appName")).toString(), QStringLiteral("Editor"));
    QCOMPARE(front.value(QStringLiteral("title")).toString(), QStringLiteral("Minimised one"));
    QCOMPARE(front.value(QStringLiteral("minimized")).toBool(), true);
    QCOMPARE(front.value(QStringLiteral("desktop")).toInteger(), 0);

    QProcess text;
    text.setProcessEnvironment(harness.environment());
    text.start(tavorin(), {QStringLiteral("windows")});
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(text.exitCode(), 0);
    const QString output = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY(output.startsWith(QStringLiteral("APP ID")));
    QVERIFY(output.contains(QStringLiteral("org.example.Editor")));
    // A title's escape sequence never reaches the terminal.
    QVERIFY(!output.contains(QChar(0x1b)));
}

// Any client may set a title of megabytes: it is printed once, not padded into every line.
void WindowsCommandTest::aHugeTitleLengthensOnlyItsOwnLine() {
    XHarness harness;
    QVERIFY2(harness.start(), qPrintable(harness.errorText()));
    TestClient client(harness.environment());
    QVERIFY(client.start());
    ClientWindowSpec huge;
    huge.title = QString(1024 * 1024, u'x');
    ClientWindowSpec small;
    small.title = QStringLiteral("Small one");
    const auto first = client.open(huge);
    const auto second = client.open(small);
    QVERIFY(first && second);
    QVERIFY(harness.waitForManaged(*first));
    QVERIFY(harness.waitForManaged(*second));

    QProcess text;
    text.setProcessEnvironment(harness.environment());
    text.start(tavorin(), {QStringLiteral("windows")});
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(text.exitCode(), 0);
    const QList<QByteArray> lines = text.readAllStandardOutput().split('\n');
    QCOMPARE(lines.size(), 4); // heading, two windows, and the end of the last line
    int longLines = 0;
    for (const QByteArray& line : lines)
        longLines += line.size() > 1000;
    QCOMPARE(longLines, 1);
}

void WindowsCommandTest::failsCleanlyWithoutADisplay() {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    process.setProcessEnvironment(environment);
    process.start(tavorin(), {QStringLiteral("windows")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("Cannot open X display"));
}

QTEST_GUILESS_MAIN(WindowsCommandTest)
#include "WindowsCommandTest.moc"
