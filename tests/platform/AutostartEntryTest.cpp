// Launch at login: the autostart entry in a temporary XDG_CONFIG_HOME, read back by GIO (what
// desktop sessions start it with), and the failures that must be reported, not hidden.
#include "platform/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

using namespace tavorin;

namespace {

// Returns true only if the file opened, every byte was written and the permissions were set. The
// default permissions give the owner read and write only.
bool writeFile(const QString& path, const QByteArray& content,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.setPermissions(permissions);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be read comes back empty, just like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The command of an Exec value started without files or addresses: "%%" is a percent sign and
// any other field code ("%f", "%u", ...) expands to nothing.
QByteArray withoutFieldCodes(const QByteArray& exec) {
    QByteArray command;
    // "%%" keeps one percent sign, and any other "%x" drops both characters; a lone trailing '%'
    // is dropped. For example, "a%%b %f" becomes "a%b ".
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%')
            command += exec[i];
        else if (++i < exec.size() && exec[i] == '%')
            command += '%';
    }
    return command;
}

} // namespace

// One temporary config home serves every test function. cleanup() empties its autostart folder
// after each one.
class AutostartEntryTest : public QObject {
    Q_OBJECT

    QTemporaryDir configHome_;
    QString entryPath() const {
        return configHome_.filePath(QStringLiteral("autostart/tavorin.desktop"));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(configHome_.isValid());
        // Runs before any test, so every AutostartEntry resolves its path under the temporary
        // folder.
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
    }
    // Runs after each test function and each data row, so entries and blockers from one row never
    // reach the next.
    void cleanup() { QDir(configHome_.filePath(QStringLiteral("autostart"))).removeRecursively(); }

    void enablingWritesTheEntryAndDisablingRemovesIt() {
        AutostartEntry entry;
        // The path follows the XDG_CONFIG_HOME set in initTestCase.
        QCOMPARE(entry.filePath(), entryPath());
        QVERIFY(!entry.isEnabled());
        // An empty string means success; every failure is a non-empty message.
        QCOMPARE(entry.enable(QStringLiteral("/usr/bin/tavorin")), QString());
        QVERIFY(entry.isEnabled());
        // The whole file is compared byte for byte; the Exec value is the path in double quotes.
        QCOMPARE(readFile(entryPath()), QByteArray("[Desktop Entry]\n"
                                                   "Type=Application\n"
                                                   "Name=Tavorin\n"
                                                   "Exec=\"/usr/bin/tavorin\"\n"
                                                   "X-GNOME-Autostart-enabled=true\n"));
        // Enabling again replaces the entry rather than adding to it.
        QCOMPARE(entry.enable(QStringLiteral("/opt/tavorin/bin/tavorin")), QString());
        // The second enable wrote the new path, replacing the first.
        QVERIFY(readFile(entryPath()).contains("Exec=\"/opt/tavorin/bin/tavorin\"\n"));
        QCOMPARE(entry.disable(), QString());
        // Disabling deletes the file; it does not write Hidden=true.
        QVERIFY(!QFile::exists(entryPath()));
        QVERIFY(!entry.isEnabled());
        // Already gone is what was asked for.
        QCOMPARE(entry.disable(), QString());
    }

    void configHomeFallsBackToTheHomeFolder_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("relative") << QByteArray("relative/config");
    }
    // An unset or relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    void configHomeFallsBackToTheHomeFolder() {
        QFETCH(QByteArray, value);
        if (value.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", value);
        // The path is resolved from the environment at the time of the call.
        const QString path = AutostartEntry::defaultFilePath();
        // The variable is restored before the comparison, because a failed QCOMPARE returns at
        // once and would leave it changed.
        qputenv("XDG_CONFIG_HOME", configHome_.path().toUtf8());
        QCOMPARE(path, QDir::home().filePath(QStringLiteral(".config/autostart/tavorin.desktop")));
    }

    // Session settings switch an entry off with Hidden=true instead of removing it.
    void hiddenEntriesCountAsOff_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        // Hidden=true in the [Desktop Entry] group counts as off even though the file exists.
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nHidden=true\n")
                                << false;
        // Spaces around '=' are tolerated.
        QTest::newRow("hidden with spaces")
            << QByteArray("[Desktop Entry]\nHidden = true\nType=Application\n") << false;
        QTest::newRow("not hidden") << QByteArray("[Desktop Entry]\nHidden=false\n") << true;
        // Only the [Desktop Entry] group is consulted; Hidden under an action group does not
        // count.
        QTest::newRow("hidden in another group")
            << QByteArray("[Desktop Entry]\nType=Application\n[Desktop Action x]\nHidden=true\n")
            << true;
        // The key name must match exactly.
        QTest::newRow("a key that only starts like it")
            << QByteArray("[Desktop Entry]\nHiddenFromMenu=true\n") << true;
    }
    void hiddenEntriesCountAsOff() {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        // The folder is made here because cleanup removed it after the previous row.
        QVERIFY(QDir().mkpath(configHome_.filePath(QStringLiteral("autostart"))));
        QVERIFY(writeFile(entryPath(), content));
        // A fresh object reads the file as it is on disk.
        QCOMPARE(AutostartEntry().isEnabled(), enabled);
    }

    // The session must start the very program, whatever its path holds. The entry is read
    // back by GLib's key-file and shell-quoting rules, and launched by GIO as sessions do: the
    // program leaves a mark beside itself.
    void theSessionStartsTheProgram_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "bin";
        QTest::newRow("spaces") << "My Programs/Tavorin 2";
        QTest::newRow("double quotes and dollar") << "say \"hi\" $HOME";
        QTest::newRow("backslash") << "back\\slash\\n";
        QTest::newRow("backtick and single quote") << "`id` it's";
        // Each row puts characters that shells treat specially into the folder name.
        QTest::newRow("shell characters") << "a;b|c&d>e<f(g)*?#~";
    }
    void theSessionStartsTheProgram() {
        QFETCH(QString, folder);
        QTemporaryDir programs;
        QVERIFY(QDir().mkpath(programs.filePath(folder)));
        const QString program = programs.filePath(folder + QStringLiteral("/tavorin"));
        // The script creates an empty file named after itself plus ".ran", so that file appears
        // only if this very program ran.
        QVERIFY(writeFile(program, "#!/bin/sh\n: > \"$0.ran\"\n",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        AutostartEntry entry;
        QCOMPARE(entry.enable(program), QString());
        // encodeName converts the path to the local 8-bit encoding that the GLib calls take.
        const QByteArray path = QFile::encodeName(entry.filePath());

        GKeyFile* keyFile = g_key_file_new();
        // GLib's key-file reader undoes key-file escapes such as "\\" when reading the value.
        QVERIFY(g_key_file_load_from_file(keyFile, path.constData(), G_KEY_FILE_NONE, nullptr));
        gchar* exec = g_key_file_get_string(keyFile, "Desktop Entry", "Exec", nullptr);
        g_key_file_free(keyFile);
        QVERIFY(exec);
        // Field codes are removed as for a launch without files or addresses.
        const QByteArray command = withoutFieldCodes(exec);
        g_free(exec);
        gchar** argv = nullptr;
        gint argc = 0;
        QVERIFY(g_shell_parse_argv(command.constData(), &argc, &argv, nullptr));
        // Anything other than exactly one argument gives an empty string, so a path split by
        // quoting fails the comparison.
        const QString parsed = argc == 1 ? QString::fromUtf8(argv[0]) : QString();
        g_strfreev(argv);
        QCOMPARE(parsed, program);

        // Returns null if GIO rejects the entry.
        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.constData());
        QVERIFY2(info, "GIO does not accept the entry");
        GError* error = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        // The message is copied before g_clear_error frees the error.
        const QString launchError = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        g_object_unref(info);
        QVERIFY2(launched, qPrintable(launchError));
        // The launch does not wait for the program, so the marker is polled for up to 10 seconds.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(program + QStringLiteral(".ran")); },
                                10000));
    }

    // GIO and systemd's generator look the program up before turning "%%" back into '%', so
    // no session would start such an entry: it is refused, not written.
    void pathsNoSessionStartsAreRefused_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("percent in a folder") << "/opt/100% sure/tavorin";
        // Even the escaped "%%" is refused, since any '%' in the path is enough.
        QTest::newRow("field codes") << "/opt/%f %u %%/tavorin";
    }
    void pathsNoSessionStartsAreRefused() {
        QFETCH(QString, program);
        AutostartEntry entry;
        const QString error = entry.enable(program);
        // The message quotes the program path and names '%' as the cause.
        QCOMPARE(error, QStringLiteral("Cannot start ") + program +
                            QStringLiteral(" at login: sessions do not start a program whose "
                                           "path holds '%'"));
        // A refused path leaves no entry on disk.
        QVERIFY(!QFile::exists(entryPath()));
        QVERIFY(!entry.isEnabled());
    }

    // What cannot be written or removed is reported, and the status keeps telling the truth.
    void failuresAreReported_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<bool>("enabling");
        QTest::newRow("read-only folder") << "read-only folder" << true;
        QTest::newRow("a file where the folder goes") << "file as folder" << true;
        QTest::newRow("a folder where the entry goes, enabling") << "folder as entry" << true;
        QTest::newRow("a folder where the entry goes, disabling") << "folder as entry" << false;
    }
    void failuresAreReported() {
        QFETCH(QString, blocker);
        QFETCH(bool, enabling);
        const QString folder = configHome_.filePath(QStringLiteral("autostart"));
        if (blocker == QLatin1String("read-only folder")) {
            // Root ignores the missing write permission, so the failure could not happen and the
            // row is skipped.
            if (geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QVERIFY(QDir().mkpath(folder));
            // Read and search permission only, so nothing can be created inside the folder.
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        } else if (blocker == QLatin1String("file as folder")) {
            // A plain file where the autostart folder belongs makes creating the folder fail.
            QVERIFY(writeFile(folder, "not a folder"));
        } else {
            // A directory with a child sits at the entry path. It cannot be replaced by a file on
            // enable or removed as one on disable.
            QVERIFY(QDir().mkpath(entryPath() + QStringLiteral("/inside")));
        }
        AutostartEntry entry;
        const QString error =
            enabling ? entry.enable(QStringLiteral("/usr/bin/tavorin")) : entry.disable();
        // Write permission is restored before any check can return, so cleanup can still remove
        // the folder.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(!error.isEmpty(), "the failure was reported as success");
        // The message must mention the autostart location.
        QVERIFY2(error.contains(QStringLiteral("autostart")), qPrintable(error));
        // After a failure the status reports off, whether the attempt was to enable or to disable.
        QVERIFY(!entry.isEnabled());
        // removeRecursively in cleanup deals with directories, so the blocking file is removed
        // here.
        if (blocker == QLatin1String("file as folder"))
            QFile::remove(folder);
    }
};

QTEST_GUILESS_MAIN(AutostartEntryTest)
#include "AutostartEntryTest.moc"
