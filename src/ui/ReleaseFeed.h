// The release feed "Check for Updates" reads: a small JSON document naming the latest version
// and its release page, {"version": "0.2.0", "url": "https://..."}.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace tavorin {

struct Release {
    QString version;
    QUrl page;
};

struct ReleaseFeed {
    bool ok = false;
    Release release;
    QString error; // why the document is not a feed
};

// A feed is usable only when both values are strings, the version is dotted numbers and the
// page is an https address (it is opened in the user's browser).
ReleaseFeed parseReleaseFeed(const QByteArray& document);

// Whether `text` is a version of dotted numbers ("1", "0.2.10").
bool isDottedVersion(const QString& text);

// Compares dotted versions number by number, a missing number counting as 0 (1.2 == 1.2.0):
// negative, zero or positive as `a` is older, the same or newer than `b`.
int compareVersions(const QString& a, const QString& b);

} // namespace tavorin
