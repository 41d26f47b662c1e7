/*
 * Runs a private kwin_wayland for one test. start() needs a valid temporary root and a running
 * private session bus; it copies the binary into the root, makes an owner-only "run" folder, then
 * calls startKWin(). startKWin() launches KWin with two virtual outputs on a fixed socket name and
 * polls KWin's Scripting object until it answers or KWin exits. Test windows are child processes
 * started with clientEnvironment(), which points the XDG folders into the root and sets the bus
 * and WAYLAND_DISPLAY to this KWin. stopKWin() and the destructor end the windows before KWin.
 */
#include "KWinFixture.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

namespace tavorin::test {

namespace {

// Passed to KWin as --socket and to clients as WAYLAND_DISPLAY, so clients connect to this KWin
// inside the private runtime folder.
constexpr char socketName[] = "tavorin-kwin";

// The Qt Wayland platform plugin that test windows need, since they run with
// QT_QPA_PLATFORM=wayland.
QString waylandPlatformPlugin() {
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) +
           QStringLiteral("/platforms/libqwayland-generic.so");
}

} // namespace

// A UUID in the name keeps this fixture's named bus connection apart from any other in the same
// process.
KWinFixture::KWinFixture()
    : connectionName_(QStringLiteral("kwin-fixture-") + QUuid::createUuid().toString()) {}

// Windows end first, then KWin, then the named connection is dropped so a later fixture does not
// find it.
KWinFixture::~KWinFixture() {
    windows_.clear();
    kwin_.stop();
    QDBusConnection::disconnectFromBus(connectionName_);
}

// Reports only the first missing piece; an empty string means the fixture can run.
QString KWinFixture::missingPieces() {
    if (QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")).isEmpty())
        return QStringLiteral("kwin_wayland is not installed (package kwin-wayland)");
    if (!QFile::exists(waylandPlatformPlugin()))
        return QStringLiteral("Qt's Wayland platform plugin is not installed (package "
                              "qt6-wayland), so there are no test windows");
    return {};
}

bool KWinFixture::start() {
    // Both the temporary root and the private bus must exist before KWin can be given its folders
    // and bus address.
    if (!root_.isValid() || !bus_.start()) {
        error_ = QStringLiteral("no private folder or session bus");
        return false;
    }
    // The installed binary carries a file capability a container refuses to execute; a copy
    // has none. It keeps its name, which KWin checks.
    binary_ = root_.filePath(QStringLiteral("kwin_wayland"));
    if (!QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), binary_) ||
        !QFile::setPermissions(binary_, QFile::ReadOwner | QFile::ExeOwner)) {
        error_ = QStringLiteral("cannot copy kwin_wayland");
        return false;
    }
    // Becomes XDG_RUNTIME_DIR, which holds KWin's socket. Its mode is set to owner-only read,
    // write and execute.
    QDir(root_.path()).mkdir(QStringLiteral("run"));
    QFile::setPermissions(root_.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return startKWin();
}

void KWinFixture::stopKWin() {
    windows_.clear();
    kwin_.stop();
}

bool KWinFixture::startKWin() {
    // Starts from the client environment so KWin shares the runtime folder, config folder and bus.
    // It then drops the variables that would point KWin at a display, because KWin creates its own
    // socket.
    QProcessEnvironment environment = clientEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    // The OpenGL compositor on llvmpipe leaves clients without frame callbacks, so resized
    // windows never draw at their new size; the QPainter compositor has no such trouble.
    environment.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
    // Two virtual outputs of 1280x800 each; the session tests expect them side by side at x 0 and
    // x 1280.
    const QStringList arguments{QStringLiteral("--virtual"),
                                QStringLiteral("--output-count"),
                                QStringLiteral("2"),
                                QStringLiteral("--width"),
                                QString::number(outputWidth),
                                QStringLiteral("--height"),
                                QString::number(outputHeight),
                                QStringLiteral("--socket"),
                                QString::fromLatin1(socketName)};
    if (!kwin_.start(binary_, arguments, environment)) {
        error_ = QStringLiteral("kwin_wayland did not start");
        return false;
    }
    QDBusConnection connection = bus();
    // Polls for up to 20 s. It stops early when KWin has exited; the check below then reports the
    // failure.
    const bool onBus = QTest::qWaitFor(
        [&] {
            if (!kwin_.isRunning())
                return true;
            // KWin takes its bus name before its scripting object is there.
            QDBusMessage probe = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"));
            // The plugin name is arbitrary: only whether any reply comes back matters, not the
            // loaded flag.
            probe.setArguments({QStringLiteral("tavorin-probe")});
            return connection.call(probe).type() == QDBusMessage::ReplyMessage;
        },
        20000);
    // The error carries the last 2000 bytes of KWin's stderr.
    if (!onBus || !kwin_.isRunning()) {
        error_ = QStringLiteral("KWin did not come up: ") +
                 QString::fromLocal8Bit(kwin_.process().readAllStandardError().right(2000));
        return false;
    }
    return true;
}

// The same connection name is used each time, so every call shares one connection to the private
// bus.
QDBusConnection KWinFixture::bus() const {
    return QDBusConnection::connectToBus(bus_.address(), connectionName_);
}

QProcessEnvironment KWinFixture::clientEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(socketName));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    return environment;
}

// The window process is owned by windows_ and lives until stopKWin() or the destructor. The
// returned reference stays valid as the vector grows, because each process sits behind its own
// unique_ptr. It is returned even when start failed; only a warning is logged.
ChildProcess& KWinFixture::openWindow(const QString& appId, QSize size, const QString& title) {
    windows_.push_back(std::make_unique<ChildProcess>());
    if (!windows_.back()->start(
            QStringLiteral(TAVORIN_WAYLAND_TEST_WINDOW),
            {appId, QString::number(size.width()), QString::number(size.height()), title},
            clientEnvironment()))
        qWarning("the Wayland test window did not start");
    return *windows_.back();
}

} // namespace tavorin::test
