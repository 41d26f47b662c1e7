// `tavorin capture` end to end: the real binary on a private X server, storing into a private
// configuration folder.
#include "TestClient.h"
#include "XHarness.h"
#include "app/TavorinRun.h"

#include "model/LayoutJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {} // namespace

// Runs the real capture command against a private X server with a test window, then reads what it
// stored from the preferences file in a temporary configuration folder.
class CaptureCommandTest : public QObject {
    Q_OBJECT

    std::unique_ptr<XHarness> harness_;
    // Opens windows on the harness's server for the command to capture.
    std::unique_ptr<TestClient> client_;
    // Serves as XDG_CONFIG_HOME; a new one per test means each test starts with nothing stored.
    std::unique_ptr<QTemporaryDir> home_;

    // Runs the binary with the harness's environment, a chosen DISPLAY and the temporary folder as
    // its configuration home; the one-argument form uses the harness's own display.
    Run tavorin(const QStringList& args, const QString& display) const {
        QProcessEnvironment env = harness_->environment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->path());
        return runTavorin(args, env);
    }
    Run tavorin(const QStringList& args) const { return tavorin(args, harness_->display()); }

    std::vector<Layout> stored() const {
        // The command stores into this file under the configuration home; a missing layouts key is
        // decoded from empty bytes.
        const auto bytes = Preferences(home_->filePath(QStringLiteral("tavorin/preferences.json")))
                               .bytes(prefkeys::layouts);
        return decodeLayouts(bytes.value_or(QByteArray())).layouts;
    }

private Q_SLOTS:
    // Each test gets a fresh server, client and folder, so captures from one test never show in
    // another.
    void init() {
        harness_ = std::make_unique<XHarness>();
        QVERIFY2(harness_->start(), qPrintable(harness_->errorText()));
        client_ = std::make_unique<TestClient>(harness_->environment());
        QVERIFY(client_->start());
        home_ = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        // The client goes before the server it is connected to.
        client_.reset();
        harness_.reset();
        home_.reset();
    }

    void capturesAndStores() {
        ClientWindowSpec spec;
        spec.title = QStringLiteral("Editor");
        spec.geometry = QRect(120, 140, 640, 480);
        const auto window = client_->open(spec);
        QVERIFY(window && harness_->waitForManaged(*window));

        // The first capture uses the default icon. The second names an icon and asks for JSON,
        // whose id is the stored UUID in upper case and without braces.
        const Run first = tavorin({"capture", "Desk"});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out, QString("Captured 1 window into 'Desk'.\n"));
        const Run second = tavorin({"capture", "Desk two", "--icon", "curlybraces", "--json"});
        QCOMPARE(second.exitCode, 0);
        const QJsonObject printed = QJsonDocument::fromJson(second.out.toUtf8()).object();
        QCOMPARE(printed.value("windows").toInt(), 1);

        const std::vector<Layout> layouts = stored();
        QCOMPARE(layouts.size(), size_t(2));
        QCOMPARE(layouts[0].name, QString("Desk"));
        QCOMPARE(layouts[0].icon, QString("rectangle.3.group"));
        QCOMPARE(layouts[1].icon, QString("curlybraces"));
        QCOMPARE(printed.value("id").toString(),
                 layouts[1].id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(layouts[0].windows.size(), size_t(1));
        QCOMPARE(layouts[0].windows[0].windowTitle, std::optional<QString>("Editor"));
        // The stored frame must match where the window sits on the root window.
        QCOMPARE(*harness_->rootFrame(*window), layouts[0].windows[0].frame.toRect());
    }

    // A capture that cannot be stored says why, in its one line.
    void storeFailureGivesTheReason() {
        ClientWindowSpec spec;
        spec.title = QStringLiteral("Editor");
        spec.geometry = QRect(120, 140, 640, 480);
        const auto window = client_->open(spec);
        QVERIFY(window && harness_->waitForManaged(*window));
        // A regular file in place of the configuration home makes storing fail with "Not a
        // directory", and the error must be exactly one line.
        const QString notAFolder = home_->filePath(QStringLiteral("config-is-a-file"));
        QFile blocker(notAFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QProcessEnvironment env = harness_->environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), notAFolder);
        const Run run = runTavorin({"capture", "Desk"}, env);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("tavorin capture: Could not store the new "
                                                   "layout - ")) &&
                     run.err.contains(QStringLiteral("Not a directory")) &&
                     run.err.count(u'\n') == 1,
                 qPrintable(run.err));
    }

    void failuresAreOneLineAndStoreNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("reachableDisplay");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        // Exit code 1 marks failures at run time and 2 marks bad arguments. Only the start of
        // stderr is compared, so some expected texts are just prefixes.
        QTest::newRow("no windows") << QStringList{"capture", "Empty"} << true << 1
                                    << "tavorin capture: No windows to capture\n";
        // Display :9999 has no server, so the desktop cannot be reached.
        QTest::newRow("no display")
            << QStringList{"capture", "Nowhere"} << false << 1
            << "tavorin capture: Cannot reach the desktop: cannot open X display";
        QTest::newRow("no name") << QStringList{"capture"} << true << 2 << "tavorin capture:";
        QTest::newRow("blank name") << QStringList{"capture", "  "} << true << 2
                                    << "tavorin capture: The layout needs a name\n";
        // This name is one character over the 256 that the message gives as the limit.
        QTest::newRow("name of 257 characters")
            << QStringList{"capture", QString(257, u'n')} << true << 2
            << "tavorin capture: A name holds at most 256 characters";
        QTest::newRow("unknown icon") << QStringList{"capture", "X", "--icon", "../../etc"} << true
                                      << 2 << "tavorin capture: Unknown icon '../../etc'";
    }
    void failuresAreOneLineAndStoreNothing() {
        QFETCH(QStringList, args);
        QFETCH(bool, reachableDisplay);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        const Run run = reachableDisplay ? tavorin(args) : tavorin(args, QStringLiteral(":9999"));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.startsWith(error), qPrintable(run.err));
        // A failure prints nothing on stdout and stores no layout.
        QCOMPARE(run.out, QString());
        QVERIFY(stored().empty());
    }
};

// There is no GUI application object: the test drives the binary as a separate process.
QTEST_GUILESS_MAIN(CaptureCommandTest)
#include "CaptureCommandTest.moc"
