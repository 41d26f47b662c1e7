// `tavorin windows` run as a user runs it, on a private desktop.
#include "TestClient.h"
#include "XHarness.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin::test;

// Each test starts its own XHarness display, opens windows through TestClient, then runs the
// binary with harness.environment() so it sees only that display.
class WindowsCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsWindowsAsJsonAndText();
    void aHugeTitleLengthensOnlyItsOwnLine();
    void failsCleanlyWithoutADisplay();
    void theQuickListFollowsInstalledEntries();

private:
    // The same path TavorinRun.h builds: the binary under TAVORIN_BINARY_DIR.
    static QString tavorin() {
        return qEnvironmentVariable("TAVORIN_BINARY_DIR") + QStringLiteral("/src/app/tavorin");
    }
};

void WindowsCommandTest::listsWindowsAsJsonAndText() {
    XHarness harness;
    // errorText is printed if the private display fails to start.
    QVERIFY2(harness.start(), qPrintable(harness.errorText()));
    // A desktop entry for the window class lets the listing name the window as org.example.Editor.
    QVERIFY(writeDesktopEntry(harness.dataDirectory(), QStringLiteral("org.example.Editor"),
                              QStringLiteral("Editor"), QStringLiteral("Editor")));
    TestClient client(harness.environment());
    QVERIFY(client.start());
    ClientWindowSpec shown;
    // The title carries an escape character; the text listing below must not pass it through.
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
    // The JSON output is an array with one object per window; its order is not assumed.
    const QJsonArray windows = QJsonDocument::fromJson(json.readAllStandardOutput()).array();
    QCOMPARE(windows.size(), 2);
    QJsonObject front = windows[0].toObject();
    // Picks whichever object has the minimised window's id, so the checks hold in either order.
    if (front.value(QStringLiteral("window")).toInteger() != qint64(*minimised))
        front = windows[1].toObject();
    QCOMPARE(front.value(QStringLiteral("appId")).toString(), QStringLiteral("org.example.Editor"));
    QCOMPARE(front.value(QStringLiteral("appName")).toString(), QStringLiteral("Editor"));
    QCOMPARE(front.value(QStringLiteral("title")).toString(), QStringLiteral("Minimised one"));
    QCOMPARE(front.value(QStringLiteral("minimized")).toBool(), true);
    // The minimised window is still reported, on desktop 0.
    QCOMPARE(front.value(QStringLiteral("desktop")).toInteger(), 0);

    QProcess text;
    text.setProcessEnvironment(harness.environment());
    text.start(tavorin(), {QStringLiteral("windows")});
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(text.exitCode(), 0);
    const QString output = QString::fromUtf8(text.readAllStandardOutput());
    // The text form begins with a heading row whose first column is APP ID.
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
    // A title of 1024 × 1024 characters, far longer than any column.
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
    // Splitting on newlines leaves an empty last piece after the final newline, hence four pieces
    // for three lines.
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
    // DISPLAY names a display the command cannot open, as the expected message shows.
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    process.setProcessEnvironment(environment);
    process.start(tavorin(), {QStringLiteral("windows")});
    QVERIFY(process.waitForFinished(30000));
    // A normal exit with code 1: the missing display is reported, not a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("Cannot open X display"));
}

namespace {

// exitCode stays -1 when the command did not finish within the wait.
struct Listing {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

Listing listWindows(const QString& program, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("windows"), QStringLiteral("--json")});
    // A timeout returns the default Listing, so its exit code of -1 fails any check for 0 or 1.
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Yields an empty string unless exactly one window is listed, so an extra window also fails the
// comparisons.
QString appIdIn(const QByteArray& json) {
    const QJsonArray windows = QJsonDocument::fromJson(json).array();
    return windows.size() == 1 ? windows[0].toObject().value(QStringLiteral("appId")).toString()
                               : QString();
}

} // namespace

// `tavorin` lists the windows on X11 itself from the entries the command line's last full
// listing kept: alone, without the command line beside it, it answers only from a kept list
// that is still current, and that answer is the full one.
void WindowsCommandTest::theQuickListFollowsInstalledEntries() {
    XHarness harness;
    QVERIFY2(harness.start(), qPrintable(harness.errorText()));
    TestClient client(harness.environment());
    QVERIFY(client.start());
    ClientWindowSpec spec;
    spec.title = QStringLiteral("Notes");
    spec.className = QStringLiteral("Notes");
    const auto window = client.open(spec);
    QVERIFY(window);
    QVERIFY(harness.waitForManaged(*window));
    QTemporaryDir lonelyFolder;
    // A copy of the binary in a folder of its own, with nothing beside it.
    const QString lonely = lonelyFolder.filePath(QStringLiteral("tavorin"));
    QVERIFY(QFile::copy(tavorin(), lonely));
    const QProcessEnvironment environment = harness.environment();

    // Nothing kept yet: only the full listing answers.
    QCOMPARE(listWindows(lonely, environment).exitCode, 1);
    const Listing full = listWindows(tavorin(), environment);
    QCOMPARE(full.exitCode, 0);
    // With no desktop entry for the class, the app id is built from the window class.
    QCOMPARE(appIdIn(full.output), QStringLiteral("wmclass.Notes"));
    const Listing quick = listWindows(lonely, environment);
    QCOMPARE(quick.exitCode, 0);
    // The lone copy's answer equals the full listing byte for byte.
    QCOMPARE(quick.output, full.output);

    // An application installed since: the kept list is stale, and the full listing names it.
    QVERIFY(writeDesktopEntry(harness.dataDirectory(), QStringLiteral("org.example.Notes"),
                              QStringLiteral("Notes"), QStringLiteral("Notes")));
    const Listing stale = listWindows(lonely, environment);
    QCOMPARE(stale.exitCode, 1);
    QVERIFY(stale.errors.contains("cannot start the command line"));
    const Listing fresh = listWindows(tavorin(), environment);
    QCOMPARE(appIdIn(fresh.output), QStringLiteral("org.example.Notes"));
    // Once a new full listing has run, the lone copy answers again, with the new app id.
    QCOMPARE(listWindows(lonely, environment).output, fresh.output);
}

// A QCoreApplication main suffices: the test talks to X only through child processes.
QTEST_GUILESS_MAIN(WindowsCommandTest)
#include "WindowsCommandTest.moc"
