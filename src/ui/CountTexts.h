// The counts of support/CountText for QML: Counts.windowsAndApps(5, 3) is "5 windows • 3 apps".
#pragma once

#include "support/CountText.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavorin {

// Each invokable hands its count straight to the support/CountText function for the same subject,
// so QML shows the same wording as C++.
class CountTexts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Counts)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString windows(int count) const { return windowCountText(count); }
    Q_INVOKABLE QString apps(int count) const { return appCountText(count); }
    Q_INVOKABLE QString displays(int count) const { return displayCountText(count); }
    Q_INVOKABLE QString layouts(int count) const { return layoutCountText(count); }
    // The counts come in this order: windows first, then apps.
    Q_INVOKABLE QString windowsAndApps(int windowCount, int appCount) const {
        return windowsAndAppsText(windowCount, appCount);
    }
};

} // namespace tavorin
