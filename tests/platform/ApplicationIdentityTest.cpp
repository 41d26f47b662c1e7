// Which desktop entry a window's hints lead to, in the order desktop shells look.
#include "platform/xdg/ApplicationIdentity.h"

#include <QTest>

using namespace tavorin;

// Registers the hints struct so the data table can hold it in a column.
Q_DECLARE_METATYPE(tavorin::WindowIdentityHints)

namespace {

// Each entry lists id, display name, StartupWMClass and executable path, in that order. Three
// entries have no StartupWMClass and can be found only by id or executable.
std::vector<DesktopEntry> installed() {
    return {
        {QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"),
         QStringLiteral("Firefox-esr"), QStringLiteral("/usr/lib/firefox-esr/firefox-esr")},
        {QStringLiteral("debian-xterm"), QStringLiteral("XTerm"), QStringLiteral("XTerm"),
         QStringLiteral("/usr/bin/xterm")},
        {QStringLiteral("org.gnome.Calculator"), QStringLiteral("Calculator"), QString(),
         QStringLiteral("/usr/bin/gnome-calculator")},
        {QStringLiteral("org.kde.konsole"), QStringLiteral("Konsole"), QString(),
         QStringLiteral("/usr/bin/konsole")},
        {QStringLiteral("code"), QStringLiteral("Visual Studio Code"), QString(),
         QStringLiteral("/usr/share/code/code")},
    };
}

// An empty string leaves that hint unset rather than empty. The pid defaults to 4242, and
// std::nullopt stands for a window with no pid.
WindowIdentityHints hints(QString instance, QString wmClass, std::optional<qint32> pid = 4242) {
    WindowIdentityHints h;
    if (!instance.isEmpty())
        h.wmInstance = instance;
    if (!wmClass.isEmpty())
        h.wmClass = wmClass;
    h.pid = pid;
    return h;
}

} // namespace

class ApplicationIdentityTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identifies_data();
    void identifies();
    void seesEntriesInstalledLater();
};

void ApplicationIdentityTest::identifies_data() {
    QTest::addColumn<WindowIdentityHints>("window");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");

    // Instance and class alone would find debian-xterm, so getting Calculator proves the GTK
    // application id is checked first.
    WindowIdentityHints gtk = hints(QStringLiteral("xterm"), QStringLiteral("XTerm"));
    gtk.gtkApplicationId = QStringLiteral("org.gnome.Calculator");
    QTest::newRow("toolkit id beats the class") << gtk << QString() << "org.gnome.Calculator"
                                                << "Calculator";
    // An id that names no installed entry falls through to the class-based match.
    WindowIdentityHints unknownGtk = hints(QStringLiteral("xterm"), QStringLiteral("XTerm"));
    unknownGtk.gtkApplicationId = QStringLiteral("org.example.NotInstalled");
    QTest::newRow("toolkit id not installed") << unknownGtk << QString() << "debian-xterm"
                                              << "XTerm";
    WindowIdentityHints kde = hints(QStringLiteral("konsole"), QStringLiteral("konsole"));
    kde.kdeDesktopFile = QStringLiteral("org.kde.konsole.desktop");
    QTest::newRow("KDE desktop file") << kde << QString() << "org.kde.konsole"
                                      << "Konsole";
    // The class "Firefox-esr" equals the StartupWMClass of firefox-esr.
    QTest::newRow("StartupWMClass = class")
        << hints(QStringLiteral("Navigator"), QStringLiteral("Firefox-esr")) << QString()
        << "firefox-esr"
        << "Firefox ESR";
    // The class UXTerm matches nothing, so the instance XTerm is tried next against
    // StartupWMClass.
    QTest::newRow("StartupWMClass = instance")
        << hints(QStringLiteral("XTerm"), QStringLiteral("UXTerm")) << QString() << "debian-xterm"
        << "XTerm";
    // Class and entry id differ only in the case of the first letter and still match.
    QTest::newRow("id = class, any case")
        << hints(QStringLiteral("gnome-calculator"), QStringLiteral("Org.gnome.Calculator"))
        << QString() << "org.gnome.Calculator"
        << "Calculator";
    QTest::newRow("id = instance")
        << hints(QStringLiteral("code"), QStringLiteral("Code")) << QString() << "code"
        << "Visual Studio Code";
    // No hint matches, so the pid's executable, /usr/bin/gnome-calculator, is compared with each
    // entry's executable path.
    QTest::newRow("program of the process")
        << hints(QStringLiteral("calc"), QStringLiteral("Calc")) << "/usr/bin/gnome-calculator"
        << "org.gnome.Calculator"
        << "Calculator";
    // With no match, the id is "wmclass." plus the class and the name is the class itself.
    QTest::newRow("nothing installed matches")
        << hints(QStringLiteral("mystery"), QStringLiteral("Mystery")) << "/opt/mystery/bin"
        << "wmclass.Mystery"
        << "Mystery";
    // The lookup would return xterm's executable, yet the fallback is used, so no executable is
    // matched without a pid.
    QTest::newRow("no pid, no match")
        << hints(QStringLiteral("mystery"), QStringLiteral("Mystery"), std::nullopt)
        << "/usr/bin/xterm"
        << "wmclass.Mystery"
        << "Mystery";
    // Without WM_CLASS the id is "unknown." plus the pid and the name is empty, even though the
    // executable would match xterm.
    QTest::newRow("no WM_CLASS") << hints(QString(), QString(), 777) << "/usr/bin/xterm"
                                 << "unknown.777" << QString();
    // A missing pid is written as 0.
    QTest::newRow("no WM_CLASS, no pid")
        << hints(QString(), QString(), std::nullopt) << QString() << "unknown.0" << QString();
}

void ApplicationIdentityTest::identifies() {
    QFETCH(WindowIdentityHints, window);
    QFETCH(QString, executable);
    QFETCH(QString, id);
    QFETCH(QString, name);

    // The lambda answers the pid-to-executable lookup with the row's executable, whatever pid it
    // receives.
    FixedDesktopEntryIndex index(installed());
    ApplicationIdentifier identifier(index, [&](qint32) { return executable; });
    const ApplicationIdentity identity = identifier.identify(window);
    QCOMPARE(identity.id, id);
    QCOMPARE(identity.name, name);
}

namespace {

// An index whose contents change while an identifier holds it.
class GrowingIndex : public DesktopEntryIndex {
public:
    const std::vector<DesktopEntry>& entries() override { return entries_; }
    quint64 revision() const override { return revision_; }
    void add(DesktopEntry entry) {
        entries_.push_back(std::move(entry));
        // Each add raises the revision, which starts at 1, so the index reports a new revision
        // after every change.
        ++revision_;
    }

private:
    std::vector<DesktopEntry> entries_;
    quint64 revision_ = 1;
};

} // namespace

void ApplicationIdentityTest::seesEntriesInstalledLater() {
    GrowingIndex index;
    ApplicationIdentifier identifier(index, [](qint32) { return QString(); });
    const auto window = hints(QStringLiteral("newapp"), QStringLiteral("NewApp"));
    // Before the add, nothing matches and the wmclass fallback is returned.
    QCOMPARE(identifier.identify(window).id, QStringLiteral("wmclass.NewApp"));
    // The new entry's StartupWMClass "NewApp" equals the window's class.
    index.add({QStringLiteral("org.example.NewApp"), QStringLiteral("New App"),
               QStringLiteral("NewApp"), QString()});
    // The same identifier now finds the entry added after its first lookup.
    QCOMPARE(identifier.identify(window).id, QStringLiteral("org.example.NewApp"));
}

QTEST_GUILESS_MAIN(ApplicationIdentityTest)
#include "ApplicationIdentityTest.moc"
