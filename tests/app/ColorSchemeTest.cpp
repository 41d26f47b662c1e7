// Following the desktop's light or dark setting: a fake desktop portal on a private session bus
// answers the first reading and later reports changes; the application palette follows, and
// goes back to the style's own when the desktop has no preference. Other settings, signals from
// anyone but the portal, odd values and a missing portal change nothing.
#include "app/tray/ColorSchemeFollower.h"
#include "platform/dbus/ColorSchemeWatch.h"
#include "support/DBusSession.h"
#include "ui/AppPalette.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace tavorin;
using namespace tavorin::test;

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// Just enough of the portal's settings interface. Read answers a variant in a variant, as
// xdg-desktop-portal does.
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant value = QVariant::fromValue(1u);

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != appearance || key != colorScheme)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(0u))));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
Q_SIGNALS:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

struct Bus {
    DBusSession session;
    QDBusConnection client{QString()};
    QDBusConnection portal{QString()};
    FakePortalSettings settings;

    bool start(bool withPortal) {
        if (!session.start())
            return false;
        client = QDBusConnection::connectToBus(session.address(), QStringLiteral("client"));
        portal = QDBusConnection::connectToBus(session.address(), QStringLiteral("portal"));
        if (!withPortal)
            return client.isConnected();
        return portal.registerObject(portalPath, &settings, QDBusConnection::ExportAllContents) &&
               portal.registerService(portalService);
    }
    ~Bus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
};

bool applicationLooksDark() {
    return isDarkPalette(QGuiApplication::palette());
}

} // namespace

Q_DECLARE_METATYPE(tavorin::ColorScheme)

class ColorSchemeTest : public QObject {
    Q_OBJECT

    QPalette stylePalette_;

private Q_SLOTS:
    void initTestCase() {
        stylePalette_ = QGuiApplication::palette();
        QVERIFY2(!isDarkPalette(stylePalette_), "the tests assume a light style");
    }
    void cleanup() { applyColorScheme(ColorScheme::NoPreference); }

    void thePaletteFollowsThePortal() {
        Bus bus;
        QVERIFY(bus.start(true));
        bus.settings.value = QVariant::fromValue(1u); // dark
        ColorSchemeWatch watch(bus.client);
        followColorScheme(watch);
        QSignalSpy ready(&watch, &ColorSchemeWatch::ready);
        QVERIFY(ready.wait(10000));
        QCOMPARE(watch.scheme(), ColorScheme::Dark);
        QVERIFY(applicationLooksDark());
        QCOMPARE(QGuiApplication::palette().color(QPalette::Base),
                 darkPalette().color(QPalette::Base));

        QSignalSpy changed(&watch, &ColorSchemeWatch::schemeChanged);
        const auto report = [&](const QString& group, const QString& key, const QVariant& v) {
            Q_EMIT bus.settings.SettingChanged(group, key, QDBusVariant(v));
        };
        // Light on a light style: the style's own palette, not ours.
        report(appearance, colorScheme, QVariant::fromValue(2u));
        QVERIFY(changed.wait(10000));
        QCOMPARE(watch.scheme(), ColorScheme::Light);
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window),
                 stylePalette_.color(QPalette::Window));

        report(appearance, colorScheme, QVariant::fromValue(1u));
        QVERIFY(changed.wait(10000));
        QVERIFY(applicationLooksDark());

        // Other settings are not the scheme; an odd value reads as no preference.
        report(QStringLiteral("org.gnome.desktop.interface"), colorScheme, QVariant::fromValue(2u));
        report(appearance, QStringLiteral("accent-color"), QVariant::fromValue(2u));
        report(appearance, colorScheme, QVariant::fromValue(QStringLiteral("light")));
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.size(), 3);
        QCOMPARE(watch.scheme(), ColorScheme::NoPreference);
        QVERIFY(!applicationLooksDark());
    }

    void onlyThePortalIsHeard() {
        Bus bus;
        QVERIFY(bus.start(true));
        bus.settings.value = QVariant::fromValue(0u);
        ColorSchemeWatch watch(bus.client);
        followColorScheme(watch);
        QSignalSpy ready(&watch, &ColorSchemeWatch::ready);
        QVERIFY(ready.wait(10000));
        QCOMPARE(watch.scheme(), ColorScheme::NoPreference);

        // Another client on the bus sends the same signal from the same path.
        QDBusConnection impostor =
            QDBusConnection::connectToBus(bus.session.address(), QStringLiteral("impostor"));
        FakePortalSettings fake;
        QVERIFY(impostor.registerObject(portalPath, &fake, QDBusConnection::ExportAllContents));
        Q_EMIT fake.SettingChanged(appearance, colorScheme, QDBusVariant(QVariant::fromValue(1u)));
        // The real portal's next signal arrives after the impostor's.
        Q_EMIT bus.settings.SettingChanged(appearance, colorScheme,
                                           QDBusVariant(QVariant::fromValue(2u)));
        QSignalSpy changed(&watch, &ColorSchemeWatch::schemeChanged);
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(watch.scheme(), ColorScheme::Light);
        QVERIFY(!applicationLooksDark());
        impostor.unregisterObject(portalPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    void withoutPortalTheStyleStays() {
        Bus bus;
        QVERIFY(bus.start(false));
        ColorSchemeWatch watch(bus.client);
        followColorScheme(watch);
        QSignalSpy ready(&watch, &ColorSchemeWatch::ready);
        QVERIFY(ready.wait(10000));
        QCOMPARE(watch.scheme(), ColorScheme::NoPreference);
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window),
                 stylePalette_.color(QPalette::Window));
    }

    // Ours only where the style's palette is not already what the desktop asks for.
    void theOverrideIsOnlyWhereNeeded_data() {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<bool>("styleDark");
        QTest::addColumn<int>("expected"); // 0 none, 1 our dark, 2 our light
        QTest::newRow("dark asked, light style") << ColorScheme::Dark << false << 1;
        QTest::newRow("dark asked, dark style") << ColorScheme::Dark << true << 0;
        QTest::newRow("light asked, dark style") << ColorScheme::Light << true << 2;
        QTest::newRow("light asked, light style") << ColorScheme::Light << false << 0;
        QTest::newRow("no preference, dark style") << ColorScheme::NoPreference << true << 0;
    }
    void theOverrideIsOnlyWhereNeeded() {
        QFETCH(ColorScheme, scheme);
        QFETCH(bool, styleDark);
        QFETCH(int, expected);
        const std::optional<QPalette> ours =
            paletteOverride(scheme, styleDark ? darkPalette() : lightPalette());
        QCOMPARE(ours.has_value(), expected != 0);
        if (ours)
            QCOMPARE(isDarkPalette(*ours), expected == 1);
    }
};

QTEST_MAIN(ColorSchemeTest)
#include "ColorSchemeTest.moc"
