// The numeric status a log line reports for a window read, as the layout engine's log lines
// have always printed it: 0 for success.
#pragma once

#include "platform/WindowSystem.h"

namespace tavorin {

constexpr qint32 windowStatusCode(WindowFailure failure) {
    switch (failure) {
    case WindowFailure::None:
        return 0;
    case WindowFailure::NotSet:
        return -25212;
    case WindowFailure::Unreadable:
        break;
    }
    return -25200;
}

} // namespace tavorin
