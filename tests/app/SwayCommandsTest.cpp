// The real `tavorin` on a headless Sway, as a user there runs it: the desktop is found from the
// session's environment; `windows` lists the compositor's windows, `capture` and `apply` bring
// floating windows back to their exact frames, and a layout's hotkey, bound in the compositor
// by `tavorin daemon`, applies it.
#include "DBusSession.h"
#include "SwayHarness.h"
#include "TavorinRun.h"
#include "XHarness.h"

#include "platform/sway/SwaySession.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// Unlike the KWin test, no window is saved minimised, and the ids are the compositor's own 64-bit
// numbers.
struct Placed {
    QString appId;
    QString title;
    QRect saved;
    QRect scrambled;
    qint64 id = 0;
};

} // namespace

// Each test gets its own headless Sway and configuration folder. `data_` lives for the whole class
// and holds the desktop entries written once in `initTestCase`.
class SwayCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<SwayHarness> harness_;
    std::unique_ptr<QTemporaryDir> home_;
    OpenedDesktop desktop_; // the test's own hands on the compositor
    std::vector<Placed> placed_;

    // XDG_DATA_DIRS puts `data_` before the system folders, so `tavorin` finds the desktop entries
    // for Alpha and Beta. XDG_CONFIG_HOME is the per-test folder, which every run in one test
    // shares.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = harness_->clientEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->path());
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   data_.path() + QStringLiteral(":/usr/local/share:/usr/share"));
        return env;
    }
    // Moves every window to its scrambled frame, then waits through QTRY_COMPARE until the harness
    // reports each new frame.
    void scramble() {
        for (const Placed& p : placed_)
            QCoro::waitFor(desktop_.session->windows().setWindowFrame(p.id, QRectF(p.scrambled)));
        QCoro::waitFor(desktop_.session->windows().holdFrames());
        // The client draws its new size when it gets to it; the compositor reports it then.
        for (const Placed& p : placed_)
            QTRY_COMPARE(harness_->window(p.id)->frame, p.scrambled);
    }
    // The frames come from the harness's own reading of the compositor, not from the test's
    // session. A window that can no longer be found counts as not back.
    bool allBack() {
        for (const Placed& p : placed_) {
            const auto now = harness_->window(p.id);
            if (!now || now->frame != p.saved)
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = SwayHarness::missingPrograms(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("sway command-line tests skipped, ") + missing));
        // Writes one .desktop entry per app id. mid(12) drops the 12 characters of "org.example.",
        // so the names are Alpha and Beta, and Exec starts foot with that app id.
        QVERIFY(QDir().mkpath(data_.filePath(QStringLiteral("applications"))));
        for (const char* id : {"org.example.Alpha", "org.example.Beta"}) {
            QFile entry(data_.filePath(QStringLiteral("applications/%1.desktop").arg(id)));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write("[Desktop Entry]\nType=Application\nName=" + QByteArray(id).mid(12) +
                        "\nExec=foot --app-id=" + id + "\n");
        }
    }
    // Opens a terminal for each window, moves it to its saved frame and checks that exact frame
    // before any test runs, so the later checks compare against frames Sway really honoured.
    void init() {
        harness_ = std::make_unique<SwayHarness>();
        QVERIFY2(harness_->start(), qPrintable(harness_->errorText()));
        home_ = std::make_unique<QTemporaryDir>();
        desktop_ = QCoro::waitFor(openSwaySession(harness_->socketPath()));
        QVERIFY2(desktop_.session, qPrintable(desktop_.error));
        placed_ = {
            {"org.example.Alpha", "Alpha", {101, 57, 333, 217}, {600, 400, 500, 300}},
            // On the second output, at scale 2.
            {"org.example.Beta", "Beta", {1413, 95, 517, 329}, {40, 200, 301, 401}},
        };
        for (Placed& p : placed_) {
            const auto id = harness_->openTerminal(p.appId, p.title);
            QVERIFY2(id, qPrintable(p.title));
            p.id = *id;
            QCoro::waitFor(desktop_.session->windows().setWindowFrame(p.id, QRectF(p.saved)));
            QCoro::waitFor(desktop_.session->windows().holdFrames());
            QCOMPARE(harness_->window(p.id)->frame, p.saved);
        }
    }
    void cleanup() {
        desktop_ = {};
        harness_.reset();
        home_.reset();
    }

    // The app ids are sorted before comparing, so the order in which `windows --json` lists them
    // does not matter.
    void windowsCaptureAndApply() {
        const Run windows = runTavorin({"windows", "--json"}, environment());
        QCOMPARE(windows.exitCode, 0);
        const QJsonArray list = QJsonDocument::fromJson(windows.out.toUtf8()).array();
        QStringList appIds;
        for (const QJsonValue& window : list)
            appIds << window[QStringLiteral("appId")].toString();
        appIds.sort();
        QCOMPARE(appIds, (QStringList{"org.example.Alpha", "org.example.Beta"}));

        const Run capture = runTavorin({"capture", "Desk"}, environment());
        QVERIFY2(capture.exitCode == 0, qPrintable(capture.err));
        QCOMPARE(capture.out, QStringLiteral("Captured 2 windows into 'Desk'.\n"));

        scramble();
        const Run apply = runTavorin({"apply", "Desk"}, environment());
        QVERIFY2(apply.exitCode == 0, qPrintable(apply.err + apply.out));
        QVERIFY2(apply.out.startsWith(QStringLiteral("Applied 'Desk': 2 placed")),
                 qPrintable(apply.out));
        // Checked once with no wait: the frames must already be back when `apply` exits.
        QVERIFY(allBack());
    }

    // The daemon gets a private D-Bus session of its own and must log that a hotkey was
    // registered. wtype then presses logo and shift, types 1 and releases the modifiers in reverse
    // order (-M presses, -m releases). It runs in the harness's client environment, so the keys
    // reach the headless Sway.
    void hotkeyAppliesThroughTheCompositor() {
        if (QStandardPaths::findExecutable(QStringLiteral("wtype")).isEmpty())
            QSKIP("wtype is not installed: no key can be pressed on a headless sway");
        QVERIFY(runTavorin({"capture", "Desk"}, environment()).exitCode == 0);
        QCOMPARE(runTavorin({"hotkey", "Desk", "super+shift+1"}, environment()).exitCode, 0);

        DBusSession bus;
        QVERIFY(bus.start());
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        DaemonRun daemon(env);
        QVERIFY2(
            daemon.waitForLog(QRegularExpression("HotkeyManager: Registered hotkey")).hasMatch(),
            qPrintable(daemon.log()));

        scramble();
        QProcess wtype;
        wtype.setProcessEnvironment(harness_->clientEnvironment());
        wtype.start(QStringLiteral("wtype"),
                    {"-M", "logo", "-M", "shift", "1", "-m", "shift", "-m", "logo"});
        QVERIFY(wtype.waitForFinished(10000));
        // Here the frames are polled for up to 20 s, since the daemon applies the layout some time
        // after the key press.
        daemon.verifyHotkeyApplied(waitUntil([&] { return allBack(); }, 20000),
                                   QStringLiteral("Desk"));
    }

    // The tray application on Wayland alone (no X server): its popup floats at its own size
    // instead of taking a tile of the workspace.
    void trayPopupFloatsAtItsSize() {
        // The tray and the second `tavorin` share a private bus, so the second start can reach the
        // running tray.
        DBusSession bus;
        QVERIFY(bus.start());
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        TrayRun tray(env);
        QVERIFY2(tray.waitUntilUp(), qPrintable(tray.log()));
        const Run second = runTavorin({}, env); // opens the running one's popup
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        std::optional<QRect> popup;
        const bool floating = waitUntil([&] {
            // Cleared on each poll, so only a window that is floating in the current tree counts.
            popup.reset();
            const auto tree = harness_->tree();
            if (!tree)
                return false;
            for (const SwayWindow& window : tree->windows)
                if (window.appId == QStringLiteral("com.brontel.Tavorin") &&
                    window.title == QStringLiteral("Tavorin") && window.floating)
                    popup = window.frame; // without a border (the test configuration)
            return popup.has_value();
        });
        tray.stop();
        QVERIFY2(floating, qPrintable(tray.log()));
        // The same 350x340 that the KWin test expects for the popup.
        QCOMPARE(popup->size(), QSize(350, 340));
    }
};

QTEST_GUILESS_MAIN(SwayCommandsTest)
#include "SwayCommandsTest.moc"
