// Compares a grab of the interface with a reference picture kept in the repository: the running
// Qt release's own (reference/qtMAJOR.MINOR/) where it has one, else the main set. Set
// TAVORIN_UPDATE_REFERENCES=1 to write the grabs as the new references on purpose, and
// TAVORIN_UPDATE_REFERENCES_INTO=FOLDER to write there only the ones that no longer match.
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
