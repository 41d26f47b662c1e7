/*
 * Parses the small JSON release feed into a version and an https release page, and orders two
 * dotted versions part by part. compareNumbers compares the digits as text instead of converting
 * them, so a part with more digits than any integer type holds still sorts correctly.
 */
#include "ui/ReleaseFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace tavorin {

namespace {

// Numbers of any length compare without overflowing: fewer digits is smaller once leading
// zeros are gone, else the digits decide.
int compareNumbers(QStringView a, QStringView b) {
    // Leading zeros go but one digit stays, so "007" becomes "7" and "000" becomes "0"; equal
    // lengths then mean equal magnitude.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Same length, no leading zeros: digit characters compare in code order, so "19" sorts before
    // "20".
    return a.compare(b);
}

} // namespace

bool isDottedVersion(const QString& text) {
    // Anchored at the very end: '$' would also match before a final line break.
    static const QRegularExpression dotted(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(?:\\.[0-9]+)*")));
    return dotted.match(text).hasMatch();
}

int compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // A missing part counts as "0": comparing "1.2" with "1.2.0", the third pass compares "0"
        // with "0" and the result is 0.
        const QString x = i < left.size() ? left[i] : QStringLiteral("0");
        const QString y = i < right.size() ? right[i] : QStringLiteral("0");
        // compareNumbers may return any negative or positive number, so it is narrowed to -1 or 1
        // here.
        if (const int order = compareNumbers(x, y); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

ReleaseFeed parseReleaseFeed(const QByteArray& document) {
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(document, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {
            false, {}, QStringLiteral("the feed is not JSON (%1)").arg(parseError.errorString())};
    if (!json.isObject())
        return {false, {}, QStringLiteral("the feed is not a JSON object")};
    const QJsonObject object = json.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue url = object.value(QLatin1String("url"));
    // The version must be a JSON string and made only of dotted digit groups; "v1.2" or the number
    // 1.2 are refused.
    if (!version.isString() || !isDottedVersion(version.toString()))
        return {false, {}, QStringLiteral("the feed's version is not a dotted number")};
    const QUrl page(url.toString(), QUrl::StrictMode);
    // A host is required as well as the scheme, so "https:" with nothing after it is refused.
    if (!url.isString() || !page.isValid() || page.scheme() != QLatin1String("https") ||
        page.host().isEmpty())
        return {false, {}, QStringLiteral("the feed's release page is not an https address")};
    return {true, Release{version.toString(), page}, {}};
}

} // namespace tavorin
