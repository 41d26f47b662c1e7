// Tavorin may manage windows while the desktop's own reporter (a compositor script or shell
// extension) is known to answer; the session says when that starts and stops.
#pragma once

#include "platform/TrustProbe.h"

#include <atomic>

namespace tavorin {

class ReportingTrustProbe : public TrustProbe {
    Q_OBJECT

public:
    using TrustProbe::TrustProbe;
    bool canManageWindows() const override { return reporting_.load(); }
    void setReporting(bool reporting) { reporting_.store(reporting); }

private:
    std::atomic<bool> reporting_{false};
};

} // namespace tavorin
