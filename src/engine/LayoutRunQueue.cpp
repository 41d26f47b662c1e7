/*
 * Runs queued runs one at a time. submit either joins the queued or running entry with the same
 * layout id or appends a new one, starting drain when nothing runs. drain takes entries front to
 * back, awaits each, logs any exception instead of passing it on, then records the ended ticket
 * and emits runEnded. waitForRun loops on that signal until its ticket is covered.
 */
#include "engine/LayoutRunQueue.h"

#include "support/Log.h"

#include <QCoroSignal>
#include <QPointer>

#include <exception>

namespace tavorin {

LayoutRunQueue::Ticket LayoutRunQueue::submit(QUuid layoutId, Run run) {
    // The running entry is checked before the waiting ones; both paths hand back the same shared
    // counts the run will fill.
    if (running_ && running_->layoutId == layoutId)
        return {running_->ticket, running_->counts};
    for (const Entry& entry : waiting_) {
        if (entry.layoutId == layoutId)
            return {entry.ticket, entry.counts};
    }
    const quint64 ticket = nextTicket_++;
    auto counts = std::make_shared<ApplySummary>();
    waiting_.push_back({ticket, layoutId, std::move(run), counts});
    setBusy(true);
    // A drain already looping picks up the new entry itself, so a second drain is started only
    // when nothing runs.
    if (!running_)
        drain();
    return {ticket, counts};
}

QCoro::Task<> LayoutRunQueue::waitForRun(quint64 ticket) {
    QPointer<LayoutRunQueue> self(this);
    // Tickets end in order, so one number suffices: with tickets 3 and 4 queued, a waiter for 4
    // wakes on runEnded(3), sees 3 < 4 and waits again.
    while (self && endedUpTo_ < ticket)
        co_await qCoro(this, &LayoutRunQueue::runEnded);
}

QCoro::Task<> LayoutRunQueue::drain() {
    QPointer<LayoutRunQueue> self(this);
    while (self && !waiting_.empty()) {
        running_ = std::move(waiting_.front());
        waiting_.pop_front();
        const quint64 ticket = running_->ticket;
        try {
            co_await running_->run(running_->counts.get());
        } catch (const std::exception& error) {
            logLine(QStringLiteral("LayoutEngine: The run ended with an error - ") +
                        QString::fromLocal8Bit(error.what()),
                    LogPriority::error);
        } catch (...) {
            logLine(QStringLiteral("LayoutEngine: The run ended with an error"),
                    LogPriority::error);
        }
        // The queue was destroyed during the run; touching its members now is not allowed.
        if (!self)
            co_return;
        running_.reset();
        endedUpTo_ = ticket;
        // Busy is cleared before runEnded, so listeners to runEnded already see the final state.
        if (waiting_.empty())
            setBusy(false);
        Q_EMIT runEnded(ticket);
    }
}

void LayoutRunQueue::setBusy(bool busy) {
    if (busy_ == busy)
        return;
    busy_ = busy;
    Q_EMIT busyChanged(busy);
}

} // namespace tavorin
