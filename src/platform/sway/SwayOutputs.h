// The outputs of a get_outputs reply, and the one that stands for the primary screen.
#pragma once

#include <QJsonArray>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace tavorin {

struct SwayOutput {
    QString name; // the connector, e.g. "DP-1"
    QString make;
    QString model;
    QString serial;
    QRect rect; // logical pixels in the layout
    double scale = 1.0;
    bool focused = false;
};

// Active outputs only, in the compositor's order; malformed entries are passed over.
std::vector<SwayOutput> parseSwayOutputs(const QJsonArray& reply);

// Sway has no primary output. The stand-in, stable for as long as the layout is: the output
// at the layout's origin, else the left-most (then top-most) one.
const SwayOutput* primarySwayOutput(const std::vector<SwayOutput>& outputs);

} // namespace tavorin
