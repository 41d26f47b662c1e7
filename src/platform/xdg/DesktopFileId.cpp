/*
 * Accepts a string only if it could name a desktop entry and no path: a length cap, no leading dot
 * or dash, no "..", and a small ASCII character set.
 */
#include "platform/xdg/DesktopFileId.h"

namespace tavorin {

namespace {

constexpr int maximumIdLength = 255;

} // namespace

bool isValidDesktopFileId(const QString& id) {
    if (id.isEmpty() || id.size() > maximumIdLength)
        return false;
    if (id.startsWith(u'.') || id.startsWith(u'-') || id.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        // Compared as UTF-16 code units, so every non-ASCII character is refused.
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-' ||
                             u == u'+';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace tavorin
