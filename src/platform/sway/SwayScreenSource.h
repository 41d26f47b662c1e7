// The outputs of a Sway (or i3) desktop as screens: the stand-in primary first, then the
// compositor's order. A screen's number is a hash of its connector name, so it stays the
// same across sessions as RandR output ids do on X11; its name is the monitor's model when
// the output reports one, else the connector.
#pragma once

#include "platform/ScreenSource.h"
#include "platform/sway/SwayIpc.h"
#include "platform/sway/SwayOutputs.h"

namespace tavorin {

// The stable display number of an output.
quint32 swayOutputNumber(const QString& connector);

// The screens of these outputs, in bottom-left space.
std::vector<Screen> swayScreens(const std::vector<SwayOutput>& outputs);

class SwayScreenSource : public ScreenSource {
public:
    explicit SwayScreenSource(SwayIpc& ipc) : ipc_(ipc) {}
    std::vector<Screen> screens() override;

private:
    SwayIpc& ipc_;
};

} // namespace tavorin
