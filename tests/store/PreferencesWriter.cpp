// Child process for the preferences tests: writes to a preferences file the way a second
// Tavorin process would, so the tests can race it or kill it mid-write.
//   keys PATH PREFIX COUNT   writes PREFIX0 .. PREFIX<COUNT-1> as numbers, one write each
//   loop PATH                rewrites a large self-checking payload forever, counting up from
//                            the iteration the file already holds
#include "store/Preferences.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <unistd.h>

using tavorin::Preferences;

// A payload whose every line names the iteration, so a torn or mixed value is easy to spot.
QByteArray payloadFor(qint64 iteration) {
    const QByteArray line = "iteration " + QByteArray::number(iteration) + " of the payload\n";
    return line.repeated(4000);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("keys")) {
        Preferences prefs(args[2]);
        const int count = args[4].toInt();
        for (int i = 0; i < count; ++i) {
            if (!prefs.setNumber(args[3] + QString::number(i), i))
                return 1;
        }
        return 0;
    }
    if (args.size() >= 3 && args[1] == QLatin1String("loop")) {
        // Writes until killed: a test that dies first must not leave it running.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1)
            return 1;
        Preferences prefs(args[2]);
        const QByteArray existing = prefs.bytes(QStringLiteral("payload")).value_or(QByteArray());
        qint64 iteration = existing.split('\n').value(0).split(' ').value(1).toLongLong();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (;;)
            prefs.setBytes(QStringLiteral("payload"), payloadFor(++iteration));
    }
    std::fputs("usage: tavorin-prefs-writer keys PATH PREFIX COUNT | loop PATH\n", stderr);
    return 2;
}
