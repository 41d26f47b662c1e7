// Compares a grab of the interface with a reference picture kept in the repository. Set
// TAVORIN_UPDATE_REFERENCES=1 to write the grabs as the new references on purpose.
#pragma once

#include <QImage>
#include <QString>

namespace tavorin::test {

struct ScreenshotResult {
    bool matches = false;
    QString detail; // what differed, and where the grab was written
};

ScreenshotResult compareWithReference(const QImage& grab, const QString& name);

} // namespace tavorin::test
