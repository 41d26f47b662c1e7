#include "support/Clock.h"

namespace tavorin {

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

} // namespace tavorin
