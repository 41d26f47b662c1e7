// A one-shot timer that fires within a fraction of a millisecond of its time. Qt's timers
// count whole milliseconds and the glib event loop rounds each sleep up to the next one, so a
// 100 ms wait ended up to a millisecond late, which adds up over the many fixed waits of a
// layout run. A timerfd counts nanoseconds and wakes the event loop through its descriptor.
#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;

namespace tavorin {

class PreciseSingleShot : public QObject {
    Q_OBJECT
public:
    explicit PreciseSingleShot(std::chrono::nanoseconds after, QObject* parent = nullptr);
    ~PreciseSingleShot() override;

Q_SIGNALS:
    void fired();

private:
    void fire();

    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tavorin
