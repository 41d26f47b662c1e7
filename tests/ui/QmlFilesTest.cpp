// Every QML file of the interface loads: a missing QML module, a broken import or a typo in a
// property fails here rather than on the user's desktop. And every file draws its text through
// the interface's own plain-text items, so no view can show a name as markup.
#include "ui/PopupWindow.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>

namespace {

QStringList qmlFiles() {
    QStringList files;
    QDirIterator it(QStringLiteral(":/qt/qml/Tavorin/Ui/qml"), {QStringLiteral("*.qml")});
    while (it.hasNext())
        files << it.next();
    return files;
}

// The file's source without its comments.
QString code(const QString& file) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression comment(QStringLiteral("//[^\\n]*|/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    return QString::fromUtf8(source.readAll()).remove(comment);
}

} // namespace

class QmlFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyFileCompiles() {
        QQmlEngine engine;
        tavorin::installSymbolImages(engine);
        const QStringList files = qmlFiles();
        QVERIFY2(files.size() >= 10, qPrintable(files.join(u' ')));
        for (const QString& file : files) {
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + file));
            QVERIFY2(component.status() == QQmlComponent::Ready,
                     qPrintable(file + QStringLiteral(": ") + component.errorString()));
        }
    }

    // The toolkit's text items and the style's tooltips and list rows guess the format, and
    // read a name holding "<img src=...>" as a picture to fetch.
    void textIsDrawnByThePlainTextItems_data() {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("a text item of the toolkit")
            << QStringLiteral("(?<![\\w.])(Text|Label|TextEdit|TextArea)\\s*\\{");
        QTest::newRow("the style's tooltip") << QStringLiteral("\\bToolTip\\s*\\.\\s*text\\b");
        QTest::newRow("the style's choice list") << QStringLiteral("(?<![\\w.])ComboBox\\s*\\{");
        QTest::newRow("a text format chosen") << QStringLiteral("\\btextFormat\\b");
        QTest::newRow("a format that reads markup")
            << QStringLiteral("\\bText\\.(RichText|StyledText|MarkdownText|AutoText)\\b");
    }
    void textIsDrawnByThePlainTextItems() {
        QFETCH(QString, pattern);
        const QRegularExpression forbidden(pattern);
        // The plain-text items themselves are made of what the others may not use.
        static const QStringList own{"PlainText.qml", "PlainToolTip.qml", "PlainComboBox.qml"};
        QStringList offenders;
        for (const QString& file : qmlFiles()) {
            if (own.contains(file.section(u'/', -1)))
                continue;
            const QRegularExpressionMatch match = forbidden.match(code(file));
            if (match.hasMatch())
                offenders << file + QStringLiteral(": ") + match.captured();
        }
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }

    // The views use the interface's own controls, which draw every part from the theme: a
    // stock control draws from palette roles a dark desktop may leave light, in the toolkit's
    // blue, and in a font a view may have named.
    void controlsAreTheInterfacesOwn_data() {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("a stock control")
            << QStringLiteral("(?<![\\w.])(Button|TextField|Switch|CheckBox|RadioButton|SpinBox|"
                              "Slider|Menu|MenuItem|ItemDelegate|Dial)\\s*\\{");
        QTest::newRow("a font family named") << QStringLiteral("\\bfamily\\s*:");
        QTest::newRow("a palette role set") << QStringLiteral("\\bpalette\\.\\w+\\s*:");
    }
    void controlsAreTheInterfacesOwn() {
        QFETCH(QString, pattern);
        const QRegularExpression forbidden(pattern);
        QStringList offenders;
        for (const QString& file : qmlFiles()) {
            const QRegularExpressionMatch match = forbidden.match(code(file));
            if (match.hasMatch())
                offenders << file + QStringLiteral(": ") + match.captured();
        }
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(u'\n')));
    }

    void thePlainTextItemsShowTextAsWritten() {
        QQmlEngine engine;
        tavorin::installSymbolImages(engine);
        for (const char* item : {"PlainText", "PlainToolTip"}) {
            QQmlComponent component(
                &engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavorin/Ui/qml/%1.qml").arg(item)));
            std::unique_ptr<QObject> made(component.create());
            QVERIFY2(made, qPrintable(component.errorString()));
            made->setProperty("text", QStringLiteral("<b>B</b>"));
            QObject* text = made.get();
            if (QObject* content = made->property("contentItem").value<QObject*>())
                text = content;
            QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
            QCOMPARE(text->property("text").toString(), QStringLiteral("<b>B</b>"));
        }
    }
};

QTEST_MAIN(QmlFilesTest)
#include "QmlFilesTest.moc"
