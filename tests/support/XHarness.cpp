/*
 * Runs an Xvfb server for tests, optionally a window manager on it, and an xcb connection used to
 * read window-manager properties from the root and client windows. start creates the folders under
 * the temporary home, then the server, then the window manager. environment() gives child
 * processes the same display and XDG folders. Readiness is checked by polling with waitUntil,
 * which keeps the Qt event loop running between checks. Restarting reuses the display number
 * chosen at the first start.
 */
#include "XHarness.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace tavorin::test {

// The condition is tested before the deadline, so a timeout of 0 still checks once, and a
// condition that turns true at the last moment counts.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        // qWait processes events while it waits, so child output and queued signals keep moving
        // during the poll.
        QTest::qWait(5);
    }
}

XHarness::XHarness() : XHarness(Options{}) {}

XHarness::XHarness(Options options) : options_(std::move(options)) {}

// The connection is closed first, and members are reset in this order so the window manager ends
// before the server it depends on.
XHarness::~XHarness() {
    if (connection_)
        xcb_disconnect(connection_);
    windowManager_.reset();
    server_.reset();
}

QProcessEnvironment XHarness::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       home_.filePath(QStringLiteral("data-home")));
    // Only the harness's data folder is listed, so desktop entries are found there and nowhere
    // else on the host.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), dataDirectory());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Dropping the Wayland display and the session bus keeps children off the host's;
    // QT_QPA_PLATFORM above forces them onto the Xvfb display.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

QString XHarness::dataDirectory() const {
    return home_.filePath(QStringLiteral("data"));
}

bool XHarness::start() {
    if (!home_.isValid()) {
        error_ = QStringLiteral("no temporary directory");
        return false;
    }
    // Making "data/applications" also creates "data", the folder dataDirectory() returns.
    for (const char* folder : {"config", "data-home", "data/applications"})
        QDir().mkpath(home_.filePath(QString::fromLatin1(folder)));

    // An empty display lets Xvfb pick a free number and report it.
    if (!startServer(QString()))
        return false;
    if (!options_.windowManager.isEmpty())
        return startWindowManager(options_.windowManager);
    return true;
}

bool XHarness::startServer(const QString& display) {
    // Xvfb writes its display number to the pipe once it accepts connections.
    int fds[2];
    // O_CLOEXEC keeps both ends out of every child; start clears the flag on the write end in the
    // Xvfb child only.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = QStringLiteral("pipe failed");
        return false;
    }
    server_ = std::make_unique<ChildProcess>();
    const QString size = QStringLiteral("%1x%2x24")
                             .arg(options_.screenSize.width())
                             .arg(options_.screenSize.height());
    QStringList arguments;
    if (!display.isEmpty())
        arguments << display;
    const bool started = server_->start(
        QStringLiteral("Xvfb"),
        arguments + QStringList{QStringLiteral("-displayfd"), QString::number(fds[1]),
                                QStringLiteral("-noreset"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"),
                                QStringLiteral("0"), size},
        QProcessEnvironment::systemEnvironment(), fds[1]);
    // The parent's copy of the write end is closed, so if Xvfb exits without writing, read returns
    // 0 and the loop ends instead of waiting out the deadline.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        error_ = QStringLiteral("Xvfb did not start");
        return false;
    }
    QByteArray number;
    QDeadlineTimer deadline(20000);
    // Collects bytes until the newline arrives; a reply of "1\n" gives the display ":1".
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        pollfd pfd{fds[0], POLLIN, 0};
        // Stops on a timeout (0) or an error (-1).
        if (poll(&pfd, 1, static_cast<int>(deadline.remainingTime())) <= 0)
            break;
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        error_ = QStringLiteral("Xvfb did not report a display: %1")
                     .arg(QString::fromLocal8Bit(server_->process().readAllStandardError()));
        return false;
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    connection_ = xcb_connect(display_.toLatin1().constData(), nullptr);
    // xcb_connect always returns a connection object, so failure is detected with has_error. The
    // failed object stays in connection_, and the destructor disconnects it.
    if (xcb_connection_has_error(connection_)) {
        error_ = QStringLiteral("cannot connect to %1").arg(display_);
        return false;
    }
    return true;
}

bool XHarness::restartServer() {
    stopServer();
    return startServerAgain();
}

// The window manager is a client of the server, so it is ended before the server goes away.
void XHarness::stopServer() {
    windowManager_.reset();
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
    server_->stop(); // SIGTERM first: the server removes its lock and socket
}

bool XHarness::startServerAgain() {
    // display_ still holds the old number, so the server returns on the same display and
    // environment() stays valid.
    if (!startServer(display_))
        return false;
    if (!options_.windowManager.isEmpty())
        return startWindowManager(options_.windowManager);
    return true;
}

xcb_window_t XHarness::root() const {
    // The root window of the first screen.
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

xcb_atom_t XHarness::internAtom(const char* name) const {
    // only_if_exists is 0, so the atom is created if it is missing. A failed reply gives
    // XCB_ATOM_NONE.
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

std::vector<uint32_t> XHarness::cardinalsProperty(xcb_window_t window, const char* name,
                                                  xcb_atom_t type) const {
    std::vector<uint32_t> values;
    // The length is counted in 32-bit units, so up to 65536 values are read.
    auto* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, internAtom(name), type, 0, 65536),
        nullptr);
    // Only 32-bit properties are read. The value length is in bytes, hence the division by 4. A
    // missing or other-format property gives an empty vector.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return values;
}

std::optional<uint32_t> XHarness::cardinalProperty(xcb_window_t window, const char* name) const {
    std::vector<uint32_t> values = cardinalsProperty(window, name);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

std::vector<xcb_window_t> XHarness::clientList() const {
    return cardinalsProperty(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
}

// The window counts as existing when its attributes request gets a reply; the error, if any, is
// freed and ignored.
bool XHarness::windowExists(xcb_window_t window) const {
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), &error);
    const bool exists = reply != nullptr;
    free(reply);
    free(error);
    return exists;
}

// Both windows must hold the same check window, as the standard requires, so a stale property left
// on root by a manager that has died does not count.
bool XHarness::windowManagerRunning() const {
    std::vector<uint32_t> check =
        cardinalsProperty(root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    if (check.empty())
        return false;
    std::vector<uint32_t> self =
        cardinalsProperty(check.front(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW);
    return !self.empty() && self.front() == check.front();
}

bool XHarness::startWindowManager(const QStringList& command) {
    windowManager_ = std::make_unique<ChildProcess>();
    // The window manager needs the system's data folders for its themes.
    QProcessEnvironment wmEnvironment = environment();
    // The test process's own XDG_DATA_DIRS comes first, then the standard system folders. An empty
    // value gives just "/usr/local/share:/usr/share".
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (!dataDirs.isEmpty())
        dataDirs += QLatin1Char(':');
    wmEnvironment.insert(QStringLiteral("XDG_DATA_DIRS"),
                         dataDirs + QStringLiteral("/usr/local/share:/usr/share"));
    if (command.isEmpty() ||
        !windowManager_->start(command.front(), command.mid(1), wmEnvironment)) {
        error_ = QStringLiteral("window manager did not start");
        return false;
    }
    // Two stages: the manager must first announce itself, then actually manage a window.
    if (!waitUntil([this] { return windowManagerRunning(); }, 15000) || !windowManagerManages()) {
        error_ = QStringLiteral("window manager did not come up: %1")
                     .arg(QString::fromLocal8Bit(windowManager_->process().readAllStandardError()));
        return false;
    }
    return true;
}

// Openbox announces itself (_NET_SUPPORTING_WM_CHECK) before it has finished starting, and
// drops map requests that arrive in between. The manager is ready once it manages a window:
// map a probe until it shows up in the client list.
bool XHarness::windowManagerManages() {
    // The probe is created once, with no attributes, and remapped each round.
    const xcb_window_t probe = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    bool managed = false;
    QDeadlineTimer deadline(15000);
    // Each round unmaps and maps the probe again, then waits 500 ms for it to appear. A map
    // request the manager dropped is simply sent again, until 15 s have passed.
    while (!managed && !deadline.hasExpired()) {
        xcb_unmap_window(connection_, probe);
        xcb_map_window(connection_, probe);
        xcb_flush(connection_);
        managed = waitUntil(
            [&] {
                const std::vector<xcb_window_t> clients = clientList();
                return std::find(clients.begin(), clients.end(), probe) != clients.end();
            },
            500);
    }
    xcb_destroy_window(connection_, probe);
    xcb_flush(connection_);
    // Waiting for the probe to leave the client list keeps it out of the lists the tests read
    // later.
    return managed && waitForGone(probe);
}

QString XHarness::windowManagerOutput() const {
    if (!windowManager_)
        return QStringLiteral("(no window manager)");
    // The state is printed as QProcess's enum number, followed by whatever is waiting on standard
    // error.
    return QStringLiteral("state %1: ").arg(int(windowManager_->process().state())) +
           QString::fromLocal8Bit(windowManager_->process().readAllStandardError());
}

void XHarness::stopWindowManager() {
    windowManager_.reset();
}

void XHarness::killWindowManager() {
    if (!windowManager_)
        return;
    ::kill(pid_t(windowManager_->pid()), SIGKILL);
    windowManager_->process().waitForFinished(5000);
    windowManager_.reset();
}

void XHarness::killServer() {
    // No grace period. server_ is kept, so stopServer and restartServer can still use it.
    if (server_)
        server_->stop(0);
}

bool XHarness::runXrandr(const QStringList& arguments) {
    QProcess xrandr;
    xrandr.setProcessEnvironment(environment());
    xrandr.start(QStringLiteral("xrandr"), arguments);
    // True only when xrandr exits normally with code 0 within 10 s.
    return xrandr.waitForFinished(10000) && xrandr.exitStatus() == QProcess::NormalExit &&
           xrandr.exitCode() == 0;
}

bool XHarness::setMonitor(const QString& name, const QRect& geometry, const QString& output) {
    // Physical size: about 96 dpi, which nothing here depends on.
    const QString spec = QStringLiteral("%1/%2x%3/%4+%5+%6")
                             .arg(geometry.width())
                             .arg(geometry.width() * 254 / 960)
                             .arg(geometry.height())
                             .arg(geometry.height() * 254 / 960)
                             .arg(geometry.x())
                             .arg(geometry.y());
    return runXrandr({QStringLiteral("--setmonitor"), name, spec, output});
}

bool XHarness::waitForManaged(xcb_window_t window, bool expectFrameExtents, int timeoutMs) {
    // With expectFrameExtents, the window must also carry four _NET_FRAME_EXTENTS values, which
    // shows the manager has framed it.
    return waitUntil(
        [&] {
            const std::vector<xcb_window_t> clients = clientList();
            if (std::find(clients.begin(), clients.end(), window) == clients.end())
                return false;
            return !expectFrameExtents ||
                   cardinalsProperty(window, "_NET_FRAME_EXTENTS").size() == 4;
        },
        timeoutMs);
}

bool XHarness::waitForGone(xcb_window_t window, int timeoutMs) {
    // "Gone" means absent from _NET_CLIENT_LIST; the window itself may still exist.
    return waitUntil(
        [&] {
            const std::vector<xcb_window_t> clients = clientList();
            return std::find(clients.begin(), clients.end(), window) == clients.end();
        },
        timeoutMs);
}

std::optional<QRect> XHarness::rootFrame(xcb_window_t window) const {
    auto* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    auto* position = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root(), 0, 0), nullptr);
    std::optional<QRect> frame;
    if (geometry && position) {
        std::vector<uint32_t> extents = cardinalsProperty(window, "_NET_FRAME_EXTENTS");
        // Extents are left, right, top, bottom; a missing property is padded to four zeros. A
        // client at (110,130), 400x300, with extents 5,5,25,5 gives a frame of (105,105,410,330).
        extents.resize(4, 0);
        frame = QRect(position->dst_x - int(extents[0]), position->dst_y - int(extents[2]),
                      geometry->width + int(extents[0] + extents[1]),
                      geometry->height + int(extents[2] + extents[3]));
    }
    free(geometry);
    free(position);
    return frame;
}

bool XHarness::switchDesktop(uint32_t desktop) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = root();
    event.type = internAtom("_NET_CURRENT_DESKTOP");
    event.data.data32[0] = desktop;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The request is sent to root with the substructure masks, which is how the window manager
    // receives client requests under the standard.
    xcb_send_event(connection_, 0, root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
    // An unset property gives nullopt, which never equals desktop, so the wait continues until the
    // root reports the new desktop.
    return waitUntil([&] { return cardinalProperty(root(), "_NET_CURRENT_DESKTOP") == desktop; });
}

} // namespace tavorin::test
