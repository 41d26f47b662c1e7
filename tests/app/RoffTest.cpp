// Help text set in the manual page prints as written: nothing in it reads as a roff request or
// escape, and metavariables in a usage line are italic.
#include "app/reference/Roff.h"

#include <QTest>

using namespace tavorin;

// Each row pairs help text with the exact roff expected. The text rows cover escaping; the
// synopsis rows cover switching between bold and italic.
class RoffTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void text_data() {
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("roff");
        QTest::newRow("plain") << "List the saved layouts."
                               << "List the saved layouts.";
        QTest::newRow("hyphens") << "--json, mon-thu"
                                 << "\\-\\-json, mon\\-thu";
        // A backslash becomes \e, so the input C:\fB prints as typed instead of switching to bold.
        QTest::newRow("backslash") << "C:\\fB"
                                   << "C:\\efB";
        QTest::newRow("a period opens a line") << ".SH NAME"
                                               << "\\&.SH NAME";
        // The zero-width \& is put before a period or apostrophe at the start of any line, not
        // only the first; a period inside a line is left alone.
        QTest::newRow("an apostrophe opens a later line") << "first\n'so /etc/passwd"
                                                          << "first\n\\&'so /etc/passwd";
        QTest::newRow("a period inside a line") << "ends. Then"
                                                << "ends. Then";
    }
    void text() {
        QFETCH(QString, help);
        QFETCH(QString, roff);
        QCOMPARE(roffText(help), roff);
    }

    void synopsis_data() {
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QString>("roff");
        QTest::newRow("no metavariable") << "tavorin layouts [options]"
                                         << "\\fBtavorin layouts [options]\\fR";
        // The whole usage line is wrapped in \fB…\fR. Each all-capitals word is switched to \fI
        // and back to \fB right after it, while lower-case words and [options] stay bold.
        QTest::newRow("alternatives") << "apply NAME|ID"
                                      << "\\fBapply \\fINAME\\fB|\\fIID\\fB\\fR";
        // Hyphens are still escaped as \- between two metavariables.
        QTest::newRow("a time window") << "add HH:MM-HH:MM"
                                       << "\\fBadd \\fIHH:MM\\fB\\-\\fIHH:MM\\fB\\fR";
        QTest::newRow("an option with a value") << "--layout LAYOUT"
                                                << "\\fB\\-\\-layout \\fILAYOUT\\fB\\fR";
    }
    void synopsis() {
        QFETCH(QString, usage);
        QFETCH(QString, roff);
        QCOMPARE(roffSynopsis(usage), roff);
    }
};

QTEST_GUILESS_MAIN(RoffTest)
#include "RoffTest.moc"
