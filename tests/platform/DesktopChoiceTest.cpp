// Which desktop a session's environment names: the forced one, Sway, KWin, i3, GNOME or X11, and a
// clear refusal where none can be worked with; and what `tavorin doctor` says where none opened.
#include "platform/OpenDesktop.h"

#include <QTest>

using namespace tavorin;

// Lets std::optional<DesktopKind> be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(std::optional<DesktopKind>)

class DesktopChoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the environment, the expected kind and a substring the choice's reason must
    // contain. The rows pin the order: TAVORIN_DESKTOP beats everything and is matched regardless
    // of case; SWAYSOCK and I3SOCK beat DISPLAY; KDE counts as KWin only with WAYLAND_DISPLAY;
    // GNOME is chosen on Wayland or X11 but not without a display.
    void choosesFromTheEnvironment_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<std::optional<DesktopKind>>("kind");
        QTest::addColumn<QString>("reason");
        using K = DesktopKind;
        // An empty kind means no usable desktop; the reason then says why, such as the unknown
        // forced name or the missing displays.
        const auto none = std::optional<DesktopKind>();
        QTest::newRow("X11") << QStringList{"DISPLAY=:0"} << std::optional(K::X11) << "X11";
        QTest::newRow("sway") << QStringList{"WAYLAND_DISPLAY=wayland-1", "SWAYSOCK=/run/s.sock",
                                             "DISPLAY=:0"}
                              << std::optional(K::Sway) << "SWAYSOCK";
        QTest::newRow("KDE on Wayland")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=KDE", "DISPLAY=:1"}
            << std::optional(K::KWin) << "KDE";
        QTest::newRow("KDE on X11 is X11") << QStringList{"XDG_CURRENT_DESKTOP=KDE", "DISPLAY=:1"}
                                           << std::optional(K::X11) << "X11";
        QTest::newRow("i3") << QStringList{"DISPLAY=:0", "I3SOCK=/run/i3/ipc"}
                            << std::optional(K::I3) << "I3SOCK";
        QTest::newRow("forced, any case") << QStringList{"DISPLAY=:0", "TAVORIN_DESKTOP=KWin"}
                                          << std::optional(K::KWin) << "TAVORIN_DESKTOP";
        QTest::newRow("forced to an unknown one")
            << QStringList{"DISPLAY=:0", "TAVORIN_DESKTOP=mutter"} << none << "mutter";
        QTest::newRow("GNOME on Wayland, with Xwayland's DISPLAY")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=GNOME", "DISPLAY=:0"}
            << std::optional(K::Gnome) << "GNOME Wayland";
        // XDG_CURRENT_DESKTOP can be a colon-separated list, and GNOME is found as one of the
        // entries of "ubuntu:GNOME".
        QTest::newRow("Ubuntu's GNOME on X11")
            << QStringList{"XDG_CURRENT_DESKTOP=ubuntu:GNOME", "DISPLAY=:0"}
            << std::optional(K::Gnome) << "GNOME X11";
        QTest::newRow("GNOME without a display is no desktop")
            << QStringList{"XDG_CURRENT_DESKTOP=GNOME"} << none << "neither DISPLAY";
        // Wayland with a desktop none of the rows above name is refused even though it has a
        // display.
        QTest::newRow("another Wayland compositor")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=Hyprland"} << none
            << "Wayland compositor";
        QTest::newRow("nothing") << QStringList{} << none << "neither DISPLAY";
    }
    void choosesFromTheEnvironment() {
        QFETCH(QStringList, variables);
        QFETCH(std::optional<DesktopKind>, kind);
        QFETCH(QString, reason);
        // Starts empty, so nothing from the real session can sway the choice.
        QProcessEnvironment environment;
        for (const QString& variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        const DesktopChoice choice = chooseDesktop(environment);
        QCOMPARE(choice.kind, kind);
        // Only a substring is checked, so the reason's wording may change around it.
        QVERIFY2(choice.reason.contains(reason), qPrintable(choice.reason));
    }

    // The report of a desktop that was chosen but did not open, or of none chosen at all. A Set-up
    // line appears only where setup is non-empty, and the Help line carries the notice where one
    // is given.
    void aDesktopThatDidNotOpenIsReportedAsItsUsersKnowIt_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("report");
        QTest::addColumn<QString>("actionLabel");
        const QString error = QStringLiteral("it does not answer");
        // No kind is chosen here, so no error is set and the "Windows reachable" line explains
        // instead that the compositor gives no access.
        QTest::newRow("a Wayland compositor without a way in")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=Hyprland"} << QString()
            << QString()
            << QStringList{"Desktop: Wayland", "State: Not available",
                           "Windows reachable: no (this Wayland compositor offers no way to read "
                           "and "
                           "move other applications' windows (Sway, KWin and GNOME do))",
                           "Hotkeys bindable: no (no desktop to bind them with)",
                           "Help: Tavorin cannot reach windows on this desktop."}
            << "Show What Tavorin Needs";
        // The notice becomes the Help line word for word, and this row expects no action label.
        QTest::newRow("GNOME, its extension added for the next login")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=GNOME"}
            << "added for the next login"
            << "Log out and in once."
            << QStringList{"Desktop: GNOME",
                           "State: Not available",
                           "Windows reachable: no (it does not answer)",
                           "Hotkeys bindable: no (no desktop to bind them with)",
                           "Set-up: added for the next login",
                           "Help: Log out and in once."}
            << QString();
        // A disabled extension gets its own Help line and an action to enable it, with no notice
        // given.
        QTest::newRow("GNOME, its extension disabled")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=GNOME"}
            << "disabled, and GNOME Shell did not enable it" << QString()
            << QStringList{"Desktop: GNOME",
                           "State: Not available",
                           "Windows reachable: no (it does not answer)",
                           "Hotkeys bindable: no (no desktop to bind them with)",
                           "Set-up: disabled, and GNOME Shell did not enable it",
                           "Help: GNOME Shell does not run Tavorin's extension now."}
            << "Enable the Tavorin extension";
        // KWin with no set-up text gets the same generic help and action as the unknown
        // compositor.
        QTest::newRow("KWin") << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=KDE"}
                              << QString() << QString()
                              << QStringList{"Desktop: KDE Plasma (KWin)", "State: Not available",
                                             "Windows reachable: no (it does not answer)",
                                             "Hotkeys bindable: no (no desktop to bind them with)",
                                             "Help: Tavorin cannot reach windows on this desktop."}
                              << "Show What Tavorin Needs";
    }
    void aDesktopThatDidNotOpenIsReportedAsItsUsersKnowIt() {
        QFETCH(QStringList, variables);
        QFETCH(QString, setup);
        QFETCH(QString, notice);
        QFETCH(QStringList, report);
        QFETCH(QString, actionLabel);
        QProcessEnvironment environment;
        for (const QString& variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        const DesktopChoice choice = chooseDesktop(environment);
        OpenedDesktop opened;
        // Only a chosen desktop gets an opening error; with no kind the report has to explain
        // itself from the choice alone.
        if (choice.kind)
            opened.error = QStringLiteral("it does not answer");
        opened.setup = setup;
        opened.setupNotice = notice;
        // Builds the access from the choice, the failed opening and the same environment;
        // accessReport turns it into the lines compared below.
        const DesktopAccess access = unopenedDesktopAccess(choice, opened, environment);
        QCOMPARE(accessReport(access), report);
        QCOMPARE(access.actionLabel, actionLabel);
    }
};

QTEST_GUILESS_MAIN(DesktopChoiceTest)
#include "DesktopChoiceTest.moc"
