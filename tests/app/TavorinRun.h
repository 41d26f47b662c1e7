// Runs the real `tavorin` binary in a test's environment and collects what it printed.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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
