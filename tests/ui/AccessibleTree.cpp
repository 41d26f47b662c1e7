/*
 * Finds, lists, describes and presses accessibility nodes of a window, starting from the window's
 * own interface and going depth first. Each public function switches accessibility on before it
 * queries. The finders and the listing share one walk, which skips an invisible node together with
 * everything under it. describeTree walks on its own and also lists hidden nodes.
 */
#include "AccessibleTree.h"

namespace tavorin::test {

namespace {

// A true return from visit stops the descent below that node only. Siblings and later branches are
// still visited, so a finder must keep returning true to end the walk early.
void walk(QAccessibleInterface* node, const std::function<bool(QAccessibleInterface*)>& visit) {
    if (!node || node->state().invisible)
        return;
    if (visit(node))
        return;
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), visit);
}

} // namespace

QAccessibleInterface* findAccessible(QWindow& window, QAccessible::Role role, const QString& name) {
    QAccessible::setActive(true);
    QAccessibleInterface* found = nullptr;
    walk(QAccessible::queryAccessibleInterface(&window), [&](QAccessibleInterface* node) {
        if (!found && node->role() == role && node->text(QAccessible::Name) == name)
            found = node;
        // Once found is set, every later call returns true at once, so the rest of the walk ends
        // without descending further. The first match in depth-first order wins.
        return found != nullptr;
    });
    return found;
}

QList<QAccessibleInterface*> accessibleOfRole(QWindow& window, QAccessible::Role role) {
    QAccessible::setActive(true);
    QList<QAccessibleInterface*> found;
    walk(QAccessible::queryAccessibleInterface(&window), [&](QAccessibleInterface* node) {
        if (node->role() == role)
            found.append(node);
        return false;
    });
    return found;
}

QAccessibleInterface* findRadioButton(QWindow& window, const QString& name) {
    QAccessibleInterface* found = findAccessible(window, QAccessible::RadioButton, name);
    // Tries the radio button role first, then the button role with the same name.
    return found ? found : findAccessible(window, QAccessible::Button, name);
}

QList<QAccessibleInterface*> radioButtons(QWindow& window) {
    // Nodes with the radio button role come first, then every showing node with the button role,
    // so plain buttons are in the list too.
    return accessibleOfRole(window, QAccessible::RadioButton) +
           accessibleOfRole(window, QAccessible::Button);
}

QString describeTree(QWindow& window) {
    QAccessible::setActive(true);
    QString text;
    std::function<void(QAccessibleInterface*, int)> describe = [&](QAccessibleInterface* node,
                                                                   int depth) {
        if (!node)
            return;
        // Writes one line per node: two spaces per level of depth, the role in hex, the name, and
        // " (hidden)" for an invisible node, whose children are still listed. A node at depth 2
        // gets four spaces.
        text += QString(depth * 2, u' ') + QString::number(node->role(), 16) + u' ' +
                node->text(QAccessible::Name) +
                (node->state().invisible ? QStringLiteral(" (hidden)") : QString()) + u'\n';
        for (int i = 0; i < node->childCount(); ++i)
            describe(node->child(i), depth + 1);
    };
    describe(QAccessible::queryAccessibleInterface(&window), 0);
    return text;
}

bool pressButton(QWindow& window, const QString& name) {
    QAccessibleInterface* button = findAccessible(window, QAccessible::Button, name);
    // Returns false both when no showing button has that name and when the button offers no action
    // interface.
    if (!button || !button->actionInterface())
        return false;
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

} // namespace tavorin::test
