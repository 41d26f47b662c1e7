// The command line's answer to a mistyped command or option: the name meant, or nothing when
// no name is near enough to be a guess worth making.
#include "app/commands/ErrorText.h"

#include <QTest>

using namespace tavorin;

// Each `_data` slot fills a table of named rows, and Qt runs the slot of the same name once per
// row, with `QFETCH` reading that row's columns into locals.
class ErrorTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows cover a single missing, extra, wrong or swapped letter; two mistakes in a long word;
    // case; and prefixes. The rest expect no guess at all.
    void nearestName_data() {
        const QStringList commands{"layouts",   "export",  "import",  "apply",    "hotkey",
                                   "schedules", "capture", "windows", "displays", "profiles",
                                   "config",    "daemon",  "quit"};
        const QStringList options{"-h", "--help", "--verbose", "--json", "--icon"};
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("meant"); // empty: no suggestion
        QTest::newRow("one letter missing") << commands << "layout"
                                            << "layouts";
        QTest::newRow("one letter extra") << commands << "hotkeys"
                                          << "hotkey";
        QTest::newRow("one letter wrong") << commands << "exbort"
                                          << "export";
        QTest::newRow("neighbours swapped") << commands << "aplpy"
                                            << "apply";
        QTest::newRow("two mistakes in a long word") << commands << "shcedule"
                                                     << "schedules";
        QTest::newRow("capitals") << commands << "Layouts"
                                  << "layouts";
        QTest::newRow("start of one") << commands << "sched"
                                      << "schedules";
        // "disp" begins both candidates, so the row expects no suggestion rather than a pick
        // between them.
        QTest::newRow("start of several") << QStringList{"display", "displays"} << "disp"
                                          << "";
        // "qt" is two letters short of "quit", yet it is expected to give nothing, because input
        // this short is too little to guess from.
        QTest::newRow("too short to guess") << commands << "qt"
                                            << "";
        QTest::newRow("nothing alike") << commands << "frobnicate"
                                       << "";
        QTest::newRow("empty") << commands << ""
                               << "";
        QTest::newRow("option") << options << "--jsno"
                                << "--json";
        QTest::newRow("option missing a letter") << options << "--verbos"
                                                 << "--verbose";
        // "-x" is one letter from "-h", yet it is expected to give no guess.
        QTest::newRow("one-letter option is no guess") << options << "-x"
                                                       << "";
        QTest::newRow("option far from any") << options << "--colour"
                                             << "";
    }
    void nearestName() {
        QFETCH(QStringList, candidates);
        QFETCH(QString, typed);
        QFETCH(QString, meant);
        // `nearestName` answers with an optional; `value_or(QString())` maps "no suggestion" to
        // the empty string, so one column holds both outcomes.
        QCOMPARE(tavorin::nearestName(typed, candidates).value_or(QString()), meant);
    }

    // An initial lower-case letter is expected to be raised, as in "no" becoming "No". Text
    // already starting with a capital or with a quote mark stays as it is, and empty stays empty.
    void errorSentence_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("lower-case start") << "no layout named 'Nope'"
                                          << "No layout named 'Nope'";
        QTest::newRow("already a sentence") << "Another program already uses Super+Alt+1."
                                            << "Another program already uses Super+Alt+1.";
        QTest::newRow("starts with a quote") << "'x' is not a time"
                                             << "'x' is not a time";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorSentence() {
        QFETCH(QString, message);
        QFETCH(QString, sentence);
        QCOMPARE(tavorin::errorSentence(message), sentence);
    }
};

// Builds a `main` on a `QCoreApplication`, so the tests run without a display.
QTEST_GUILESS_MAIN(ErrorTextTest)
#include "ErrorTextTest.moc"
