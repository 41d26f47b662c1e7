// Symbols on a screen at twice the usual density (192 dpi): each keeps its size in points in a
// row of controls, and is drawn from an image of twice as many pixels, so it stays sharp.
#include "ui/SymbolImageProvider.h"

#include <QGuiApplication>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace tavorin;

namespace {

// The symbols as usual, noting the pixel size each drawing is asked for.
class RecordingSymbols : public SymbolImageProvider {
public:
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override {
        const QMutexLocker lock(&mutex);
        asked.append(requestedSize);
        return SymbolImageProvider::requestImage(id, size, requestedSize);
    }
    QList<QSize> requests() {
        const QMutexLocker lock(&mutex);
        return asked;
    }

private:
    QMutex mutex;
    QList<QSize> asked;
};

} // namespace

class SymbolScaleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void symbolsKeepTheirSizeAtTwiceTheDensity_data() {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("size");
        QTest::newRow("the quick switcher's search symbol") << "magnifyingglass" << 15;
        QTest::newRow("the new layout sheet's info symbol") << "info.circle" << 11;
    }
    void symbolsKeepTheirSizeAtTwiceTheDensity() {
        QFETCH(QString, symbol);
        QFETCH(int, size);
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
        QQmlEngine engine;
        auto* symbols = new RecordingSymbols;
        engine.addImageProvider(QStringLiteral("symbol"), symbols);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // As the switcher and the sheet hold them: in a row beside text.
        QQmlComponent component(&engine);
        component.setData(
            QStringLiteral("import QtQuick\nimport QtQuick.Layouts\nimport Tavorin.Ui\n"
                           "RowLayout { Symbol { name: \"%1\"; size: %2 }"
                           " Text { text: \"Search\" } }")
                .arg(symbol)
                .arg(size)
                .toUtf8(),
            QUrl());
        QQuickWindow window;
        std::unique_ptr<QObject> row(component.create());
        QVERIFY2(row, qPrintable(component.errorString()));
        auto* rowItem = qobject_cast<QQuickItem*>(row.get());
        rowItem->setParentItem(window.contentItem());
        window.resize(200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!symbols->requests().isEmpty());
        QCOMPARE(symbols->requests().last(), QSize(2 * size, 2 * size));
        QQuickItem* drawn = rowItem->childItems().value(0);
        QVERIFY(drawn);
        QTRY_COMPARE(drawn->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(drawn->width(), qreal(size));
        QCOMPARE(drawn->height(), qreal(size));
    }
};

int main(int argc, char** argv) {
    // 192 dpi: every point is two pixels.
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    SymbolScaleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SymbolScaleTest.moc"
