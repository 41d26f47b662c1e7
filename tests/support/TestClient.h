// Drives one tavorin-test-client process: opens, retitles and closes its windows on request.
#pragma once

#include "ChildProcess.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <optional>

namespace tavorin::test {

// What one window looks like; fields left unset take the client's defaults.
struct ClientWindowSpec {
    QString title = QStringLiteral("Test window");
    QRect geometry{100, 100, 400, 300};      // client area, root coordinates
    std::optional<uint32_t> desktop;         // 0xFFFFFFFF: all desktops
    QString type = QStringLiteral("normal"); // normal, dialog, dock, utility, none
    bool skipTaskbar = false;
    bool minimized = false;
    bool maximized = false;
    QString instance = QStringLiteral("tavorin-test-client"); // WM_CLASS
    QString className = QStringLiteral("Tavorin-test-client");
    bool noClass = false;
    bool noPid = false;
    std::optional<QString> gtkApplicationId;
    std::optional<double> opacity;

    QJsonObject toJson() const;
};

QString testClientPath();

// Writes <dataDirectory>/applications/<id>.desktop naming the test client.
bool writeDesktopEntry(const QString& dataDirectory, const QString& id, const QString& name,
                       const QString& startupWmClass);

class TestClient {
public:
    explicit TestClient(QProcessEnvironment environment);
    ~TestClient();

    bool start();
    qint64 pid() const { return process_.pid(); }

    // Opens a window and returns its id once the client has mapped it (not yet managed).
    std::optional<xcb_window_t> open(const ClientWindowSpec& spec);
    bool close(xcb_window_t window);
    bool retitle(xcb_window_t window, const QString& title);
    void kill() { process_.stop(0); }

private:
    bool command(const QJsonObject& command, const QByteArray& expectedPrefix,
                 QByteArray* answer = nullptr);

    QProcessEnvironment environment_;
    ChildProcess process_;
};

} // namespace tavorin::test
