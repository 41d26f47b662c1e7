// Setting up Tavorin's GNOME Shell extension at start, on a real headless GNOME Shell: an
// extension the shell knows but does not run is enabled and works at once; one the shell has
// not seen (installed after login) is put on the enabled list for the next login and the user
// is told to log out and in. `tavorin doctor` says which held.
#include "GnomeShellFixture.h"
#include "TavorinRun.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tavorin::test;

Q_DECLARE_METATYPE(GnomeShellFixture::Extension)

class GnomeExtensionSetupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = GnomeShellFixture::missingPieces(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("GNOME extension set-up tests skipped: ") + missing));
    }

    void startSetsTheExtensionUp_data() {
        QTest::addColumn<GnomeShellFixture::Extension>("extension");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        using E = GnomeShellFixture::Extension;
        QTest::newRow("disabled: enabled now")
            << E::Disabled << 0
            << QStringList{
                   "State: Ready",
                   "Set-up: Tavorin's GNOME Shell extension was disabled; Tavorin enabled it"};
        QTest::newRow("not seen by the shell: added for the next login")
            << E::Absent << 1
            << QStringList{"State: Not available",
                           "Set-up: GNOME Shell has not loaded Tavorin's extension yet; Tavorin "
                           "added it to the enabled extensions for the next login",
                           "Help: Log out and in once to complete Tavorin's set-up: GNOME Shell "
                           "loads Tavorin's extension at login."};
    }
    void startSetsTheExtensionUp() {
        QFETCH(GnomeShellFixture::Extension, extension);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        GnomeShellFixture shell({extension});
        QVERIFY2(shell.start(), qPrintable(shell.errorText()));
        const QString key = QStringLiteral("enabled-extensions");
        QVERIFY(!shell.setting(QStringLiteral("org.gnome.shell"), key)
                     .contains(QStringLiteral("tavorin@brontel.com")));
        QTemporaryDir config;
        QProcessEnvironment environment = shell.sessionEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());

        const Run doctor = runTavorin({"doctor"}, environment);
        QVERIFY2(doctor.exitCode == exitCode, qPrintable(doctor.err + doctor.out));
        const QStringList printed = doctor.out.split(u'\n');
        for (const QString& line : lines)
            QVERIFY2(printed.contains(line), qPrintable(doctor.out));
        QVERIFY2(shell.setting(QStringLiteral("org.gnome.shell"), key)
                     .contains(QStringLiteral("tavorin@brontel.com")),
                 qPrintable(doctor.err));
    }
};

QTEST_GUILESS_MAIN(GnomeExtensionSetupTest)
#include "GnomeExtensionSetupTest.moc"
