// The names of KWin's outputs, in KWin's screen order, read from its support information (the
// scripting interface of KWin 5 numbers screens but does not name them).
#pragma once

#include <QRectF>
#include <QString>

#include <vector>

namespace tavorin {

struct KWinOutput {
    QString name;
    QRectF geometry; // KWin's global coordinates
};

// The "Screen N:" sections of `org.kde.KWin.supportInformation`.
std::vector<KWinOutput> parseKWinOutputs(const QString& supportInformation);

} // namespace tavorin
