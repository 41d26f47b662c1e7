// Every QML file of the interface loads: a missing QML module, a broken import or a typo in a
// property fails here rather than on the user's desktop.
#include "ui/PopupWindow.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

class QmlFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFileCompiles() {
        QQmlEngine engine;
        tavorin::installSymbolImages(engine);
        QStringList files;
        QDirIterator it(QStringLiteral(":/qt/qml/Tavorin/Ui/qml"), {QStringLiteral("*.qml")});
        while (it.hasNext())
            files << it.next();
        QVERIFY2(files.size() >= 10, qPrintable(files.join(u' ')));
        for (const QString& file : files) {
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + file));
            QVERIFY2(component.status() == QQmlComponent::Ready,
                     qPrintable(file + QStringLiteral(": ") + component.errorString()));
        }
    }
};

QTEST_MAIN(QmlFilesTest)
#include "QmlFilesTest.moc"
