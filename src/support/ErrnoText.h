// The system's text for the last failed call's error number.
#pragma once

#include <QString>

#include <cerrno>
#include <cstring>

namespace tavorin {

inline QString errnoText(int error = errno) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace tavorin
