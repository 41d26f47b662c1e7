/*
 * Runs a private headless GNOME Shell for one test and lets the test open windows in it. start()
 * must come first. It starts the two private buses and makes the home, run, config, data and cache
 * folders under root_. It points services the bus activates at those folders, writes the shell's
 * settings through gsettings, launches the shell and polls the session bus until it is ready, then
 * reads the Xwayland display from the shell's log. sessionEnvironment() is the base environment
 * for every child: gsettings, the shell itself and each GTK window from openWindow(). The
 * destructor ends the windows first, then the shell, then the named bus connection.
 */
#include "GnomeShellFixture.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <QVariantMap>

namespace tavorin::test {

namespace {

// The folder name under share/gnome-shell/extensions, and the entry written to the
// enabled-extensions list.
const QString extensionUuid = QStringLiteral("tavorin@brontel.com");
// One fixed interpreter both checks for the GTK 4 bindings and runs the test windows, so both
// checks and windows see the same Python.
const QString python = QStringLiteral("/usr/bin/python3");
// A disabled extension of the user's own that tells when the shell has read its extensions.
const QString probeUuid = QStringLiteral("probe@tests.tavorin");

// Read from the environment on each call; the extension folder, the data directory and the built
// binary all sit under it.
QString buildTree() {
    return qEnvironmentVariable("TAVORIN_BINARY_DIR");
}

// Wraps text in single quotes for /bin/sh and rewrites each embedded quote as '\'' so it closes
// and reopens the quote. For example, it's becomes 'it'\''s', and it reaches the child as one
// word.
QString shellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

// Default options: extension enabled, static workspaces.
GnomeShellFixture::GnomeShellFixture() : GnomeShellFixture(Options{}) {}

// A UUID makes the connection name unique, so two fixtures in one process never share, or
// disconnect, each other's named QDBusConnection.
GnomeShellFixture::GnomeShellFixture(Options options)
    : options_(options),
      connectionName_(QStringLiteral("gnome-fixture-") + QUuid::createUuid().toString()) {}

GnomeShellFixture::~GnomeShellFixture() {
    // The windows are clients of the shell, so they are ended while the compositor still runs.
    windows_.clear();
    shell_.stop();
    // Drops the named connection that bus() registered; the buses and the temporary folder go
    // afterwards, as members are destroyed.
    QDBusConnection::disconnectFromBus(connectionName_);
}

// Checks run in order and the first missing piece is returned; an empty string means everything
// was found.
QString GnomeShellFixture::missingPieces() {
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-shell")).isEmpty())
        return QStringLiteral("gnome-shell is not installed (package gnome-shell)");
    if (QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty())
        return QStringLiteral("Xwayland is not installed (package xwayland)");
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"),
                         QStringLiteral("import gi; gi.require_version('Gtk', '4.0')")});
    // A probe that runs past 20 seconds counts as missing bindings, just like a failed import.
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return QStringLiteral("GTK 4 for Python is not installed (packages python3-gi, "
                              "gir1.2-gtk-4.0), so there are no test windows");
    // This is the folder that XDG_DATA_DIRS later puts in front of the system data folders.
    if (!QFile::exists(buildTree() + QStringLiteral("/share/gnome-shell/extensions/") +
                       extensionUuid + QStringLiteral("/extension.js")))
        return QStringLiteral("Tavorin's GNOME Shell extension is not in the build tree");
    return {};
}

// Every XDG folder lies under the temporary root, so settings and caches never reach the real
// user's. The removed variables are inherited from the test's environment and name another
// platform plugin, desktop or compositor socket.
QProcessEnvironment GnomeShellFixture::sessionEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
    // The build tree comes first, so the shell finds the built extension before any system copy.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                       buildTree() + QStringLiteral("/share:/usr/local/share:/usr/share"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus_.address());
    // The fixed socket name the shell's Wayland server is expected to take in the private runtime
    // folder.
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("TAVORIN_DESKTOP"));
    environment.remove(QStringLiteral("SWAYSOCK"));
    environment.remove(QStringLiteral("I3SOCK"));
    // x11Display_ is set only at the end of start(). Before that, clients get no DISPLAY at all
    // rather than the test's own.
    if (!x11Display_.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), x11Display_);
        environment.insert(QStringLiteral("XAUTHORITY"), xauthority_);
    } else {
        environment.remove(QStringLiteral("DISPLAY"));
    }
    return environment;
}

// Output is discarded, while errors are appended to one gsettings.log across all calls. The result
// is true only if the call ends within 30 seconds with exit code 0.
bool GnomeShellFixture::gsettings(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = sessionEnvironment();
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(path(QStringLiteral("gsettings.log")), QIODevice::Append);
    process.start(QStringLiteral("gsettings"), QStringList{QStringLiteral("set")} + arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

bool GnomeShellFixture::start() {
    if (!root_.isValid() || !bus_.start() || !systemBus_.start()) {
        error_ = QStringLiteral("no private folder or buses");
        return false;
    }
    for (const char* folder : {"home", "run", "config", "data", "cache"})
        QDir(root_.path()).mkdir(QString::fromLatin1(folder));
    // Owner-only (0700), as the XDG base directory rules require for a runtime folder.
    QFile::setPermissions(path(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Services the bus starts (dconf, which gsettings and the shell write through) keep their
    // settings in the private folders too.
    QMap<QString, QString> activation;
    // Six folder variables are copied from the session environment into the bus's activation
    // environment.
    const QProcessEnvironment session = sessionEnvironment();
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_DATA_DIRS"})
        activation.insert(QString::fromLatin1(name), session.value(QString::fromLatin1(name)));
    QDBusMessage update = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    // The registration lets the QMap marshal as a D-Bus a{ss} dictionary in the call below.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    update.setArguments({QVariant::fromValue(activation)});
    // This must succeed before the first gsettings call, or dconf, which the bus starts, would
    // keep its settings outside the private folders.
    if (bus().call(update).type() != QDBusMessage::ReplyMessage) {
        error_ = QStringLiteral("the private bus did not take the activation environment");
        return false;
    }
    // GVariant text: either a one-entry string list or a typed empty array, since a bare []
    // carries no type for gsettings.
    const QString enabled = options_.extension == Extension::Enabled
                                ? QStringLiteral("['%1']").arg(extensionUuid)
                                : QStringLiteral("@as []");
    // The four settings are written in order, and || stops at the first failure; the session
    // always gets 4 workspaces.
    if (!gsettings(
            {QStringLiteral("org.gnome.shell"), QStringLiteral("enabled-extensions"), enabled}) ||
        !gsettings({QStringLiteral("org.gnome.shell"), QStringLiteral("disable-user-extensions"),
                    QStringLiteral("false")}) ||
        !gsettings(
            {QStringLiteral("org.gnome.mutter"), QStringLiteral("dynamic-workspaces"),
             options_.dynamicWorkspaces ? QStringLiteral("true") : QStringLiteral("false")}) ||
        !gsettings({QStringLiteral("org.gnome.desktop.wm.preferences"),
                    QStringLiteral("num-workspaces"), QStringLiteral("4")})) {
        error_ = QStringLiteral("gsettings could not prepare the session");
        return false;
    }
    QProcessEnvironment environment = sessionEnvironment();
    // The shell is the Wayland server here, so it starts without the client's display variable.
    // LIBGL_ALWAYS_SOFTWARE makes Mesa render in software.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    // For Absent, only the shell loses the build tree from XDG_DATA_DIRS, and the probe goes into
    // the private user data folder instead.
    if (options_.extension == Extension::Absent) {
        environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                           QStringLiteral("/usr/local/share:/usr/share"));
        if (!writeProbeExtension()) {
            error_ = QStringLiteral("the probe extension could not be written");
            return false;
        }
    }
    // The test itself and the built tavorin are Tavorin's processes to this shell.
    environment.insert(
        QStringLiteral("TAVORIN_SHELL_TRUSTED_EXECUTABLES"),
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath() + u':' +
            QFileInfo(buildTree() + QStringLiteral("/src/app/tavorin")).canonicalFilePath());
    // The shell gets its own output file: one that inherited the test's pipe hung it.
    const QString command =
        QStringLiteral("exec gnome-shell --headless --wayland --virtual-monitor %1x%2 "
                       "--virtual-monitor %3x%4 >%5 2>&1")
            .arg(primaryWidth)
            .arg(primaryHeight)
            .arg(secondWidth)
            .arg(secondHeight)
            .arg(shellQuoted(path(QStringLiteral("shell.log"))));
    // Through exec, the shell replaces /bin/sh, so shell_ tracks gnome-shell itself.
    if (!shell_.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}, environment)) {
        error_ = QStringLiteral("gnome-shell did not start");
        return false;
    }
    QDBusConnection connection = bus();
    const bool up = QTest::qWaitFor(
        [&] {
            if (!shell_.isRunning())
                return true;
            // Enabled: ready once the extension's own bus name replies to Hello.
            if (options_.extension == Extension::Enabled)
                return connection
                           .call(QDBusMessage::createMethodCall(
                               QStringLiteral("org.tavorin.Shell"),
                               QStringLiteral("/org/tavorin/Shell"),
                               QStringLiteral("org.tavorin.Shell1"), QStringLiteral("Hello")))
                           .type() == QDBusMessage::ReplyMessage;
            // Asked of the shell itself: the org.gnome.Shell.Extensions name is a relay the bus
            // starts on demand, and one started before the shell could hang these calls.
            // Up once the shell has read the extensions from disk, a late step of its start:
            // the disabled one, or the probe where Tavorin's is out of its sight. The shell
            // answers earlier, but may then be busy starting for many seconds.
            QDBusMessage info = QDBusMessage::createMethodCall(
                QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("GetExtensionInfo"));
            // Absent asks about the probe; Disabled asks about the real extension, which sits
            // installed but not enabled.
            info.setArguments(
                {options_.extension == Extension::Absent ? probeUuid : extensionUuid});
            const QDBusMessage reply = connection.call(info);
            // An empty info map means the shell has not yet read that extension from disk.
            return reply.type() == QDBusMessage::ReplyMessage &&
                   !qdbus_cast<QVariantMap>(reply.arguments().value(0)).isEmpty();
        },
        90000);
    // Covers both a timeout and a shell that exited during the wait.
    if (!up || !shell_.isRunning()) {
        // The extension's own lines say most; the log's end says why the shell ended.
        QStringList lines;
        // Keeps lines naming the program, JavaScript messages, and "xtension", which matches both
        // Extension and extension.
        for (const QString& line : shellLog().split(u'\n'))
            if (line.contains(QLatin1String("Tavorin")) || line.contains(QLatin1String("JS ")) ||
                line.contains(QLatin1String("xtension")))
                lines << line;
        // The error text holds the filtered lines, then the last 1500 characters of the log.
        error_ = QStringLiteral("GNOME Shell or Tavorin's extension did not come up: ") +
                 lines.join(u'\n') + QStringLiteral("\n...\n") + shellLog().right(1500);
        return false;
    }
    // Captures the display with its colon, for example ":1", as DISPLAY expects it.
    const QRegularExpression displayLine(QStringLiteral("Using public X11 display (:\\d+)"));
    // The log may name the display only after the readiness poll succeeds, so the fixture waits up
    // to 30 more seconds.
    if (!QTest::qWaitFor([&] { return displayLine.match(shellLog()).hasMatch(); }, 30000)) {
        error_ = QStringLiteral("the shell named no Xwayland display");
        return false;
    }
    x11Display_ = displayLine.match(shellLog()).captured(1);
    // Mutter's Xwayland cookie in the private runtime folder. When none is found, xauthority_
    // stays empty and clients get an empty XAUTHORITY.
    const QStringList cookies =
        QDir(path(QStringLiteral("run")))
            .entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Files | QDir::Hidden);
    if (!cookies.isEmpty())
        xauthority_ = path(QStringLiteral("run/") + cookies.first());
    return true;
}

// Writes only metadata.json, with no extension.js. Since its UUID is never on the enabled list,
// the shell can only list it as disabled.
bool GnomeShellFixture::writeProbeExtension() {
    const QString folder = path(QStringLiteral("data/gnome-shell/extensions/")) + probeUuid;
    QFile metadata(folder + QStringLiteral("/metadata.json"));
    const QJsonObject fields{
        {QStringLiteral("uuid"), probeUuid},
        {QStringLiteral("name"), QStringLiteral("Probe")},
        {QStringLiteral("description"), QStringLiteral("Never enabled")},
        {QStringLiteral("shell-version"),
         QJsonArray{QStringLiteral("43"), QStringLiteral("44"), QStringLiteral("45"),
                    QStringLiteral("46"), QStringLiteral("47"), QStringLiteral("48")}},
    };
    // Returns false if the folder cannot be made, the file cannot be opened, or nothing is
    // written.
    return QDir().mkpath(folder) && metadata.open(QIODevice::WriteOnly) &&
           metadata.write(QJsonDocument(fields).toJson()) > 0;
}

// Reads the whole log again on each call; start() polls this. An empty string means the log does
// not exist yet.
QString GnomeShellFixture::shellLog() const {
    QFile log(path(QStringLiteral("shell.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Returns the value as gsettings prints it in GVariant text, trimmed, or an empty string if
// nothing was printed.
QString GnomeShellFixture::setting(const QString& schema, const QString& key) const {
    QProcess process;
    process.setProcessEnvironment(sessionEnvironment());
    process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// After the first call, Qt returns the connection already registered under this name instead of
// opening another.
QDBusConnection GnomeShellFixture::bus() const {
    return QDBusConnection::connectToBus(bus_.address(), connectionName_);
}

// Does not wait for the window to appear; a failed start only logs a warning.
void GnomeShellFixture::openWindow(const QString& appId, QSize size, const QString& title,
                                   Backend backend) {
    QProcessEnvironment environment = sessionEnvironment();
    environment.insert(QStringLiteral("GDK_BACKEND"),
                       backend == Backend::X11 ? QStringLiteral("x11") : QStringLiteral("wayland"));
    if (backend == Backend::Wayland) {
        environment.remove(QStringLiteral("DISPLAY"));
        // Drawn with cairo: GTK 4.18's GL renderer on a software GL takes seconds to draw a
        // first frame on a loaded machine, and Mutter 48 shows such a window later still.
        environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
    }
    // Each window its own output file: an inherited pipe hangs the child.
    const QString command =
        QStringLiteral("exec %1 %2 %3 %4 %5 %6 >%7 2>&1")
            .arg(python, shellQuoted(QStringLiteral(TAVORIN_GTK_TEST_WINDOW)), shellQuoted(appId))
            .arg(size.width())
            .arg(size.height())
            .arg(shellQuoted(title),
                 shellQuoted(path(QStringLiteral("window-%1.log").arg(windowCount_++))));
    // The process is stored before it starts, so the destructor ends it with the other windows.
    windows_.push_back(std::make_unique<ChildProcess>());
    if (!windows_.back()->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command},
                                environment))
        qWarning("the GTK test window did not start");
}

} // namespace tavorin::test
