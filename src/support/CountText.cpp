#include "support/CountText.h"

#include <QCoreApplication>

namespace tavorin {

namespace {

QString counted(qint64 count, const char* one, const char* many) {
    return count == 1 ? QCoreApplication::translate("CountText", one)
                      : QCoreApplication::translate("CountText", many).arg(count);
}

} // namespace

QString windowCountText(qint64 count) {
    return counted(count, "1 window", "%1 windows");
}

QString appCountText(qint64 count) {
    return counted(count, "1 app", "%1 apps");
}

QString displayCountText(qint64 count) {
    return counted(count, "1 display", "%1 displays");
}

QString layoutCountText(qint64 count) {
    return counted(count, "1 layout", "%1 layouts");
}

QString windowsAndAppsText(qint64 windows, qint64 apps) {
    return windowCountText(windows) + QStringLiteral(" • ") + appCountText(apps);
}

} // namespace tavorin
