// Whether Tavorin may read and move other applications' windows in this session.
#pragma once

#include <QObject>

namespace tavorin {

class TrustProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Safe to call from any thread; never prompts.
    virtual bool canManageWindows() const = 0;

Q_SIGNALS:
    // Tavorin became the active application.
    void applicationBecameActive();
};

} // namespace tavorin
