// Tavorin may manage windows on Sway or i3 as long as the compositor's IPC socket answers.
#pragma once

#include "platform/TrustProbe.h"

#include <QString>

namespace tavorin {

class SwayTrustProbe : public TrustProbe {
public:
    explicit SwayTrustProbe(QString socketPath) : socketPath_(std::move(socketPath)) {}
    // Asks on a connection of its own, so any thread may call it.
    bool canManageWindows() const override;

private:
    QString socketPath_;
};

} // namespace tavorin
