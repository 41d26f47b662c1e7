/*
 * Runs a program as the leader of its own process group, so that one signal can reach everything
 * it spawns. start installs a hook that runs in the child before exec: it makes a new group, asks
 * the kernel to kill the child if the test dies, and can clear close-on-exec on one descriptor.
 * start records the child's pid as the group id. stop, which the destructor also calls, signals
 * that group. readLine and write block the caller until a timeout.
 */
#include "ChildProcess.h"

#include <QDeadlineTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tavorin::test {

ChildProcess::ChildProcess() : process_(std::make_unique<QProcess>()) {}

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::start(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, int inheritedFd) {
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->setProcessEnvironment(environment);
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setChildProcessModifier([inheritedFd] {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Clearing FD_CLOEXEC lets a descriptor the parent opened with O_CLOEXEC survive exec in
        // this child only, under the same number.
        if (inheritedFd >= 0)
            fcntl(inheritedFd, F_SETFD, 0);
    });
    process_->start();
    if (!process_->waitForStarted(10000))
        return false;
    group_ = process_->processId();
    return true;
}

void ChildProcess::stop(int graceMs) {
    if (group_ <= 0)
        return;
    const pid_t group = static_cast<pid_t>(group_);
    // Zeroed before any signal is sent, so a second stop (for example the destructor's, after an
    // explicit stop) returns at once.
    group_ = 0;
    ::kill(-group, SIGTERM);
    // With graceMs 0 the wait gives up at once unless the child has already exited, so SIGKILL
    // follows SIGTERM with no pause.
    if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(graceMs)) {
        ::kill(-group, SIGKILL);
        process_->waitForFinished(5000);
    }
    // Whatever the leader left behind in its group goes too.
    ::kill(-group, SIGKILL);
}

bool ChildProcess::isRunning() const {
    return process_->state() == QProcess::Running;
}

qint64 ChildProcess::pid() const {
    return process_->processId();
}

QByteArray ChildProcess::readLine(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!process_->canReadLine()) {
        if (deadline.hasExpired() || process_->state() != QProcess::Running)
            return {};
        // The floor of 1 ms keeps a deadline with nothing left, or a forever deadline whose
        // remainingTime is -1, from passing 0 or -1 and blocking without limit.
        process_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    // trimmed drops the line ending, so callers compare against "ready" and not "ready\n".
    return process_->readLine().trimmed();
}

void ChildProcess::write(const QByteArray& data) {
    process_->write(data);
    // Waits up to 5 s for the data to reach the pipe; a failed or late write is not reported to
    // the caller.
    process_->waitForBytesWritten(5000);
}

} // namespace tavorin::test
