// Runs the real `tavorin` binary in a test's environment and collects what it printed.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

struct Run {
    int exitCode = -1; // -1 when the process did not finish normally
    QString out;
    QString err;
};

inline QString tavorinPath() {
    return qEnvironmentVariable("TAVORIN_BINARY_DIR") + QStringLiteral("/src/app/tavorin");
}

inline Run runTavorin(const QStringList& args, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(tavorinPath(), args);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// `tavorin daemon` as a child of the test, everything it logs collected; ended with the object.
class DaemonRun {
public:
    explicit DaemonRun(const QProcessEnvironment& env)
        : DaemonRun(env, {QStringLiteral("daemon")}) {}
    ~DaemonRun() { stop(); }
    DaemonRun(const DaemonRun&) = delete;
    DaemonRun& operator=(const DaemonRun&) = delete;

    // Everything logged so far.
    QString log() {
        log_ += process_.readAll();
        return QString::fromUtf8(log_);
    }
    // Waits until the log matches `pattern`; the match, or none after `timeoutMs`.
    QRegularExpressionMatch waitForLog(const QRegularExpression& pattern, int timeoutMs = 20000) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QRegularExpressionMatch match = pattern.match(log());
            if (match.hasMatch() || waited.elapsed() > timeoutMs)
                return match;
            process_.waitForReadyRead(100);
        }
    }
    // Ends it as the session does (SIGTERM); whether it ended in time.
    bool stop() {
        if (process_.state() == QProcess::NotRunning)
            return true;
        process_.terminate();
        const bool ended = process_.waitForFinished(10000);
        log();
        return ended;
    }

    // Ends it after a hotkey press, and fails the running test unless `applied` (the layout
    // came back) and the log says the hotkey of `layout` did it.
    void verifyHotkeyApplied(bool applied, const QString& layout) {
        QVERIFY(stop());
        QVERIFY2(applied, qPrintable(log()));
        QVERIFY2(log().contains(QStringLiteral("HotkeyManager: Hotkey triggered for layout '") +
                                layout + u'\''),
                 qPrintable(log()));
    }

protected:
    DaemonRun(const QProcessEnvironment& env, const QStringList& arguments) {
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(tavorinPath(), arguments);
    }

private:
    QProcess process_;
    QByteArray log_;
};

// The tray application (`tavorin --verbose`), run and read as DaemonRun runs the daemon.
class TrayRun : public DaemonRun {
public:
    explicit TrayRun(const QProcessEnvironment& env)
        : DaemonRun(env, {QStringLiteral("--verbose")}) {}

    // Whether it came up, with a tray icon or without a tray to show one in.
    bool waitUntilUp() {
        return waitForLog(QRegularExpression(
                              QStringLiteral("Tavorin: (No system tray found|Tray icon shown)")))
            .hasMatch();
    }
};
