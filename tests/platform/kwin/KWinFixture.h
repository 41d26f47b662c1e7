// A private headless KWin (Wayland) for one test: its own session bus, runtime and config
// folders, two virtual outputs, and native Wayland test windows; all ended with the object.
#pragma once

#include "ChildProcess.h"
#include "DBusSession.h"

#include <QDBusConnection>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tavorin::test {

class KWinFixture {
public:
    static constexpr int outputWidth = 1280;
    static constexpr int outputHeight = 800;

    KWinFixture();
    ~KWinFixture();

    // Why this machine cannot run the fixture (for QSKIP), or empty.
    static QString missingPieces();

    // Starts the bus and KWin and waits until KWin is on the bus.
    bool start();
    QString errorText() const { return error_; }

    // Ends KWin (its windows end with it), and starts a new one on the same bus.
    void stopKWin();
    bool startKWin();

    // The test process's own connection to the private bus.
    QDBusConnection bus() const;
    QString busAddress() const { return bus_.address(); }

    // Starts a native Wayland window of that client size whose app_id is `appId`.
    ChildProcess& openWindow(const QString& appId, QSize size, const QString& title);
    // The environment a Wayland client of this KWin needs.
    QProcessEnvironment clientEnvironment() const;

private:
    QTemporaryDir root_;
    DBusSession bus_;
    ChildProcess kwin_;
    QString connectionName_;
    QString error_;
    QString binary_;
    std::vector<std::unique_ptr<ChildProcess>> windows_;
};

} // namespace tavorin::test
