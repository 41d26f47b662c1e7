// The settings page of the real popup, reached and used as a person or a screen reader does:
// launch at login through the autostart entry in a temporary XDG_CONFIG_HOME, "Launch Apps on
// Restore", the permission row, the about section's links and the update check against a
// local server. Drawn with the pinned look and compared with its reference pictures.
#include "AccessibleTree.h"
#include "LocalHttpServer.h"
#include "PictureLook.h"
#include "UiFixture.h"

#include "app/LaunchSetting.h"
#include "displays/DisplayProfileManager.h"
#include "engine/PermissionsManager.h"
#include "platform/AutostartEntry.h"
#include "store/PreferenceKeys.h"
#include "support/Log.h"
#include "ui/SettingsState.h"
#include "ui/UpdateChecker.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

// The tests find controls by these exact accessible names, so a wording change on the page must be
// repeated here.
const QString launchAtLogin = QStringLiteral("Launch at Login");
const QString launchApps = QStringLiteral("Launch Apps on Restore");
const QString checkForUpdates = QStringLiteral("Check for Updates");

// Switches are found under the CheckBox role, by role plus accessible name.
QAccessibleInterface* findSwitch(QWindow& window, const QString& name) {
    return findAccessible(window, QAccessible::CheckBox, name);
}

// Flips a switch as a screen reader does; false when there is no such switch.
bool toggleSwitch(QWindow& window, const QString& name) {
    QAccessibleInterface* toggle = findSwitch(window, name);
    // Returning false instead of dereferencing lets the caller's QVERIFY fail cleanly when the
    // switch or its action interface is absent.
    if (!toggle || !toggle->actionInterface())
        return false;
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    return true;
}

bool isOn(QWindow& window, const QString& name) {
    QAccessibleInterface* toggle = findSwitch(window, name);
    // A missing switch reads as off, so callers open the page first: openSettings waits until the
    // launch-at-login switch exists.
    return toggle && toggle->state().checked;
}

// Scrolls the page's scrolling area to its end, so the about section shows.
// Scrolls every shown list to its end, again until the end stays put: text that has just
// appeared grows the page only when the layout is next polished.
bool scrollToEnd(QQuickWindow& window) {
    // Counts consecutive polls in which no list moved.
    int still = 0;
    return QTest::qWaitFor(
        [&] {
            bool moved = false;
            // Every visible flickable is found by its class name, so the page's scrolling area
            // needs no object name.
            for (QQuickItem* item : window.contentItem()->findChildren<QQuickItem*>()) {
                if (!item->inherits("QQuickFlickable") || !item->isVisible())
                    continue;
                // The end is clamped at zero: content 300 high in a 400-high view gives -100, so
                // contentY stays at 0.
                const qreal end =
                    std::max<qreal>(0, item->property("contentHeight").toReal() - item->height());
                if (item->property("contentY").toReal() != end) {
                    item->setProperty("contentY", end);
                    moved = true;
                }
            }
            // Any move resets the count, and three quiet polls in a row are needed, which gives
            // the layout time to grow the content after a move. qWaitFor gives up after 5000 ms
            // and returns false.
            still = moved ? 0 : still + 1;
            return still >= 3;
        },
        5000);
}

} // namespace

// Each test builds its own UiFixture and popup, while the temporary config home lasts the whole
// run; cleanup removes the autostart folder after each test so one test's entry does not show in
// the next.
class SettingsPageTest : public QObject {
    Q_OBJECT

    QTemporaryDir configHome_;

    // Where the autostart entry is expected; this holds because initTestCase points
    // XDG_CONFIG_HOME at configHome_.
    QString entryPath() const {
        return configHome_.filePath(QStringLiteral("autostart/tavorin.desktop"));
    }

    // Opens the settings page from the footer and waits until it has replaced the layouts page.
    static bool openSettings(ShownPopup& popup) {
        // Waits both for the switch to appear and for the Settings button to go, so the page
        // change has finished and not merely begun.
        return pressButton(popup.window, QStringLiteral("Settings")) && QTest::qWaitFor([&] {
                   return findSwitch(popup.window, launchAtLogin) &&
                          !findAccessible(popup.window, QAccessible::Button,
                                          QStringLiteral("Settings"));
               });
    }
    // Back is complete once the launch-at-login switch has left the accessible tree.
    static bool goBack(ShownPopup& popup) {
        return pressButton(popup.window, QStringLiteral("Back")) &&
               QTest::qWaitFor([&] { return findSwitch(popup.window, launchAtLogin) == nullptr; });
    }

private Q_SLOTS:
    // The rows fix what fills a gap: an empty build becomes "1" and an empty version "1.0.0".
    void versionTextHasTheBuildNumber_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << "2.1"
                              << "7"
                              << "2.1 (7)";
        QTest::newRow("no build number") << "2.1"
                                         << ""
                                         << "2.1 (1)";
        QTest::newRow("no version") << ""
                                    << "7"
                                    << "1.0.0 (7)";
    }
    void versionTextHasTheBuildNumber() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        // QTEST compares the result with the row's "text" column.
        QTEST(SettingsState::versionText(version, build), "text");
    }

    void initTestCase() {
        // The look must be pinned before any grab, so pictures are drawn the same way as the
        // references.
        QVERIFY(pinPictureLook());
        QVERIFY(configHome_.isValid());
        // Set before any UiFixture exists, so every autostart entry written or read goes into the
        // temporary folder rather than the user's.
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
    }
    void cleanup() { QDir(configHome_.filePath(QStringLiteral("autostart"))).removeRecursively(); }

    void thePage() {
        UiFixture ui;
        // Waits for the permission first, so the desktop row checked below reads Ready rather than
        // an earlier state.
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(openSettings(popup));
        // On failure the message prints the whole accessible tree, showing what the page held
        // instead.
        for (const char* title : {"General", "Behavior", "Desktop", "About"})
            QVERIFY2(findAccessible(popup.window, QAccessible::Heading, QString::fromLatin1(title)),
                     qPrintable(describeTree(popup.window)));
        QVERIFY(!isOn(popup.window, launchAtLogin));
        QVERIFY(isOn(popup.window, launchApps)); // on when never set
        // The desktop in use, what Tavorin can do there, and no help button where none is
        // needed.
        for (const char* line :
             {"X11 (Openbox): Ready", "Windows: reachable (through the window manager)",
              "Hotkeys: bindable (grabbed from the X server)",
              "Nothing to set up: Tavorin works with this window manager."})
            QVERIFY2(findAccessible(popup.window, QAccessible::StaticText, QString::fromUtf8(line)),
                     qPrintable(describeTree(popup.window)));
        QVERIFY(!findAccessible(popup.window, QAccessible::Button,
                                QStringLiteral("Show What Tavorin Needs")));
        // The model's version text must begin with the build's version and an opening bracket, the
        // start of the build number.
        const QString version = ui.models->settings()->versionText();
        QVERIFY(version.startsWith(QStringLiteral(TAVORIN_VERSION " (")));
        QVERIFY(findAccessible(popup.window, QAccessible::StaticText,
                               QStringLiteral("Version ") + version));
        QVERIFY(findAccessible(popup.window, QAccessible::StaticText,
                               QStringLiteral("© 2026 Brontel. All rights reserved.")));
        // Compared in both light and dark against the settings-page references.
        compareGrabLightAndDark(popup.window, QStringLiteral("settings-page"));
    }

    void launchAtLoginWritesAndRemovesTheAutostartEntry() {
        UiFixture ui;
        ShownPopup popup(ui);
        QVERIFY(openSettings(popup));
        // The capture starts after the page has opened and before the switch is pressed.
        LogCapture log;
        QVERIFY(toggleSwitch(popup.window, launchAtLogin));
        // QTRY because the file may be written after the toggle action returns.
        QTRY_VERIFY(QFile::exists(entryPath()));
        QVERIFY(AutostartEntry().isEnabled());
        QVERIFY(log.contains(QStringLiteral("SettingsPopupView: Registered for launch at login")));
        // The preference is stored as JSON text, so on reads as the bytes "true".
        QCOMPARE(ui.preferences->storedJson(prefkeys::launchAtLogin), QByteArray("true"));
        // The running binary, here the test itself, is what the session starts.
        QFile entry(entryPath());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The Exec value is matched with a newline on each side, so it must fill the whole line,
        // not merely begin it.
        QVERIFY(entry.readAll().contains(
            "\nExec=" +
            AutostartEntry::execValue(QCoreApplication::applicationFilePath()).toUtf8() + '\n'));

        QVERIFY(toggleSwitch(popup.window, launchAtLogin));
        QTRY_VERIFY(!QFile::exists(entryPath()));
        QVERIFY(
            log.contains(QStringLiteral("SettingsPopupView: Unregistered from launch at login")));
        QCOMPARE(ui.preferences->storedJson(prefkeys::launchAtLogin), QByteArray("false"));
    }

    // The page reads the entry each time it opens: one made or removed outside Tavorin shows.
    void theSwitchShowsTheEntryAsItIsNow() {
        UiFixture ui;
        ShownPopup popup(ui);
        QVERIFY(openSettings(popup));
        QVERIFY(!isOn(popup.window, launchAtLogin));
        QVERIFY(goBack(popup));
        // An empty error string from enable means the entry was written, here while the page is
        // closed and with a different binary path.
        QCOMPARE(AutostartEntry().enable(QStringLiteral("/usr/bin/tavorin")), QString());
        QVERIFY(openSettings(popup));
        QVERIFY(isOn(popup.window, launchAtLogin));
        // Opening the page also stores what it found, so the preference follows the entry.
        QCOMPARE(ui.preferences->storedJson(prefkeys::launchAtLogin), QByteArray("true"));
        QVERIFY(goBack(popup));
        QVERIFY(QFile::remove(entryPath()));
        QVERIFY(openSettings(popup));
        QVERIFY(!isOn(popup.window, launchAtLogin));
        QCOMPARE(ui.preferences->storedJson(prefkeys::launchAtLogin), QByteArray("false"));
    }

    // A failure is logged, the switch stays where it was put, and the next opening shows the
    // truth. (A read-only folder does not stop root, so a file stands where the folder goes.)
    void aFailureToRegisterIsLoggedAndShownNextTime() {
        // A file standing at the autostart folder's path makes creating that folder, and so
        // writing the entry, fail.
        QVERIFY(
            QFile(configHome_.filePath(QStringLiteral("autostart"))).open(QIODevice::WriteOnly));
        UiFixture ui;
        ShownPopup popup(ui);
        QVERIFY(openSettings(popup));
        LogCapture log;
        QVERIFY(toggleSwitch(popup.window, launchAtLogin));
        QTRY_VERIFY(log.containsPrefix(
            QStringLiteral("SettingsPopupView: Failed to set launch at login - ")));
        QVERIFY(!log.contains(QStringLiteral("SettingsPopupView: Registered for launch at login")));
        // The switch keeps the position the press gave it, even though registering failed.
        QVERIFY(isOn(popup.window, launchAtLogin));
        // What is stored is what is registered.
        QCOMPARE(ui.preferences->storedJson(prefkeys::launchAtLogin), QByteArray("false"));
        QVERIFY(goBack(popup));
        QVERIFY(openSettings(popup));
        QVERIFY(!isOn(popup.window, launchAtLogin));
        // Removed here so later tests can create the autostart folder again.
        QFile::remove(configHome_.filePath(QStringLiteral("autostart")));
    }

    // Switches the resident reads at each run: on when never set.
    void behaviourSwitchesAreTheResidentsSettings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("launch apps") << launchApps << QString(prefkeys::launchAppsOnRestore);
        QTest::newRow("notify") << QStringLiteral("Notify When a Layout Is Applied")
                                << QString(prefkeys::notifyAfterRuns);
    }

    void behaviourSwitchesAreTheResidentsSettings() {
        QFETCH(QString, name);
        QFETCH(QString, key);
        UiFixture ui;
        // Anything stored other than "false", including nothing at all, counts as on, matching the
        // default.
        const auto on = [&] { return ui.preferences->storedJson(key) != QByteArray("false"); };
        ShownPopup popup(ui);
        QVERIFY(openSettings(popup));
        QVERIFY(on());
        QVERIFY(isOn(popup.window, name));
        QVERIFY(toggleSwitch(popup.window, name));
        QTRY_VERIFY(!on());
        // launchAppsOnRestore reads the preference as the resident does: false in the launch-apps
        // row, still true in the notify row, whose key this test never touches.
        QCOMPARE(launchAppsOnRestore(*ui.preferences), key != prefkeys::launchAppsOnRestore);
        QVERIFY(goBack(popup));
        QVERIFY(openSettings(popup));
        QVERIFY(!isOn(popup.window, name));
        QVERIFY(toggleSwitch(popup.window, name));
        // A second toggle on the reopened page stores on again.
        QTRY_VERIFY(on());
    }

    void applyingLayoutsWhenDisplaysChangeIsStoredAndThePickerSaysWhenOff() {
        const QString autoApply = QStringLiteral("Apply layouts when displays change");
        const QString offNote =
            QStringLiteral("Applying layouts when displays change is off. Turn it on in Settings.");
        // One layout, so its expanded card with the picker fits in the list.
        UiFixture ui({threeLayouts().front()});
        QTRY_VERIFY(ui.daemon->permissions().isGranted());
        ShownPopup popup(ui);
        QVERIFY(pressButton(popup.window, QStringLiteral("Expand Coding")));
        // Pressing toggles the picker, so the wait presses once.
        QVERIFY(QTest::qWaitFor(
            [&] { return pressButton(popup.window, QStringLiteral("Display Profile")); }));
        // Applying layouts is off at the start, so the picker shows the note.
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::StaticText, offNote));

        QVERIFY(openSettings(popup));
        QVERIFY(!isOn(popup.window, autoApply));
        QVERIFY(toggleSwitch(popup.window, autoApply));
        QTRY_VERIFY(ui.preferences->boolean(prefkeys::autoApplyEnabled));
        // The switch reaches the daemon's display manager as well as the stored preference.
        QVERIFY(ui.daemon->displays().isAutoApplyEnabled());
        QVERIFY(goBack(popup));
        QTRY_VERIFY(!findAccessible(popup.window, QAccessible::StaticText, offNote));
        QVERIFY(findAccessible(popup.window, QAccessible::Button,
                               QStringLiteral("Save Current Display Setup")));

        // Turned off elsewhere (the command line): the switch and the picker follow.
        QVERIFY(ui.daemon->displays().setAutoApplyEnabled(false));
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::StaticText, offNote));
        QVERIFY(openSettings(popup));
        QVERIFY(!isOn(popup.window, autoApply));
        QVERIFY(toggleSwitch(popup.window, autoApply));
        QTRY_VERIFY(ui.daemon->displays().isAutoApplyEnabled());
    }

    void withoutAWindowManagerTheRowSaysWhatIsNeeded() {
        // A fixture made with false as its second argument ends with accessibility denied, which
        // the wait confirms before the popup opens.
        UiFixture ui({}, false);
        QTRY_COMPARE(ui.daemon->permissions().accessibilityStatus(), PermissionStatus::denied);
        ShownPopup popup(ui);
        QVERIFY(openSettings(popup));
        for (const char* line :
             {"X11 (Openbox): Not available",
              "Windows: not reachable (no window manager that follows the EWMH standard answers)",
              "Tavorin needs a window manager that follows the EWMH standard."})
            QVERIFY2(findAccessible(popup.window, QAccessible::StaticText, QString::fromUtf8(line)),
                     qPrintable(describeTree(popup.window)));
        // The help button appears only in this state; thePage checks that it is absent when the
        // row is Ready.
        QVERIFY(findAccessible(popup.window, QAccessible::Button,
                               QStringLiteral("Show What Tavorin Needs")));
    }

    void theLinksOpenTheWebPageAndAMail() {
        UiFixture ui;
        ShownPopup popup(ui);
        QVERIFY(openSettings(popup));
        QVERIFY(pressButton(popup.window, QStringLiteral("Website")));
        QVERIFY(pressButton(popup.window, QStringLiteral("Support")));
        // Each press adds its URL to openedUrls, in the order pressed.
        QCOMPARE(ui.openedUrls, (QList<QUrl>{QUrl("https://tavorin.brontel.com"),
                                             QUrl("mailto:support@brontel.com")}));
    }

    void withoutAFeedUpdatesComeFromThePackageManager() {
        UiFixture ui;
        ShownPopup popup(ui);
        QVERIFY(openSettings(popup));
        QAccessibleInterface* button =
            findAccessible(popup.window, QAccessible::Button, checkForUpdates);
        QVERIFY(button);
        QCOMPARE(button->text(QAccessible::Description),
                 QStringLiteral("Updates come from your package manager"));
        QVERIFY(pressButton(popup.window, checkForUpdates));
        // With no update feed set on the fixture, the press starts no check and the checker stays
        // idle.
        QCOMPARE(ui.models->settings()->updates()->state(), UpdateChecker::State::idle);
    }

    void checkingFindsANewerVersion() {
        LocalHttpServer server;
        server.answer(
            QStringLiteral("/feed.json"),
            {200, "{\"version\": \"9.0.0\", \"url\": \"https://tavorin.brontel.com/9\"}"});
        UiFixture ui;
        ui.updateFeed = localFeed(server.url(QStringLiteral("/feed.json")),
                                  QStringLiteral(TAVORIN_VERSION), std::chrono::seconds(10));
        ShownPopup popup(ui);
        // The checker is created only when the page first opens.
        QVERIFY(!ui.models->settings()->updates()); // made when the page first opens
        QVERIFY(openSettings(popup));
        UpdateChecker* checker = ui.models->settings()->updates();
        QVERIFY(checker);
        // Opening the page sends no request; only the press asks the server.
        QVERIFY(server.requested().isEmpty()); // nothing is asked before the press
        QVERIFY(pressButton(popup.window, checkForUpdates));
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::StaticText,
                                   QStringLiteral("A newer version 9.0.0 is available")));
        QVERIFY(findAccessible(popup.window, QAccessible::Button, QStringLiteral("View Release")));
        // Scrolled to the end so the update row appears in the grab.
        QVERIFY(scrollToEnd(popup.window));
        compareGrab(popup.window, QStringLiteral("settings-page-update"));
        QVERIFY(pressButton(popup.window, QStringLiteral("View Release")));
        QCOMPARE(ui.openedUrls, QList<QUrl>{QUrl("https://tavorin.brontel.com/9")});
        // The same checker, and its answer, when the page opens again.
        QVERIFY(goBack(popup));
        QVERIFY(openSettings(popup));
        // The same checker object, so its earlier answer still shows.
        QCOMPARE(ui.models->settings()->updates(), checker);
        QVERIFY(findAccessible(popup.window, QAccessible::Button, QStringLiteral("View Release")));
    }

    void aFailedCheckSaysSoAndTheButtonComesBack() {
        LocalHttpServer server;
        // The server never answers, so only the 200 ms timeout ends the check, and the message
        // states it as 0.2 seconds.
        server.answer(QStringLiteral("/feed.json"), HttpAnswer::never());
        UiFixture ui;
        ui.updateFeed = localFeed(server.url(QStringLiteral("/feed.json")),
                                  QStringLiteral(TAVORIN_VERSION), std::chrono::milliseconds(200));
        ShownPopup popup(ui);
        QVERIFY(openSettings(popup));
        QVERIFY(pressButton(popup.window, checkForUpdates));
        QVERIFY(findAccessible(popup.window, QAccessible::StaticText,
                               QStringLiteral("Checking for updates…")));
        // No second check can start while one is running.
        QVERIFY(!ui.models->settings()->updates()->canCheck());
        QTRY_VERIFY(findAccessible(popup.window, QAccessible::StaticText,
                                   QStringLiteral("Could not check for updates: no answer within "
                                                  "0.2 seconds")));
        QVERIFY(ui.models->settings()->updates()->canCheck());
        QVERIFY(pressButton(popup.window, checkForUpdates));
        // QTRY because the second press's request reaches the server asynchronously; two requests
        // in all show the retry was sent.
        QTRY_COMPARE(server.requested().size(), 2);
    }
};

// QTEST_MAIN supplies main, which runs every private slot, with its _data rows, in order.
QTEST_MAIN(SettingsPageTest)
#include "SettingsPageTest.moc"
