// Flatpak and Snap applications: their ids read from /proc-style folders as the sandboxes
// leave them, preferred over the window's class, and their entries launched from the export
// folders a session may not list.
#include "platform/xdg/SandboxedApplication.h"
#include "platform/xdg/ApplicationIdentity.h"
#include "platform/xdg/DesktopAppLauncher.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tavorin;

namespace {

// Creates the parent folders first; executable adds owner execute, used for the launch script.
void writeFile(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A cgroup v2 line: hierarchy 0, no controllers, then the path down to the user's app.slice; rows
// append a scope name to it.
const QByteArray userSlice = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/";

} // namespace

class SandboxedApplicationTest : public QObject {
    Q_OBJECT

    QTemporaryDir proc_;

private Q_SLOTS:
    // Rows give the .flatpak-info contents, the cgroup file and the expected id. The info file's
    // name is used when it looks like an application id; otherwise the scope name is read:
    // "app-flatpak-<id>-<number>.scope" drops only the trailing number, and
    // "snap.<snap>.<app>.<rest>.scope" becomes "<snap>_<app>".
    void idFromWhatTheSandboxLeaves_data() {
        QTest::addColumn<QByteArray>("flatpakInfo"); // empty: no such file
        QTest::addColumn<QByteArray>("cgroup");
        QTest::addColumn<QString>("id"); // empty: not sandboxed
        const QByteArray flatpakScope = userSlice + "app-flatpak-org.gnome.Calculator-81245.scope";
        QTest::newRow("flatpak info")
            << QByteArray("[Application]\nname=org.gnome.Calculator\nruntime=runtime/org.gnome."
                          "Platform/x86_64/45\n\n[Instance]\ninstance-id=81245\n")
            << flatpakScope << "org.gnome.Calculator";
        QTest::newRow("flatpak scope without a readable info file")
            << QByteArray() << flatpakScope << "org.gnome.Calculator";
        // Dashes inside the id stay; only the last dash-separated number is dropped, so
        // "com.example.my-app-4711" gives "com.example.my-app".
        QTest::newRow("flatpak id with dashes")
            << QByteArray() << userSlice + "app-flatpak-com.example.my-app-4711.scope"
            << "com.example.my-app";
        QTest::newRow("snap application")
            << QByteArray()
            << userSlice + "snap.firefox.firefox.6e3a7c2b-7f0a-4a43-9b1e-2d4f5d7e0c11.scope"
            << "firefox_firefox";
        QTest::newRow("snap with several applications")
            << QByteArray() << userSlice + "snap.libreoffice.writer.0f1e2d3c.scope"
            << "libreoffice_writer";
        // With cgroup v1 the file has several lines, and the scope is found on the name=systemd
        // one.
        QTest::newRow("cgroup v1 lines")
            << QByteArray()
            << QByteArray("12:pids:/user.slice/user-1000.slice\n1:name=systemd:") + "/" +
                   "user.slice/user-1000.slice/user@1000.service/app.slice/"
                   "app-flatpak-org.videolan.VLC-99.scope\n"
            << "org.videolan.VLC";
        // An app slice that is neither a flatpak nor a snap scope means not sandboxed.
        QTest::newRow("an ordinary application")
            << QByteArray() << userSlice + "app-org.gnome.Terminal.slice/vte-spawn-1.scope"
            << QString();
        QTest::newRow("a process in the session scope")
            << QByteArray() << QByteArray("0::/user.slice/user-1000.slice/session-2.scope")
            << QString();
        // A name with path separators is rejected, and with no cgroup to fall back on there is no
        // id.
        QTest::newRow("an info file naming a path is not believed")
            << QByteArray("[Application]\nname=../../usr/bin/sh\n") << QByteArray() << QString();
        QTest::newRow("an info file naming a command is not believed; the scope is")
            << QByteArray("[Application]\nname=xterm -e touch /tmp/x\n") << flatpakScope
            << "org.gnome.Calculator";
        // Unparseable bytes in both files give no id rather than an error.
        QTest::newRow("garbage") << QByteArray("\x01\x02[[[") << QByteArray("::::") << QString();
    }
    void idFromWhatTheSandboxLeaves() {
        QFETCH(QByteArray, flatpakInfo);
        QFETCH(QByteArray, cgroup);
        QFETCH(QString, id);
        QVERIFY(proc_.isValid());
        // Static so each row gets a fresh pid folder inside the same temporary directory, with no
        // files left from an earlier row.
        static qint32 pid = 100;
        ++pid;
        const QString process = proc_.filePath(QString::number(pid));
        // root is created even when no info file is written, so a missing file is the only
        // difference between rows.
        QDir().mkpath(process + "/root");
        if (!flatpakInfo.isEmpty())
            writeFile(process + "/root/.flatpak-info", flatpakInfo);
        writeFile(process + "/cgroup", cgroup);
        // Reads from the given folder instead of /proc, as <pid>/root/.flatpak-info and
        // <pid>/cgroup.
        const std::optional<QString> found = sandboxedApplicationId(pid, proc_.path());
        QCOMPARE(found.value_or(QString()), id);
    }

    void goneProcessIsNotSandboxed() {
        // Neither pid has a folder, so both read as not sandboxed.
        QCOMPARE(sandboxedApplicationId(999999, proc_.path()), std::nullopt);
        QCOMPARE(sandboxedApplicationId(0, proc_.path()), std::nullopt);
    }

    // The identity chosen for a window whose process is or is not in a sandbox.
    void sandboxBeatsTheWindowClass_data() {
        QTest::addColumn<QString>("sandboxId");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("installed flatpak: its entry") << "org.gnome.Calculator"
                                                      << "org.gnome.Calculator"
                                                      << "Calculator";
        // When no entry matches the sandbox id, the id is kept and the name comes from the
        // window's class.
        QTest::newRow("exported but not found: the id, named by its class")
            << "org.example.Elsewhere"
            << "org.example.Elsewhere"
            << "Elsewhere";
        QTest::newRow("not sandboxed: the class as before") << QString() << "debian-xterm"
                                                            << "XTerm";
    }
    void sandboxBeatsTheWindowClass() {
        QFETCH(QString, sandboxId);
        QFETCH(QString, id);
        QFETCH(QString, name);
        // Entries with a desktop id, a name, a third field and the executable; the calculator
        // entry leaves the third field empty.
        FixedDesktopEntryIndex index({
            {"debian-xterm", "XTerm", "XTerm", "/usr/bin/xterm"},
            {"org.gnome.Calculator", "Calculator", QString(), "/usr/bin/gnome-calculator"},
        });
        // Records which pid the sandbox lookup was given.
        qint32 askedPid = 0;
        ApplicationIdentifier identifier(
            index, [](qint32) { return QString(); },
            [&](qint32 pid) -> std::optional<QString> {
                askedPid = pid;
                // An empty sandboxId in the row makes the lookup report no sandbox.
                return sandboxId.isEmpty() ? std::nullopt : std::optional<QString>(sandboxId);
            });
        WindowIdentityHints window;
        // Inside a sandbox the window's own pid is the sandbox's number; the connection's is
        // the host's.
        window.wmInstance = sandboxId.isEmpty() ? "xterm" : "elsewhere";
        window.wmClass = sandboxId.isEmpty() ? "XTerm" : "Elsewhere";
        window.pid = 2;
        window.connectionPid = 81245;
        const ApplicationIdentity identity = identifier.identify(window);
        QCOMPARE(identity.id, id);
        QCOMPARE(identity.name, name);
        // The lookup was asked with connectionPid, not with the window's own pid.
        QCOMPARE(askedPid, 81245);
    }

    // The export folders are the user's flatpak export, the system flatpak export and snapd's
    // desktop folder, appended in that order after whatever is listed.
    void exportFoldersAddedOnce_data() {
        QTest::addColumn<QString>("dataDirs");
        QTest::addColumn<QString>("expected");
        const QString exports = "/home/u/.local/share/flatpak/exports/share:"
                                "/var/lib/flatpak/exports/share:/var/lib/snapd/desktop";
        // An unset value is read as the XDG default "/usr/local/share:/usr/share", so those stay
        // ahead of the exports.
        QTest::newRow("unset: the default folders first")
            << QString() << "/usr/local/share:/usr/share:" + exports;
        QTest::newRow("a session without them") << "/usr/share"
                                                << "/usr/share:" + exports;
        // A folder listed with a trailing slash counts as listed, and nothing is appended or
        // reordered.
        QTest::newRow("a session that lists them already")
            << "/var/lib/flatpak/exports/share/:/usr/share:/var/lib/snapd/desktop:"
               "/home/u/.local/share/flatpak/exports/share"
            << "/var/lib/flatpak/exports/share/:/usr/share:/var/lib/snapd/desktop:"
               "/home/u/.local/share/flatpak/exports/share";
    }
    void exportFoldersAddedOnce() {
        QFETCH(QString, dataDirs);
        QFETCH(QString, expected);
        // The second argument is the data home, under which the user's flatpak export lies.
        QCOMPARE(withSandboxExports(dataDirs, "/home/u/.local/share"), expected);
    }

    // Last: GIO reads the data folders once per process.
    void entryInAnExportFolderLaunchesById() {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // A script that leaves a marker file behind, so the launch can be seen to have run it.
        const QString recorder = scratch.filePath("record.sh");
        writeFile(recorder, "#!/bin/sh\ntouch \"" + scratch.filePath("launched").toUtf8() + "\"\n",
                  true);
        const QString dataHome = scratch.filePath("home-data");
        // The entry exists only in the user's flatpak export under XDG_DATA_HOME; the system data
        // folder is left empty.
        writeFile(dataHome + "/flatpak/exports/share/applications/org.example.Sandboxed.desktop",
                  "[Desktop Entry]\nType=Application\nName=Sandboxed\nExec=" + recorder.toUtf8() +
                      "\n");
        QDir().mkpath(scratch.filePath("system/applications"));
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        // Replaces the process's data folders so only the scratch system folder is listed before
        // the exports are added.
        qputenv("XDG_DATA_DIRS", scratch.filePath("system").toUtf8());

        // Appends the export folders to XDG_DATA_DIRS before the launcher looks anything up.
        addSandboxExportsToDataDirs();
        DesktopAppLauncher launcher;
        const std::optional<QString> location = launcher.findApplication("org.example.Sandboxed");
        // On failure prints the data folders the lookup saw.
        QVERIFY2(location, qgetenv("XDG_DATA_DIRS").constData());
        // An empty result means the launch started without error; the script runs on its own
        // afterwards.
        QCOMPARE(QCoro::waitFor(launcher.launch(*location)), std::nullopt);
        // Polls until the marker appears, since the launched script may finish after launch
        // returns.
        QTRY_VERIFY(QFile::exists(scratch.filePath("launched")));
    }
};

QTEST_GUILESS_MAIN(SandboxedApplicationTest)
#include "SandboxedApplicationTest.moc"
