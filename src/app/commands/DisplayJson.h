// How the display commands print one display for scripts.
#pragma once

#include "model/Display.h"

#include <QJsonObject>

namespace tavorin {

QJsonObject displayJson(const DisplayInfo& display);

} // namespace tavorin
