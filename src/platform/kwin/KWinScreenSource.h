// KWin's screens, the first one as primary; changed() says when they may have changed.
#pragma once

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

} // namespace tavorin
