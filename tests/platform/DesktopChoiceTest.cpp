// Which desktop a session's environment names: the forced one, Sway, KWin, i3, GNOME or X11, and a
// clear refusal where none can be worked with.
#include "platform/OpenDesktop.h"

#include <QTest>

using namespace tavorin;

Q_DECLARE_METATYPE(std::optional<DesktopKind>)

class DesktopChoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choosesFromTheEnvironment_data() {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<std::optional<DesktopKind>>("kind");
        QTest::addColumn<QString>("reason");
        using K = DesktopKind;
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
        QTest::newRow("Ubuntu's GNOME on X11")
            << QStringList{"XDG_CURRENT_DESKTOP=ubuntu:GNOME", "DISPLAY=:0"}
            << std::optional(K::Gnome) << "GNOME X11";
        QTest::newRow("GNOME without a display is no desktop")
            << QStringList{"XDG_CURRENT_DESKTOP=GNOME"} << none << "neither DISPLAY";
        QTest::newRow("another Wayland compositor")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_CURRENT_DESKTOP=Hyprland"} << none
            << "Wayland compositor";
        QTest::newRow("nothing") << QStringList{} << none << "neither DISPLAY";
    }
    void choosesFromTheEnvironment() {
        QFETCH(QStringList, variables);
        QFETCH(std::optional<DesktopKind>, kind);
        QFETCH(QString, reason);
        QProcessEnvironment environment;
        for (const QString& variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        const DesktopChoice choice = chooseDesktop(environment);
        QCOMPARE(choice.kind, kind);
        QVERIFY2(choice.reason.contains(reason), qPrintable(choice.reason));
    }
};

QTEST_GUILESS_MAIN(DesktopChoiceTest)
#include "DesktopChoiceTest.moc"
