// The tray application's own session-bus object (com.brontel.Tavorin.Interface on
// /com/brontel/Tavorin/Interface): a second `tavorin` start asks the running one to show its
// popup through it. A resident Tavorin without an interface (`tavorin daemon`) has no such
// object, which is how the second start tells the two apart.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tavorin {

inline const QString interfaceObjectPath = QStringLiteral("/com/brontel/Tavorin/Interface");
inline const QString interfaceInterfaceName = QStringLiteral("com.brontel.Tavorin.Interface");

class InterfaceService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brontel.Tavorin.Interface")
public:
    using QObject::QObject;

public Q_SLOTS:
    void ShowPopup();

Q_SIGNALS:
    void showPopupRequested();
};

// What a second start found: the running tray application showed its popup, a resident
// Tavorin without an interface runs, or it could not be reached.
enum class ShowPopupResult { shown, noInterface, noAnswer };
ShowPopupResult askRunningToShowPopup(QDBusConnection bus, QString* problem);

} // namespace tavorin
