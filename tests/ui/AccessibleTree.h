// Finds and presses controls the way a screen reader does: through the accessibility tree of
// a window, by role and name, with the "Press" action.
#pragma once

#include <QAccessible>
#include <QWindow>

#include <functional>

namespace tavorin::test {

// The first showing descendant of `window` with that role and name, or null.
QAccessibleInterface* findAccessible(QWindow& window, QAccessible::Role role, const QString& name);
// Every showing descendant with that role, depth first.
QList<QAccessibleInterface*> accessibleOfRole(QWindow& window, QAccessible::Role role);
// A control whose QML gives it the radio button role: Qt 6.4 reports it as the button it is
// made of, later releases with the role it was given. The first showing one with that name, and
// every showing one.
QAccessibleInterface* findRadioButton(QWindow& window, const QString& name);
QList<QAccessibleInterface*> radioButtons(QWindow& window);
// The showing tree as indented "role name" lines, for failure messages.
QString describeTree(QWindow& window);
// Presses the named button; false when there is no such showing button.
bool pressButton(QWindow& window, const QString& name);

} // namespace tavorin::test
