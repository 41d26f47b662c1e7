// How the engine's log lines begin and name windows, shared by its files.
#pragma once

#include "model/Layout.h"

#include <QString>

namespace tavorin::engineLog {

inline const QString prefix = QStringLiteral("LayoutEngine: ");

inline QString appTag(const QString& appName) {
    return prefix + u'[' + appName + QStringLiteral("] ");
}

inline QString titleOrUntitled(const WindowInfo& window) {
    return window.windowTitle.value_or(QStringLiteral("untitled"));
}

} // namespace tavorin::engineLog
