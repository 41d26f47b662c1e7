/*
 * Sets the application name, the build's version and the organization domain that Qt uses.
 */
#include "app/cli/ApplicationNames.h"

#include <QCoreApplication>

namespace tavorin {

void setApplicationNames() {
    QCoreApplication::setApplicationName(QStringLiteral("tavorin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVORIN_VERSION));
    QCoreApplication::setOrganizationDomain(QStringLiteral("brontel.com"));
}

} // namespace tavorin
