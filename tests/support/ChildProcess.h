// A child process in its own process group that dies with the test: the destructor ends the
// whole group, and the kernel ends it if the test process dies first.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavorin::test {

class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // `inheritedFd` (when not -1) stays open in the child under the same number.
    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, int inheritedFd = -1);

    // SIGTERM to the group, then SIGKILL after `graceMs`; waits for the child.
    void stop(int graceMs = 2000);

    bool isRunning() const;
    qint64 pid() const;
    QProcess& process() { return *process_; }

    // Reads one line of standard output, waiting up to `timeoutMs`; empty on timeout or exit.
    QByteArray readLine(int timeoutMs);
    void write(const QByteArray& data);

private:
    std::unique_ptr<QProcess> process_;
    qint64 group_ = 0;
};

} // namespace tavorin::test
