#include "platform/sway/SwayWindowSystem.h"

#include "platform/sway/SwayEventWait.h"
#include "platform/xdg/SandboxedApplication.h"
#include "support/Log.h"

#include <QCoroTimer>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <utility>

namespace tavorin {

namespace {

// A Wayland app_id stands where X11 has the toolkit's application id and WM_CLASS.
WindowIdentityHints identityHints(const SwayWindow& window) {
    WindowIdentityHints hints;
    if (window.appId) {
        hints.gtkApplicationId = window.appId;
        hints.wmClass = window.appId;
        hints.wmInstance = window.appId;
    } else {
        hints.wmClass = window.x11Class;
        hints.wmInstance = window.x11Instance;
    }
    hints.pid = window.pid;
    hints.connectionPid = window.pid;
    return hints;
}

QString con(qint64 id) {
    return QStringLiteral("[con_id=%1] ").arg(id);
}

void logSizeUndone(WindowId id, bool askingAgain) {
    logLine(QStringLiteral("Window %1 went back to its earlier size%2")
                .arg(id)
                .arg(askingAgain ? QStringLiteral("; asking again")
                                 : QStringLiteral(" again; leaving it")));
}

template <typename T> WindowRead<T> gone() {
    return {WindowFailure::Unreadable, std::nullopt};
}

} // namespace

SwayWindowSystem::SwayWindowSystem(SwayIpc& ipc, DesktopEntryIndex& entries,
                                   TitleBarPlacement titleBar, SizeChanges sizes)
    : ipc_(ipc), identifier_(entries, &ApplicationIdentifier::processExecutable,
                             [](qint32 pid) { return sandboxedApplicationId(pid); }),
      titleBar_(titleBar), sizes_(sizes) {
    expiry_.setSingleShot(true);
    expiry_.setInterval(0);
    QObject::connect(&expiry_, &QTimer::timeout, [this] { snapshot_.reset(); });
    // A window opened, closed, moved or retitled: what follows reads the tree afresh.
    QObject::connect(&ipc_, &SwayIpc::windowEvent, &changes_, [this] {
        snapshot_.reset();
        Q_EMIT changes_.changed();
    });
}

void SwayWindowSystem::invalidate() {
    snapshot_.reset();
}

const SwayWindowSystem::Snapshot* SwayWindowSystem::snapshot() {
    if (snapshot_)
        return &*snapshot_;
    const std::optional<QJsonObject> root = ipc_.requestObject(SwayRequest::GetTree);
    std::optional<SwayTree> tree = root ? parseSwayTree(*root, titleBar_) : std::nullopt;
    if (!tree)
        return nullptr;
    Snapshot snapshot;
    snapshot.tree = std::move(*tree);
    if (const auto outputs = ipc_.requestArray(SwayRequest::GetOutputs)) {
        const std::vector<SwayOutput> parsed = parseSwayOutputs(*outputs);
        if (const SwayOutput* primary = primarySwayOutput(parsed))
            snapshot.origin = primary->rect.topLeft();
    }
    // Applications in the order of their oldest window; container ids grow with creation.
    std::vector<const SwayWindow*> byAge;
    for (const SwayWindow& w : snapshot.tree.windows)
        byAge.push_back(&w);
    std::sort(byAge.begin(), byAge.end(),
              [](const SwayWindow* a, const SwayWindow* b) { return a->id < b->id; });
    std::unordered_map<QString, int> applicationOfId;
    for (const SwayWindow* w : byAge) {
        const ApplicationIdentity identity = identifier_.identify(identityHints(*w));
        auto [it, added] = applicationOfId.emplace(identity.id, int(snapshot.applications.size()));
        if (added) {
            Application application;
            application.record.appId = identity.id;
            application.record.name = identity.name;
            application.record.pid = 0;
            snapshot.applications.push_back(std::move(application));
        }
        Application& application = snapshot.applications[size_t(it->second)];
        application.windows.push_back(w->id);
        if (application.record.pid == 0 && w->pid)
            application.record.pid = *w->pid;
        snapshot.applicationOfWindow[w->id] = it->second;
    }
    // Every application reachable by its own identifier, as on X11.
    std::unordered_map<qint32, int> owners;
    for (size_t i = 0; i < snapshot.applications.size(); ++i) {
        RunningApplication& record = snapshot.applications[i].record;
        if (record.pid == 0 || owners.count(record.pid))
            record.pid = syntheticProcessIdentifier(*record.appId);
        owners.emplace(record.pid, int(i));
    }
    snapshot_ = std::move(snapshot);
    expiry_.start();
    return &*snapshot_;
}

const SwayWindow* SwayWindowSystem::window(WindowId id) {
    const Snapshot* s = snapshot();
    return s ? s->tree.window(qint64(id)) : nullptr;
}

const SwayWindowSystem::Application* SwayWindowSystem::findApplication(qint32 pid) {
    const Snapshot* s = snapshot();
    if (!s)
        return nullptr;
    for (const Application& a : s->applications)
        if (a.record.pid == pid)
            return &a;
    return nullptr;
}

bool SwayWindowSystem::run(const QString& command) {
    invalidate();
    return ipc_.runCommandLogged(command);
}

std::optional<std::vector<ListedWindow>> SwayWindowSystem::windowList() {
    const Snapshot* s = snapshot();
    if (!s)
        return std::nullopt;
    std::vector<ListedWindow> list;
    for (const SwayWindow& w : s->tree.windows) {
        const Application& owner = s->applications[size_t(s->applicationOfWindow.at(w.id))];
        ListedWindow entry;
        entry.pid = owner.record.pid;
        const QRect frame = w.frame.translated(-s->origin);
        entry.frame = WindowBounds{double(frame.x()), double(frame.y()), double(frame.width()),
                                   double(frame.height())};
        entry.layer = 0; // layer-shell surfaces (panels, backgrounds) are not in the tree
        entry.applicationName = owner.record.name;
        entry.id = w.id;
        entry.title = w.title;
        entry.visible = w.visible;
        entry.opacity = 1.0;
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<RunningApplication> SwayWindowSystem::applications() {
    std::vector<RunningApplication> records;
    if (const Snapshot* s = snapshot())
        for (const Application& a : s->applications)
            records.push_back(a.record);
    return records;
}

std::optional<RunningApplication> SwayWindowSystem::application(qint32 pid) {
    const Application* a = findApplication(pid);
    return a ? std::optional<RunningApplication>(a->record) : std::nullopt;
}

WindowRead<std::vector<WindowId>> SwayWindowSystem::applicationWindows(qint32 pid) {
    const Application* a = findApplication(pid);
    if (!a)
        return gone<std::vector<WindowId>>();
    return {WindowFailure::None, std::vector<WindowId>(a->windows.begin(), a->windows.end())};
}

WindowRead<QString> SwayWindowSystem::windowTitle(WindowId id) {
    const SwayWindow* w = window(id);
    if (!w)
        return gone<QString>();
    if (!w->title)
        return {WindowFailure::NotSet, std::nullopt};
    return {WindowFailure::None, *w->title};
}

WindowRead<QPointF> SwayWindowSystem::windowPosition(WindowId id) {
    const SwayWindow* w = window(id);
    if (!w)
        return gone<QPointF>();
    return {WindowFailure::None, QPointF(w->frame.topLeft() - snapshot_->origin)};
}

WindowRead<QSizeF> SwayWindowSystem::windowSize(WindowId id) {
    const SwayWindow* w = window(id);
    if (!w)
        return gone<QSizeF>();
    return {WindowFailure::None, QSizeF(w->frame.size())};
}

WindowRead<bool> SwayWindowSystem::windowMinimized(WindowId id) {
    if (!window(id))
        return gone<bool>();
    return {WindowFailure::None, false};
}

bool SwayWindowSystem::windowTiled(WindowId id) {
    const SwayWindow* w = window(id);
    return w && !w->floating;
}

std::optional<QString> SwayWindowSystem::workspaceTarget(const SwayWindow& window) {
    if (window.inScratchpad || window.workspace.isEmpty())
        return std::nullopt;
    if (window.workspaceNumber && window.workspace == QString::number(*window.workspaceNumber))
        return QStringLiteral("workspace number %1").arg(*window.workspaceNumber);
    // A name goes into a command only when no character of it can end or split the command.
    static const QRegularExpression plain(QStringLiteral("^[\\w .:+-]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (!plain.match(window.workspace).hasMatch())
        return std::nullopt;
    return QStringLiteral("workspace \"") + window.workspace + u'"';
}

QCoro::Task<> SwayWindowSystem::setWindowFrame(WindowId id, QRectF frame) {
    std::vector<WindowFrame> one;
    one.push_back({id, frame});
    co_await setWindowFrames(std::move(one));
}

QCoro::Task<> SwayWindowSystem::setWindowFrames(std::vector<WindowFrame> frames) {
    for (const WindowFrame& move : frames) {
        const SwayWindow* w = window(move.window);
        const bool sizeChanges = w && w->frame.size() != move.frame.toRect().size();
        const Placing placing = co_await placeWindow(move.window, move.frame);
        if (sizes_ != SizeChanges::MayBeUndone)
            continue;
        std::erase_if(sizesToHold_,
                      [&](const SizeToHold& held) { return held.move.window == move.window; });
        if (sizeChanges && placing != Placing::NotMade)
            sizesToHold_.push_back({move, std::chrono::steady_clock::now()});
    }
}

// Sway can lay out a new size without ever telling the client, when the change is made while
// another window's change still waits for its client. The tree shows the new size until that
// client draws its next frame, at its old size, which sway then takes. Asked again once the old
// size is back, sway does tell the client.
QCoro::Task<> SwayWindowSystem::holdFrames() {
    const auto settle = std::chrono::milliseconds(sizeSettleMs);
    for (int round = 0; round <= sizeRetries && !sizesToHold_.empty(); ++round) {
        const auto now = std::chrono::steady_clock::now();
        // A size asked long ago, outside any run that held it, is the user's business now.
        std::erase_if(sizesToHold_, [&](const SizeToHold& held) {
            return now - held.asked > std::chrono::seconds(sizeHoldLimitSeconds);
        });
        if (sizesToHold_.empty())
            break;
        // Entries are added as sizes are asked, so the last is the newest.
        const auto lastAsked = sizesToHold_.back().asked;
        if (now - lastAsked < settle)
            co_await QCoro::sleepFor(settle - (now - lastAsked));
        invalidate();
        std::vector<WindowFrame> undone;
        for (const SizeToHold& held : std::exchange(sizesToHold_, {}))
            if (const SwayWindow* w = window(held.move.window);
                w && w->frame.size() != held.move.frame.toRect().size())
                undone.push_back(held.move);
        for (const WindowFrame& move : undone)
            logSizeUndone(move.window, round < sizeRetries);
        if (round < sizeRetries)
            co_await setWindowFrames(std::move(undone));
    }
    sizesToHold_.clear();
}

QCoro::Task<SwayWindowSystem::Placing> SwayWindowSystem::placeWindow(WindowId id, QRectF frame) {
    const SwayWindow* w = window(id);
    if (!w)
        co_return Placing::NotMade;
    // The tiling layout decides where a tiled window goes (the engine says so once per run).
    if (!w->floating)
        co_return Placing::NotMade;
    const QPoint origin = snapshot_->origin;
    const QRect target = frame.toRect().translated(origin);
    const std::optional<QString> workspace = workspaceTarget(*w);
    const QString workspaceBefore = w->workspace;
    const QString outputBefore = w->output;
    const QSize sizeBefore = w->frame.size();
    // The size first (resizing keeps the centre), then the position.
    QString command = con(qint64(id));
    if (w->fullscreen)
        command += QStringLiteral("fullscreen disable, ");
    command += QStringLiteral("resize set %1 px %2 px, move absolute position %3 px %4 px")
                   .arg(target.width())
                   .arg(target.height())
                   .arg(target.x())
                   .arg(target.y());
    if (!run(command))
        co_return Placing::NotMade;
    // Moving puts the window on the visible workspace of the output under it. A window that
    // stayed on its output goes back to its own (hidden) workspace; one that moved to another
    // output stays on that output's workspace, the only one it can be seen there on.
    if (const SwayWindow* moved = window(id);
        moved && workspace && moved->workspace != workspaceBefore && moved->output == outputBefore)
        run(con(qint64(id)) + QStringLiteral("move container to ") + *workspace);
    // The tree shows the new frame once sway has laid the window out.
    bool askedAgain = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        invalidate();
        const SwayWindow* moved = window(id);
        if (!moved)
            co_return Placing::NotMade;
        if (moved->frame == target)
            co_return Placing::Landed;
        // The tree shows a new frame as soon as it is asked for: the old size in the new place
        // means the client has already put it back (see holdFrames), and now that it is back,
        // asking again reaches the client.
        if (sizes_ == SizeChanges::MayBeUndone && moved->frame.topLeft() == target.topLeft() &&
            moved->frame.size() == sizeBefore) {
            if (askedAgain || !run(command))
                co_return Placing::SizeUndone;
            logSizeUndone(id, true);
            askedAgain = true;
            continue;
        }
        co_await WindowEventOrTimeout(ipc_, landingTimeoutMs / 3);
    }
    invalidate();
    if (const SwayWindow* moved = window(id))
        logLine(QStringLiteral("Window %1 landed at %2,%3 %4x%5 instead of %6,%7 %8x%9")
                    .arg(id)
                    .arg(moved->frame.x() - origin.x())
                    .arg(moved->frame.y() - origin.y())
                    .arg(moved->frame.width())
                    .arg(moved->frame.height())
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(frame.width())
                    .arg(frame.height()));
    co_return Placing::NotMade;
}

void SwayWindowSystem::setWindowMinimized(WindowId, bool) {
    // No minimised state on this desktop.
}

void SwayWindowSystem::raiseWindow(WindowId id) {
    if (window(id))
        run(con(qint64(id)) + QStringLiteral("focus"));
}

void SwayWindowSystem::activateApplication(qint32 pid) {
    const Application* a = findApplication(pid);
    if (!a)
        return;
    // The application's front-most window takes the focus.
    for (const SwayWindow& w : snapshot_->tree.windows) {
        if (std::find(a->windows.begin(), a->windows.end(), w.id) != a->windows.end() &&
            !w.inScratchpad) {
            run(con(w.id) + QStringLiteral("focus"));
            return;
        }
    }
}

void SwayWindowSystem::unhideApplication(qint32) {
    // Sway does not hide applications.
}

WindowRead<qint64> SwayWindowSystem::windowDesktop(WindowId id) {
    const SwayWindow* w = window(id);
    if (!w)
        return gone<qint64>();
    if (w->sticky)
        return {WindowFailure::None, allDesktops};
    if (w->inScratchpad || !w->workspaceNumber || *w->workspaceNumber < 1)
        return {WindowFailure::NotSet, std::nullopt};
    return {WindowFailure::None, qint64(*w->workspaceNumber) - 1};
}

std::optional<qint64> SwayWindowSystem::desktopCount() {
    // Sway makes a numbered workspace whenever something is moved to it: none is missing.
    return INT_MAX;
}

void SwayWindowSystem::setWindowDesktop(WindowId id, qint64 desktop) {
    const SwayWindow* w = window(id);
    if (!w)
        return;
    if (desktop == allDesktops) {
        run(con(qint64(id)) + QStringLiteral("sticky enable"));
        return;
    }
    if (desktop < 0 || desktop >= INT_MAX)
        return;
    QString command = con(qint64(id));
    if (w->sticky)
        command += QStringLiteral("sticky disable, ");
    run(command + QStringLiteral("move container to workspace number %1").arg(desktop + 1));
}

} // namespace tavorin
