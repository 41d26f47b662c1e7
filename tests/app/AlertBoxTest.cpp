// The interface's alerts show their message as written, to the eye and to screen readers.
#include "app/tray/AlertBox.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

using namespace tavorin;

namespace {

// Collects the names of every static-text node under node, depth first; a null node yields
// nothing.
QStringList staticTexts(QAccessibleInterface* node) {
    QStringList texts;
    if (!node)
        return texts;
    if (node->role() == QAccessible::StaticText)
        texts << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        texts << staticTexts(node->child(i));
    return texts;
}

} // namespace

class AlertBoxTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markupInTheMessageIsShownAsWritten() {
        // The test passes only when some static text carries this string exactly, tags and image
        // included.
        const QString message = QStringLiteral("Failed to import: <b>B</b><img "
                                               "src=\"file:///nonexistent/picture.png\">");
        const std::unique_ptr<QMessageBox> box =
            makeAlertBox(QStringLiteral("Import/Export Error"), message);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QAccessible::setActive(true);
        const QStringList texts = staticTexts(QAccessible::queryAccessibleInterface(box.get()));
        // On failure, the message lists every static text found.
        QVERIFY2(texts.contains(message), qPrintable(texts.join(u'\n')));
    }
};

// QTEST_MAIN makes a QApplication, which the message box's widgets need.
QTEST_MAIN(AlertBoxTest)
#include "AlertBoxTest.moc"
