// KWin's screens, the first one as primary, and reports of their changes.
#pragma once

#include "platform/DisplayEvents.h"
#include "platform/ScreenSource.h"
#include "platform/kwin/KWinOutputNames.h"
#include "platform/kwin/KWinWindowSystem.h"

#include <QCoroTask>

namespace tavorin {

class KWinScreenSource : public QObject, public ScreenSource {
    Q_OBJECT

public:
    KWinScreenSource(KWinWindowSystem& windows, QDBusConnection bus, QObject* parent = nullptr);

    std::vector<Screen> screens() override;
    // Reads the output names again; completes once they are known.
    QCoro::Task<> refreshNames();

    // A screen's identifier: stable for a connector name.
    static quint32 numberFor(const QString& name);

Q_SIGNALS:
    // The screen list changed (after the names were read again).
    void changed();

private:
    KWinWindowSystem& windows_;
    QDBusConnection bus_;
    std::vector<KWinOutput> outputs_;
};

class KWinDisplayEvents : public DisplayEvents {
    Q_OBJECT

public:
    explicit KWinDisplayEvents(KWinScreenSource& screens, QObject* parent = nullptr);

    int registerReconfigurationCallback() override;
    void removeReconfigurationCallback() override;

private:
    void compare();

    KWinScreenSource& screens_;
    std::vector<Screen> last_;
    bool reporting_ = false;
};

} // namespace tavorin
