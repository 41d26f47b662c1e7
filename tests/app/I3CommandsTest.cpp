// The real `tavorin` on i3 (X11), as a user there runs it: with I3SOCK set the desktop is i3,
// reached through its IPC socket, and `capture` and `apply` bring floating windows back to
// their frames.
#include "TavorinRun.h"
#include "XHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin::test;

namespace {

// Every window's title and frame as `tavorin windows --json` lists them, in title order.
QStringList framesByTitle(const Run& run) {
    QStringList frames;
    for (const QJsonValue& window : QJsonDocument::fromJson(run.out.toUtf8()).array()) {
        const QJsonArray frame = window[QStringLiteral("frame")].toArray();
        frames << QStringLiteral("%1 %2,%3 %4x%5")
                      .arg(window[QStringLiteral("title")].toString())
                      .arg(frame[0][0].toInt())
                      .arg(frame[0][1].toInt())
                      .arg(frame[1][0].toInt())
                      .arg(frame[1][1].toInt());
    }
    frames.sort();
    return frames;
}

} // namespace

class I3CommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir config_;

    bool i3msg(const QProcessEnvironment& env, const QString& command) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("i3-msg"), {command});
        const bool done = process.waitForFinished(10000);
        const QByteArray answer = process.readAll();
        // A command that matched nothing or failed says "success":false.
        if (!done || process.exitCode() != 0 || answer.contains("\"success\":false"))
            qWarning("i3-msg %s: %s", qPrintable(command), answer.constData());
        return done && process.exitCode() == 0 && !answer.contains("\"success\":false");
    }

private Q_SLOTS:
    void captureAndApplyFloatingWindows() {
        for (const char* program : {"i3", "i3-msg", "xterm"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("i3 tests skipped: %1 is not installed")
                                     .arg(QLatin1String(program))));
        QFile configFile(config_.filePath(QStringLiteral("i3")));
        QVERIFY(configFile.open(QIODevice::WriteOnly));
        configFile.write("font pango:DejaVu Sans 8\n");
        configFile.close();
        XHarness::Options options;
        options.screenSize = QSize(1600, 900);
        options.windowManager = {QStringLiteral("i3"), QStringLiteral("-c"), configFile.fileName()};
        XHarness harness(options);
        QVERIFY2(harness.start(), qPrintable(harness.errorText()));
        QProcessEnvironment env = harness.environment();
        QProcess socket;
        socket.setProcessEnvironment(env);
        socket.start(QStringLiteral("i3"), {QStringLiteral("--get-socketpath")});
        QVERIFY(socket.waitForFinished(10000));
        env.insert(QStringLiteral("I3SOCK"), QString::fromUtf8(socket.readAll()).trimmed());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.filePath(QStringLiteral("home")));

        std::vector<std::unique_ptr<QProcess>> terminals;
        for (const char* name : {"Alpha", "Beta"}) {
            terminals.push_back(std::make_unique<QProcess>());
            terminals.back()->setProcessEnvironment(env);
            terminals.back()->start(QStringLiteral("xterm"),
                                    {"-class", QLatin1String(name) + "Term", "-T", name});
        }
        QVERIFY(waitUntil(
            [&] {
                return framesByTitle(runTavorin({"windows", "--json"}, env)).size() == 2;
            },
            20000));
        QVERIFY(i3msg(
            env,
            "[class=\"AlphaTerm\"] floating enable, resize set 433 287, move absolute position "
            "101 57"));
        QVERIFY(i3msg(
            env, "[class=\"BetaTerm\"] floating enable, resize set 517 329, move absolute position "
                 "713 95"));
        const QStringList saved = framesByTitle(runTavorin({"windows", "--json"}, env));

        const Run capture = runTavorin({"capture", "Desk"}, env);
        QVERIFY2(capture.exitCode == 0, qPrintable(capture.err));
        QVERIFY(i3msg(env, "[class=\"AlphaTerm\"] move absolute position 600 400"));
        QVERIFY(i3msg(env, "[class=\"BetaTerm\"] resize set 300 200, move absolute position 20 "
                           "500"));
        QVERIFY(framesByTitle(runTavorin({"windows", "--json"}, env)) != saved);

        const Run apply = runTavorin({"apply", "Desk"}, env);
        QVERIFY2(apply.exitCode == 0, qPrintable(apply.err + apply.out));
        QVERIFY2(apply.out.startsWith(QStringLiteral("Applied 'Desk': 2 placed")),
                 qPrintable(apply.out));
        QCOMPARE(framesByTitle(runTavorin({"windows", "--json"}, env)), saved);
        for (auto& terminal : terminals) {
            terminal->kill();
            terminal->waitForFinished(5000);
        }
    }
};

QTEST_GUILESS_MAIN(I3CommandsTest)
#include "I3CommandsTest.moc"
