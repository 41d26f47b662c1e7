// Display changes told by comparing a screen source's list before and after it says it may
// have changed: for desktops that report their screens but not each display's change.
#pragma once

#include "platform/DisplayEvents.h"
#include "platform/ScreenSource.h"

#include <vector>

namespace tavorin {

class ScreenListEvents : public DisplayEvents {
    Q_OBJECT

public:
    // `Source` is a QObject screen source with a changed() signal.
    template <class Source>
    explicit ScreenListEvents(Source& screens, QObject* parent = nullptr)
        : ScreenListEvents(static_cast<ScreenSource&>(screens), parent) {
        connect(&screens, &Source::changed, this, &ScreenListEvents::compare);
    }

    int registerReconfigurationCallback() override;
    void removeReconfigurationCallback() override;

private:
    ScreenListEvents(ScreenSource& screens, QObject* parent);
    void compare();

    ScreenSource& screens_;
    std::vector<Screen> last_;
    bool reporting_ = false;
};

} // namespace tavorin
