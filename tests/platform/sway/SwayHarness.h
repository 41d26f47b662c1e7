// A private headless sway for tests: run as an unprivileged user on a runtime folder of its
// own (sway refuses root), with a second output at scale 2 and foot terminals as client
// windows. Several test processes can each run one; everything ends with the harness.
#pragma once

#include "ChildProcess.h"
#include "platform/sway/SwayIpc.h"
#include "platform/sway/SwayTree.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace tavorin::test {

class SwayHarness {
public:
    // Outputs of every harness: the first at the layout's origin, the second to its right,
    // scaled by 2 (mode 1920 x 1080, logical 960 x 540).
    static constexpr const char* firstOutput = "HEADLESS-1";
    static constexpr const char* secondOutput = "HEADLESS-2";

    SwayHarness();
    ~SwayHarness();
    SwayHarness(const SwayHarness&) = delete;
    SwayHarness& operator=(const SwayHarness&) = delete;

    // Why these tests cannot run here (sway or foot missing), or empty.
    static QString missingPrograms();

    bool start();
    QString errorText() const { return error_; }

    // The environment that reaches this compositor (WAYLAND_DISPLAY, SWAYSOCK, runtime dir).
    QProcessEnvironment clientEnvironment() const;
    QString socketPath() const { return socketPath_; }
    QString waylandDisplay() const { return waylandDisplay_; }
    QString runtimeDir() const { return runtime_; }

    // The harness's own connection, independent of the code under test.
    SwayIpc& ipc() { return *ipc_; }
    bool command(const QString& command);
    std::optional<SwayTree> tree();

    // Starts a foot terminal with that app_id and title and waits until its window is in the
    // tree; its container id.
    std::optional<qint64> openTerminal(const QString& appId, const QString& title);
    // Closes a window and waits until it has left the tree.
    bool closeWindow(qint64 id);
    std::optional<SwayWindow> window(qint64 id);
    // The window once its frame has stayed the same for a while (at most a few seconds). A
    // foot terminal that has just changed to an output of another scale can commit its old
    // size once more after a new one, and sway shows that for a frame or two.
    std::optional<SwayWindow> settledWindow(qint64 id);

private:
    bool waitForSocket();

    QTemporaryDir base_;
    QString runtime_;
    QString home_;
    QString socketPath_;
    QString waylandDisplay_;
    uid_t uid_ = 0;
    ChildProcess compositor_;
    std::vector<std::unique_ptr<ChildProcess>> terminals_;
    std::unique_ptr<SwayIpc> ipc_;
    QString error_;
};

} // namespace tavorin::test
