// Layout runs one after another, in the order they were asked for: a run starts once the one
// before it has ended, so every run keeps its steps, waits and log lines and the layout asked
// for last decides where windows end. A layout asked for again while it is queued or running
// is not queued a second time; the asker waits for that run instead.
#pragma once

#include "engine/LayoutEngine.h"

#include <QCoroTask>
#include <QObject>
#include <QUuid>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tavorin {

class LayoutRunQueue : public QObject {
    Q_OBJECT
public:
    using Run = std::function<QCoro::Task<>(ApplySummary*)>;

    explicit LayoutRunQueue(QObject* parent = nullptr) : QObject(parent) {}

    // Queues `run` for the layout `layoutId`, or joins the run of that layout already queued
    // or running. The ticket to wait for, and where that run's counts will be.
    struct Ticket {
        quint64 number = 0;
        std::shared_ptr<const ApplySummary> counts;
    };
    Ticket submit(QUuid layoutId, Run run);
    // Resumes once the run of `ticket` has ended.
    QCoro::Task<> waitForRun(quint64 ticket);

    // A run is running or waiting.
    bool isBusy() const { return busy_; }
    qsizetype waitingCount() const { return qsizetype(waiting_.size()); }

Q_SIGNALS:
    void busyChanged(bool busy);
    void runEnded(quint64 ticket);

private:
    struct Entry {
        quint64 ticket = 0;
        QUuid layoutId;
        Run run;
        std::shared_ptr<ApplySummary> counts;
    };
    QCoro::Task<> drain();
    void setBusy(bool busy);

    std::deque<Entry> waiting_;
    std::optional<Entry> running_;
    quint64 nextTicket_ = 1;
    quint64 endedUpTo_ = 0; // tickets end in order
    bool busy_ = false;
};

} // namespace tavorin
