/*
 * Runs a headless sway for tests and answers questions about it over its IPC socket. start()
 * prepares a private base folder, writes the sway and foot configs, launches sway and waits for
 * its IPC socket and Wayland display. It then opens the IPC connection that command(), tree(),
 * window(), settledWindow(), openTerminal() and closeWindow() all use, so none of them may be
 * called unless start() succeeded. Terminals are kept in terminals_ until destruction, and
 * clientEnvironment() hands them the same home and runtime folder as the compositor.
 */
#include "SwayHarness.h"

#include "XHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace tavorin::test {

namespace {

// sway refuses to run as root; tests running as root hand it to this user.
constexpr uid_t unprivilegedUid = 65534;

// Windows float unless their app_id starts with "tiled" or with the program's own prefix.
// Mod4+Shift+q is bound here so the program sees a combination already taken.
const char* const config = R"config(# A bare desktop: no bar, one key binding, no XWayland.
xwayland disable
focus_follows_mouse no
default_border normal 2
default_floating_border normal 2
floating_minimum_size 20 x 20
floating_maximum_size -1 x -1
# Test windows float, except those whose app_id says they tile, and Tavorin's own, which
# float by their fixed size or not at all.
for_window [app_id="^(?!com\.brontel\.)"] floating enable
for_window [app_id="^com\.brontel\."] border none
for_window [app_id="^tiled"] floating disable
output HEADLESS-1 pos 0 0
# A combination the user's configuration already holds.
set $mod Mod4
bindsym $mod+Shift+q nop held-by-the-config
)config";

// Since 1.15 foot sizes a floating window in whole character cells unless told not to, so a
// frame asked for would land a few pixels short. Older versions refuse the unknown setting.
bool footSizesByCells() {
    // Worked out once per process: foot --version runs and is given up to 10 s to finish.
    static const bool byCells = [] {
        QProcess probe;
        probe.start(QStringLiteral("foot"), {QStringLiteral("--version")});
        probe.waitForFinished(10000);
        static const QRegularExpression version(QStringLiteral("foot version: (\\d+)\\.(\\d+)"));
        const auto match = version.match(QString::fromUtf8(probe.readAllStandardOutput()));
        // True when the major is above 1 or the minor is at least 15. So 1.16 and 2.0 give true,
        // 1.14 gives false, and output without a version line also gives false.
        return match.hasMatch() &&
               (match.captured(1).toInt() > 1 || match.captured(2).toInt() >= 15);
    }();
    return byCells;
}

} // namespace

SwayHarness::SwayHarness() = default;

// The IPC connection is dropped first, then each terminal is given 1 s to stop, and the compositor
// they draw on goes last with 3 s.
SwayHarness::~SwayHarness() {
    ipc_.reset();
    for (auto& terminal : terminals_)
        terminal->stop(1000);
    compositor_.stop(3000);
}

// Returns an empty string when all three programs are found, otherwise a text such as "not
// installed: foot, setpriv". setpriv is required even when the tests do not run as root.
QString SwayHarness::missingPrograms() {
    QStringList missing;
    for (const char* program : {"sway", "foot", "setpriv"})
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            missing << QLatin1String(program);
    if (missing.isEmpty())
        return {};
    return QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "));
}

bool SwayHarness::start() {
    if (!base_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // As root the compositor and terminals run as uid and gid 65534; otherwise they keep the
    // caller's own euid.
    uid_ = geteuid() == 0 ? unprivilegedUid : geteuid();
    // The compositor's user must reach its folders through the base.
    ::chmod(QFile::encodeName(base_.path()).constData(), 0711);
    runtime_ = base_.filePath(QStringLiteral("runtime"));
    home_ = base_.filePath(QStringLiteral("home"));
    for (const QString& dir : {runtime_, home_}) {
        QDir().mkpath(dir);
        const QByteArray path = QFile::encodeName(dir);
        // Both folders go to the compositor's user with mode 0700. Failing on either one aborts
        // start().
        if (::chown(path.constData(), uid_, uid_) != 0 || ::chmod(path.constData(), 0700) != 0) {
            error_ = QStringLiteral("cannot hand ") + dir + QStringLiteral(" to the compositor");
            return false;
        }
    }
    // The file goes into the home that clientEnvironment() gives every terminal, so it covers each
    // terminal opened later.
    if (footSizesByCells()) {
        const QString footFolder = home_ + QStringLiteral("/.config/foot");
        QDir().mkpath(footFolder);
        QFile foot(footFolder + QStringLiteral("/foot.ini"));
        if (!foot.open(QIODevice::WriteOnly) || foot.write("[main]\nresize-by-cells=no\n") < 0) {
            error_ = QStringLiteral("cannot write the foot config");
            return false;
        }
    }
    const QString configPath = base_.filePath(QStringLiteral("config"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) < 0) {
        error_ = QStringLiteral("cannot write the sway config");
        return false;
    }
    file.close();
    ::chmod(QFile::encodeName(configPath).constData(), 0644);

    // Built from scratch, so only PATH is inherited. The headless backend with no input devices
    // and the pixman renderer lets sway run without a screen or GPU.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), home_);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    QStringList arguments;
    QString program = QStringLiteral("sway");
    // As root, setpriv swaps the real and effective ids, clears supplementary groups and has sway
    // killed if its parent dies.
    if (geteuid() == 0) {
        program = QStringLiteral("setpriv");
        arguments << QStringLiteral("--reuid=%1").arg(uid_)
                  << QStringLiteral("--regid=%1").arg(uid_) << QStringLiteral("--clear-groups")
                  << QStringLiteral("--pdeathsig=KILL") << QStringLiteral("sway");
    }
    arguments << QStringLiteral("-c") << configPath;
    if (!compositor_.start(program, arguments, environment)) {
        error_ = QStringLiteral("sway did not start");
        return false;
    }
    // waitForSocket() fills socketPath_ and waylandDisplay_, which the IPC connection below and
    // clientEnvironment() depend on.
    if (!waitForSocket())
        return false;
    ipc_ = std::make_unique<SwayIpc>(socketPath_);
    QString ipcError;
    if (!ipc_->open(&ipcError)) {
        error_ = ipcError;
        return false;
    }
    // The second output, half the logical size of the first.
    if (!command(QStringLiteral("create_output")) ||
        !command(QStringLiteral("output HEADLESS-2 pos 1280 0 scale 2")) ||
        !command(QStringLiteral("focus output HEADLESS-1"))) {
        error_ = QStringLiteral("the second output could not be made");
        return false;
    }
    return true;
}

// Polls for up to 20 s. Stops early when sway exits so that the check after the loop reports the
// failure at once instead of timing out.
bool SwayHarness::waitForSocket() {
    // The compositor is up once its IPC socket answers.
    QString probeError;
    const bool up = waitUntil(
        [this, &probeError] {
            if (!compositor_.isRunning())
                return true;
            const QDir dir(runtime_);
            const QStringList sockets =
                dir.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::Files | QDir::System);
            const QStringList displays =
                dir.entryList({QStringLiteral("wayland-*")}, QDir::Files | QDir::System);
            if (sockets.isEmpty() || displays.isEmpty())
                return false;
            socketPath_ = dir.filePath(sockets.front());
            // When several display names lack ".lock", the last one listed is the one kept.
            for (const QString& name : displays)
                if (!name.endsWith(QLatin1String(".lock")))
                    waylandDisplay_ = name;
            SwayIpc probe(socketPath_);
            // Each probe allows 1 s to connect. probeError keeps the latest reason for use in the
            // error text.
            if (waylandDisplay_.isEmpty() || !probe.open(&probeError, 1000))
                return false;
            probeError = QStringLiteral("no version");
            return probe.request(SwayRequest::GetVersion).has_value();
        },
        20000);
    if (!up || !compositor_.isRunning()) {
        // The text lists the runtime folder's entries, the socket path, the probe error and the
        // last 2000 bytes of sway's stderr.
        error_ = QStringLiteral("sway did not come up (") +
                 QDir(runtime_).entryList(QDir::AllEntries | QDir::System).join(u' ') +
                 QStringLiteral(", socket ") + socketPath_ + u' ' + probeError +
                 QStringLiteral("): ") +
                 QString::fromLocal8Bit(compositor_.process().readAllStandardError().right(2000));
        return false;
    }
    return true;
}

// Clients share the compositor's home and runtime folder, so they find the Wayland socket, the
// sway socket and foot.ini there. Cache and config both sit under that home.
QProcessEnvironment SwayHarness::clientEnvironment() const {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), home_);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay_);
    environment.insert(QStringLiteral("SWAYSOCK"), socketPath_);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_ + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_ + QStringLiteral("/.config"));
    return environment;
}

// Fails when there is no reply or when any single command in the reply reports failure. A refusal
// is logged together with sway's error text.
bool SwayHarness::command(const QString& text) {
    const auto results = ipc_->runCommand(text);
    if (!results)
        return false;
    for (const SwayCommandResult& result : *results)
        if (!result.success) {
            qWarning("sway refused '%s': %s", qPrintable(text), qPrintable(result.error));
            return false;
        }
    return true;
}

std::optional<SwayTree> SwayHarness::tree() {
    const auto root = ipc_->requestObject(SwayRequest::GetTree);
    // Returns nothing when the request fails, and otherwise whatever parseSwayTree makes of the
    // reply.
    return root ? parseSwayTree(*root) : std::nullopt;
}

std::optional<SwayWindow> SwayHarness::window(qint64 id) {
    const auto current = tree();
    if (!current)
        return std::nullopt;
    const SwayWindow* found = current->window(id);
    // The window is copied out so that it outlives the tree it was found in.
    return found ? std::optional<SwayWindow>(*found) : std::nullopt;
}

// Polls until the frame and workspace have stayed the same for 100 ms, for at most 3 s. A missing
// window counts as a change, and the last reading is returned even if the window never went quiet.
std::optional<SwayWindow> SwayHarness::settledWindow(qint64 id) {
    constexpr int quietMs = 100;
    std::optional<SwayWindow> last = window(id);
    QElapsedTimer unchanged;
    unchanged.start();
    waitUntil(
        [&] {
            const std::optional<SwayWindow> now = window(id);
            if (!now || !last || now->frame != last->frame || now->workspace != last->workspace)
                unchanged.restart();
            last = now;
            return unchanged.elapsed() >= quietMs;
        },
        3000);
    return last;
}

// Launched through setpriv when running as root, exactly as sway is. Waits up to 10 s for a window
// matching both the app_id and the title; if several match, the last one in the tree wins.
std::optional<qint64> SwayHarness::openTerminal(const QString& appId, const QString& title) {
    QStringList arguments;
    QString program = QStringLiteral("foot");
    if (geteuid() == 0) {
        program = QStringLiteral("setpriv");
        arguments << QStringLiteral("--reuid=%1").arg(uid_)
                  << QStringLiteral("--regid=%1").arg(uid_) << QStringLiteral("--clear-groups")
                  << QStringLiteral("--pdeathsig=KILL") << QStringLiteral("foot");
    }
    // cat waits for input forever and never retitles the window.
    arguments << QStringLiteral("--app-id=") + appId << QStringLiteral("--title=") + title
              << QStringLiteral("cat");
    // The process is stored before it is started, so a failed start is still kept and stopped in
    // the destructor.
    terminals_.push_back(std::make_unique<ChildProcess>());
    if (!terminals_.back()->start(program, arguments, clientEnvironment()))
        return std::nullopt;
    std::optional<qint64> id;
    waitUntil(
        [&] {
            if (const auto current = tree())
                for (const SwayWindow& w : current->windows)
                    if (w.appId == appId && w.title == title)
                        id = w.id;
            return id.has_value();
        },
        10000);
    return id;
}

// Kills the window through a con_id criterion, then waits until the window is gone from the tree.
bool SwayHarness::closeWindow(qint64 id) {
    if (!command(QStringLiteral("[con_id=%1] kill").arg(id)))
        return false;
    return waitUntil([&] {
        const auto current = tree();
        return current && !current->window(id);
    });
}

} // namespace tavorin::test
