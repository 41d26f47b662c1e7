// SIGTERM and SIGINT as a Qt signal on the main thread: the handler only writes the signal's
// number to a pipe, which the event loop reads.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavorin {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Only one may exist at a time; a second one installs nothing.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override; // puts the previous handlers back

    bool isInstalled() const { return notifier_ != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tavorin
