// A name set into one of the interface's sentences keeps the sentence's words in their order,
// whatever right-to-left letters or direction marks the name holds.
#include "support/BidiText.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextLayout>

using namespace tavorin;

namespace {

// Whether the characters from `from` to `to` (exclusive) are drawn left to right, each after
// the one before.
bool drawnInOrder(const QTextLine& line, qsizetype from, qsizetype to) {
    for (qsizetype i = from + 1; i + 1 < to; ++i) {
        if (line.cursorToX(int(i)) >= line.cursorToX(int(i + 1)))
            return false;
    }
    return true;
}

} // namespace

class BidiTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSentenceAroundANameKeepsItsOrder_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("left to right") << QStringLiteral("Coding");
        QTest::newRow("override left open") << QStringLiteral("Evil\u202eabc");
        QTest::newRow("embedding left open") << QStringLiteral("Evil\u202babc");
        QTest::newRow("isolate left open") << QStringLiteral("\u2067abc");
        QTest::newRow("closing it never opened, then an override")
            << QStringLiteral("a\u2069\u202eabc");
        QTest::newRow("right-to-left letters before a number") << QStringLiteral("שלום");
    }
    void theSentenceAroundANameKeepsItsOrder() {
        QFETCH(QString, name);
        const QString before = QStringLiteral("Applied '");
        const QString after = QStringLiteral("' (3) Desk detected");
        const QString isolated = isolatedText(name);
        QTextLayout layout(before + isolated + after);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        const qsizetype afterStart = before.size() + isolated.size();
        QVERIFY(drawnInOrder(line, 0, before.size()));
        QVERIFY(drawnInOrder(line, afterStart, layout.text().size()));
        QVERIFY(line.cursorToX(int(afterStart + 1)) > line.cursorToX(int(before.size() - 1)));
    }

    void textThatCannotReorderComesBackAsItIs() {
        QCOMPARE(isolatedText(QStringLiteral("Coding (2)")), QStringLiteral("Coding (2)"));
        QCOMPARE(joinIsolated({QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral(", ")),
                 QStringLiteral("A, B"));
    }
};

QTEST_MAIN(BidiTextTest)
#include "BidiTextTest.moc"
