// The connected screens, primary first.
#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tavorin {

struct Screen {
    std::optional<quint32> number; // the display identifier; absent when the screen has none
    QString name;                  // the monitor's own name, else its connector
    QRectF frame;                  // bottom-left space: origin at the primary's lower-left, y up
    bool builtIn = false;          // the panel of a portable computer
};

class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    virtual std::vector<Screen> screens() = 0;
};

} // namespace tavorin
