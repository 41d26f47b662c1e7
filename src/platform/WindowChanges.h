// A desktop's report that its windows changed: one opened, closed, retitled or moved. Waits for
// a window that would otherwise look again only at their next poll look again at once.
#pragma once

#include <QObject>

namespace tavorin {

class WindowChanges : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

} // namespace tavorin
