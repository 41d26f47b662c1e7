// Launching applications by desktop-file id through GIO: only installed entries start, and an
// id that is really a path, a command line or shell syntax starts nothing at all.
#include "engine/LayoutEngine.h"
#include "platform/sim/SimDesktop.h"
#include "platform/xdg/DesktopAppLauncher.h"
#include "support/Clock.h"
#include "support/Log.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;

namespace {

// Writes the text to path. If the file cannot be opened, QVERIFY records a failure and returns
// from this helper only, and the calling test keeps running. With executable set, owner execute
// permission is added so a shebang script can be started directly.
void writeFile(const QString& path, const QByteArray& text, bool executable = false) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

} // namespace

class AppLaunchingTest : public QObject {
    Q_OBJECT

    QTemporaryDir data_;    // XDG data folder holding the test's desktop entries
    QTemporaryDir scratch_; // where launched programs leave their marks
    QString marker_;        // a file any wrongly run command would create

private Q_SLOTS:
    // Runs once before every test, so the entry and both scripts are shared by all of them. The
    // recorder writes the DESKTOP_STARTUP_ID it was started with into "launched", which
    // launchesWithStartupNotification reads back.
    void initTestCase() {
        QVERIFY(data_.isValid() && scratch_.isValid());
        // Only evil.sh, or a hostile command line that embeds this path, could create the marker,
        // so its absence shows that nothing of that kind ran.
        marker_ = scratch_.filePath("marker");
        // Desktop entries are looked up in the applications subfolder of each XDG data folder.
        QDir(data_.path()).mkpath("applications");
        // A program that records how it was started.
        const QString recorder = scratch_.filePath("record.sh");
        writeFile(recorder,
                  "#!/bin/sh\nprintf '%s' \"$DESKTOP_STARTUP_ID\" > \"" +
                      scratch_.filePath("launched").toUtf8() + "\"\n",
                  true);
        // Exec names the recorder by absolute path, and StartupNotify=true asks for a startup id
        // to be passed to the launched program.
        writeFile(data_.filePath("applications/org.example.Recorder.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Recorder\nStartupNotify=true\nExec=" +
                      recorder.toUtf8() + "\n");
        // A script that must never run: only reachable by treating an id as a path.
        writeFile(scratch_.filePath("evil.sh"), "#!/bin/sh\ntouch \"" + marker_.toUtf8() + "\"\n",
                  true);
        // GIO reads these once, on first use.
        qputenv("XDG_DATA_DIRS", data_.path().toUtf8());
        // The home data folder lies inside the scratch folder and is never created, so entries
        // installed for the user running the tests cannot be found. Both variables must be set
        // before any launcher first touches GIO.
        qputenv("XDG_DATA_HOME", scratch_.filePath("home-data").toUtf8());
    }

    // Accepted ids use letters, digits, dots, dashes, underscores and plus signs; paths, shell
    // syntax, leading dots or dashes, doubled dots, non-ASCII text and lengths over 255 are
    // rejected.
    void validIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("reverse DNS") << "org.gnome.Calculator" << true;
        QTest::newRow("dashes") << "debian-xterm" << true;
        QTest::newRow("underscore and plus") << "my_app+extra" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("relative path") << "../../bin/sh" << false;
        QTest::newRow("absolute path") << "/usr/bin/xterm" << false;
        QTest::newRow("slash inside") << "org/example" << false;
        QTest::newRow("command line") << "xterm -e touch /tmp/x" << false;
        QTest::newRow("command substitution") << "$(touch /tmp/x)" << false;
        QTest::newRow("backticks") << "`id`" << false;
        QTest::newRow("semicolon") << "a;b" << false;
        QTest::newRow("newline") << "a\nb" << false;
        QTest::newRow("leading dot") << ".hidden" << false;
        QTest::newRow("leading dash") << "-option" << false;
        QTest::newRow("dot dot") << "a..b" << false;
        QTest::newRow("non-ASCII") << QString::fromUtf8("caf\xc3\xa9") << false;
        // A length of 256 is one past the limit; the next row checks that 255 is still accepted.
        QTest::newRow("too long") << QString(256, u'a') << false;
        QTest::newRow("longest") << QString(255, u'a') << true;
    }
    void validIds() {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(isValidDesktopFileId(id), valid);
    }

    // A bare id resolves to the absolute path of its installed entry. An unknown id finds nothing,
    // and so does the file name with its .desktop suffix.
    void findsOnlyInstalledEntries() {
        DesktopAppLauncher launcher;
        QCOMPARE(
            launcher.findApplication("org.example.Recorder"),
            std::optional<QString>(data_.filePath("applications/org.example.Recorder.desktop")));
        QCOMPARE(launcher.findApplication("org.example.Missing"), std::nullopt);
        QCOMPARE(launcher.findApplication("org.example.Recorder.desktop"), std::nullopt);
    }

    void launchesWithStartupNotification() {
        DesktopAppLauncher launcher;
        const auto location = launcher.findApplication("org.example.Recorder");
        QVERIFY(location);
        // waitFor runs the event loop until the launch task ends; an empty optional means no error
        // came back.
        const std::optional<QString> error = QCoro::waitFor(launcher.launch(*location));
        QCOMPARE(error, std::nullopt);
        auto recorded = [&] {
            QFile launched(scratch_.filePath("launched"));
            return launched.open(QIODevice::ReadOnly) ? launched.readAll() : QByteArray();
        };
        // The recorder runs as a separate process and writes later, so QTRY_VERIFY keeps polling
        // the file up to its default timeout.
        QTRY_VERIFY(!recorded().isEmpty());
        // On failure, the recorded startup id is printed as the message.
        QVERIFY2(recorded().startsWith("tavorin-"), recorded().constData());
    }

    void refusesToLaunchAnythingButAnEntry_data() {
        QTest::addColumn<QString>("location");
        QTest::newRow("program") << scratch_.filePath("evil.sh");
        QTest::newRow("relative entry") << "applications/org.example.Recorder.desktop";
        QTest::newRow("missing entry") << data_.filePath("applications/none.desktop");
    }
    // Any location other than an absolute path to an existing entry must give back an error.
    void refusesToLaunchAnythingButAnEntry() {
        QFETCH(QString, location);
        DesktopAppLauncher launcher;
        QVERIFY(QCoro::waitFor(launcher.launch(location)).has_value());
        // The 200 ms pause gives a wrongly started process time to create the marker before its
        // absence is checked.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(marker_));
    }

    void hostileIdsInALayoutLaunchNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("relative path") << "../../bin/sh";
        // The command embeds the marker path, so any shell that ran it would leave the marker
        // behind.
        QTest::newRow("command line") << "xterm -e touch " + marker_;
        QTest::newRow("command substitution") << "$(touch " + marker_ + ")";
        QTest::newRow("absolute path") << scratch_.filePath("evil.sh");
        QTest::newRow("entry path without suffix")
            << data_.filePath("applications/org.example.Recorder");
    }
    void hostileIdsInALayoutLaunchNothing() {
        QFETCH(QString, id);
        SimDesktop desktop;
        DesktopAppLauncher launcher;
        ManualClock clock(QDateTime::currentDateTimeUtc());
        // The real GIO launcher sits in the second slot, where the other benches put the simulated
        // desktop, so the id goes through the real lookup and launch. No store is given.
        LayoutEngine engine(Platform{&desktop, &launcher, &desktop, &desktop}, nullptr, clock);
        // Scaling waits by 0.001 keeps the run quick; the test only checks what it launched.
        engine.setWaitScale(0.001);
        LogCapture log;

        Layout layout;
        layout.id = QUuid::createUuid();
        layout.name = "Hostile";
        WindowInfo window;
        window.id = QUuid::createUuid();
        window.appBundleId = id;
        window.appName = "Evil";
        window.frame = QRectF(0, 0, 400, 300);
        layout.windows = {window};
        QCoro::waitFor(engine.applyLayout(layout, true));

        // The engine logs the lookup failure for the raw id, showing it stopped before any launch.
        QVERIFY(log.contains("LayoutEngine: Could not find app URL for " + id));
        QVERIFY(
            log.contains("LayoutEngine: ========== FINISHED APPLYING LAYOUT 'Hostile' =========="));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(marker_));
        QVERIFY(!QFile::exists("/tmp/x"));
    }
};

// Generates a main that uses a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(AppLaunchingTest)
#include "AppLaunchingTest.moc"
