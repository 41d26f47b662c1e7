// A private headless GNOME Shell (Wayland, with Xwayland) for one test: its own session bus,
// an empty stand-in system bus, private home and runtime folders, two virtual monitors
// (1280x800 and 1024x768), static workspaces (or dynamic ones), and Tavorin's extension from
// the build tree, enabled (or disabled, or out of the shell's sight); GTK4 test windows on
// Wayland or on Xwayland. All ended with the object.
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

class GnomeShellFixture {
public:
    static constexpr int primaryWidth = 1280;
    static constexpr int primaryHeight = 800;
    static constexpr int secondWidth = 1024;
    static constexpr int secondHeight = 768;

    // How Tavorin's extension stands when the shell starts.
    enum class Extension {
        Enabled,
        Disabled, // installed, not on the enabled list
        Absent,   // not where the shell looks, as when installed after login
    };
    struct Options {
        Extension extension = Extension::Enabled;
        bool dynamicWorkspaces = false;
    };

    GnomeShellFixture();
    explicit GnomeShellFixture(Options options);
    ~GnomeShellFixture();

    // Why this machine cannot run the fixture (for QSKIP), or empty.
    static QString missingPieces();

    // Starts the buses and the shell and waits until Tavorin's extension answers (or, when it
    // is not enabled, until the shell's extension service does).
    bool start();
    QString errorText() const { return error_; }

    // The test process's own connection to the private session bus.
    QDBusConnection bus() const;
    QString busAddress() const { return bus_.address(); }

    enum class Backend { Wayland, X11 };
    // Starts a GTK4 window of that default size.
    void openWindow(const QString& appId, QSize size, const QString& title,
                    Backend backend = Backend::Wayland);
    // The environment of a client of this session (Wayland and Xwayland both reachable), as
    // in a GNOME Wayland session.
    QProcessEnvironment sessionEnvironment() const;
    // What the shell logged so far.
    QString shellLog() const;
    // `gsettings get` in this session.
    QString setting(const QString& schema, const QString& key) const;

private:
    QString path(const QString& name) const { return root_.filePath(name); }
    bool gsettings(const QStringList& arguments);
    // Installs a disabled extension of the user's own, which the shell lists once it has read
    // the extensions from disk.
    bool writeProbeExtension();

    Options options_;
    QTemporaryDir root_;
    DBusSession bus_;
    DBusSession systemBus_;
    ChildProcess shell_;
    QString connectionName_;
    QString error_;
    QString x11Display_;
    QString xauthority_;
    int windowCount_ = 0;
    std::vector<std::unique_ptr<ChildProcess>> windows_;
};

} // namespace tavorin::test
