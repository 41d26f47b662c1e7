/*
 * Compares a grabbed image with a stored PNG pixel by pixel, letting a small per-channel
 * difference and a small share of differing pixels pass. compareWithReference converts the grab to
 * ARGB32 and resolves the reference, preferring the running Qt release's own picture over the main
 * set. When TAVORIN_UPDATE_REFERENCES is 1 it writes the grab as the new reference instead of
 * comparing. Otherwise it saves the grab to the temporary folder and hands both images to compare.
 * compare reports a missing reference, a size mismatch or too many differing pixels, and each
 * message names where the grab was written.
 */
#include "ScreenshotCompare.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <algorithm>
#include <cstdlib>

namespace tavorin::test {

namespace {

// Text antialiasing may move a channel by a few steps between library versions.
constexpr int channelTolerance = 40;
// A share of all pixels, not a count: a 400x300 grab has 120000 pixels, so 480 differing pixels
// (exactly 0.004) still pass and 481 fail.
constexpr double allowedDifferingFraction = 0.004;

// The source directory is fixed at build time, so references are read from and written into the
// source tree rather than the build tree.
QString referenceDirectory() {
    return QStringLiteral(TAVORIN_SOURCE_DIR "/tests/ui/reference");
}

// A Qt release that places glyphs differently keeps its own pictures in "qtMAJOR.MINOR"; the
// others are shared with the main set.
QString referencePath(const QString& name) {
    // Only major and minor enter the folder name, so every patch release of one minor release
    // shares the same pictures.
    const QVersionNumber qt = QLibraryInfo::version();
    const QString own = referenceDirectory() +
                        QStringLiteral("/qt%1.%2/").arg(qt.majorVersion()).arg(qt.minorVersion()) +
                        name + QStringLiteral(".png");
    // The check is for the file, not the folder, so a release folder holding only some pictures
    // falls back to the main set picture by picture.
    if (QFileInfo::exists(own))
        return own;
    return referenceDirectory() + u'/' + name + QStringLiteral(".png");
}

ScreenshotResult compare(const QImage& actual, const QString& referencePath,
                         const QString& actualPath) {
    // A missing or unreadable file gives a null image, caught next. Converting to ARGB32, as the
    // caller does with the grab, lets both scanlines be read as QRgb arrays below.
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_ARGB32);
    if (reference.isNull())
        return {false, QStringLiteral("no reference %1 (grab at %2; TAVORIN_UPDATE_REFERENCES=1 "
                                      "writes it)")
                           .arg(referencePath, actualPath)};
    // Must come before the loop, which indexes both images with the grab's width and height.
    if (reference.size() != actual.size())
        return {false, QStringLiteral("size %1x%2, reference %3x%4 (grab at %5)")
                           .arg(actual.width())
                           .arg(actual.height())
                           .arg(reference.width())
                           .arg(reference.height())
                           .arg(actualPath)};
    qint64 differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        // The cast holds because both images are Format_ARGB32, which stores one 32-bit QRgb per
        // pixel.
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            // A pixel differs only by its worst channel: red off by 40 with the other channels
            // equal still matches, while off by 41 counts.
            const int worst = std::max(
                {std::abs(qRed(a[x]) - qRed(r[x])), std::abs(qGreen(a[x]) - qGreen(r[x])),
                 std::abs(qBlue(a[x]) - qBlue(r[x])), std::abs(qAlpha(a[x]) - qAlpha(r[x]))});
            if (worst > channelTolerance)
                ++differing;
        }
    }
    const double fraction = double(differing) / double(actual.width() * actual.height());
    if (fraction > allowedDifferingFraction)
        return {false, QStringLiteral("%1 pixels differ from %2 (grab at %3)")
                           .arg(differing)
                           .arg(referencePath, actualPath)};
    // A match carries an empty detail.
    return {true, {}};
}

} // namespace

ScreenshotResult compareWithReference(const QImage& grab, const QString& name) {
    // Converted here so the saved grab, the compared pixels and any written reference all share
    // one format.
    const QImage actual = grab.convertToFormat(QImage::Format_ARGB32);
    const QString reference = referencePath(name);
    const QString actualPath =
        QDir::temp().filePath(QStringLiteral("tavorin-") + name + QStringLiteral("-actual.png"));
    if (qEnvironmentVariableIntValue("TAVORIN_UPDATE_REFERENCES") == 1) {
        // Elsewhere only the pictures that no longer match: the folder may hold one Qt
        // release's own pictures, which fall back to the main set for the rest.
        const QString elsewhere = qEnvironmentVariable("TAVORIN_UPDATE_REFERENCES_INTO");
        // With a target folder, pictures that still match are skipped, so the folder receives only
        // the ones that no longer match.
        if (!elsewhere.isEmpty() && compare(actual, reference, actualPath).matches)
            return {true, {}};
        // Without a target folder the resolved reference is overwritten, which may be the
        // release's own picture rather than the main one.
        const QString target =
            elsewhere.isEmpty() ? reference : elsewhere + u'/' + name + QStringLiteral(".png");
        // Creates the folder first, so saving into a new release folder does not fail.
        QDir().mkpath(QFileInfo(target).path());
        const bool saved = actual.save(target);
        // In update mode the result depends only on whether the file was written; nothing is
        // compared.
        return {saved, saved ? QString() : QStringLiteral("could not write ") + target};
    }
    // Saved before comparing so the path named in a failure message points at this grab; a failed
    // save is not reported.
    actual.save(actualPath);
    return compare(actual, reference, actualPath);
}

} // namespace tavorin::test
