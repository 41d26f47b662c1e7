#include "support/PreciseSingleShot.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

namespace tavorin {

PreciseSingleShot::PreciseSingleShot(std::chrono::nanoseconds after, QObject* parent)
    : QObject(parent) {
    using namespace std::chrono;
    // A zero time would disarm a timerfd rather than fire it.
    if (after > nanoseconds::zero())
        descriptor_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor_ >= 0) {
        itimerspec when{};
        when.it_value.tv_sec = duration_cast<seconds>(after).count();
        when.it_value.tv_nsec = (after - duration_cast<seconds>(after)).count();
        if (timerfd_settime(descriptor_, 0, &when, nullptr) == 0) {
            notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, &PreciseSingleShot::fire);
            return;
        }
        ::close(descriptor_);
        descriptor_ = -1;
    }
    // Without a timerfd (none left, or no time at all), Qt's own timer.
    QTimer::singleShot(duration_cast<milliseconds>(after + nanoseconds(999'999)), Qt::PreciseTimer,
                       this, &PreciseSingleShot::fire);
}

PreciseSingleShot::~PreciseSingleShot() {
    delete notifier_;
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void PreciseSingleShot::fire() {
    if (notifier_)
        notifier_->setEnabled(false);
    Q_EMIT fired();
}

} // namespace tavorin
