// Output names read from KWin's support information.
#include "platform/kwin/KWinOutputNames.h"

#include <QTest>

using namespace tavorin;

class KWinOutputNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows cover a screen at negative x with scale 2, whose geometry is expected exactly as
    // written (1280x800), not scaled. A "Name:" line under the Compositing section must not become
    // an output.
    void parses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QRectF>>("geometries");
        const QString twoScreens = QStringLiteral(
            "Screens\n=======\nActive screen follows mouse:  yes\nNumber of Screens: 2\n\n"
            "Screen 0:\n---------\nName: DP-1\nEnabled: 1\nGeometry: 0,0,2560x1440\nScale: 1\n"
            "Screen 1:\n---------\nName: eDP-1\nEnabled: 1\nGeometry: -1280,360,1280x800\n"
            "Scale: 2\n\nCompositing\n===========\nName: not a screen\n");
        QTest::newRow("two screens, one left of the first")
            << twoScreens << QStringList{"DP-1", "eDP-1"}
            << QList<QRectF>{QRectF(0, 0, 2560, 1440), QRectF(-1280, 360, 1280, 800)};
        // Without a Screens section the parser must return no outputs at all.
        QTest::newRow("no screen section")
            << QStringLiteral("Compositing\nName: x\n") << QStringList{} << QList<QRectF>{};
    }

    // Compares names and geometries as lists, so the outputs' order must match the screen numbers.
    void parses() {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QList<QRectF>, geometries);
        const auto outputs = parseKWinOutputs(text);
        QStringList gotNames;
        QList<QRectF> gotGeometries;
        for (const KWinOutput& output : outputs) {
            gotNames << output.name;
            gotGeometries << output.geometry;
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotGeometries, geometries);
    }
};

QTEST_GUILESS_MAIN(KWinOutputNamesTest)
#include "KWinOutputNamesTest.moc"
