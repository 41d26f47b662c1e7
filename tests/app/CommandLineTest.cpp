// Drives the real `tavorin` binary with a private configuration folder: help and usage errors,
// listing, export and import with their messages, and bad input that must change nothing.
#include "app/TavorinRun.h"
#include "model/LayoutJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "support/Clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

#include <sys/stat.h>

using namespace tavorin;

namespace {

// Builds a layout with one window per entry in apps; a name that appears twice in apps gives two
// windows, so the window count and the distinct app list can differ.
Layout makeLayout(const QString& name, QStringList apps) {
    // The clock is built from one fixed UTC moment, so layouts made by separate calls get their
    // time from the same input and comparisons between them do not depend on when the test runs.
    ManualClock clock(QDateTime(QDate(2026, 2, 3), QTime(4, 5), QTimeZone::utc()));
    std::vector<WindowInfo> windows;
    for (const QString& app : apps) {
        WindowInfo w;
        // Each window gets a fresh random id, so two calls with the same arguments still give
        // layouts that are not equal.
        w.id = QUuid::createUuid();
        w.appBundleId = QStringLiteral("org.example.") + app;
        w.appName = app;
        w.frame = QRectF(0, 0, 800, 600);
        windows.push_back(w);
    }
    // The empty braces pass an empty value for the argument between the icon string and the
    // windows.
    return Layout::make(name, QStringLiteral("star"), {}, windows, clock);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty bytes, which callers cannot tell apart from an
    // empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content) {
    // Creates the parent folder first, so a preferences path under a folder that does not exist
    // yet can be written; a failed open writes nothing and reports nothing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;

    QString prefsPath() const {
        // The same relative path the binary uses under its XDG_CONFIG_HOME, so the test reads and
        // writes the file tavorin sees.
        return home_->filePath(QStringLiteral("tavorin/preferences.json"));
    }
    void seed(const std::vector<Layout>& layouts) {
        // QVERIFY in a helper returns only from the helper: a failed store is recorded, but the
        // calling test goes on.
        QVERIFY(Preferences(prefsPath()).setBytes(prefkeys::layouts, encodeLayouts(layouts).bytes));
    }
    std::optional<QByteArray> storedBytes() const {
        // Yields no value when the layouts key is absent, which lets tests tell "never stored"
        // from "stored empty".
        return Preferences(prefsPath()).bytes(prefkeys::layouts);
    }
    std::vector<Layout> stored() const {
        // An absent key decodes from empty bytes; any decoding error is dropped here and only the
        // layouts field is kept.
        return decodeLayouts(storedBytes().value_or(QByteArray())).layouts;
    }

    // Runs the binary with XDG_CONFIG_HOME set to the given folder, or to this test's temporary
    // folder when none is given, so the user's real preferences are never read or written.
    Run tavorin(const QStringList& args, const QString& configHome = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   configHome.isEmpty() ? home_->path() : configHome);
        // Without a command tavorin starts its tray application, which needs a display.
        env.remove(QStringLiteral("DISPLAY"));
        // Both display variables go, so a call without a command cannot open a window on the
        // desktop running the tests.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return runTavorin(args, env);
    }

    // A failure is one readable line on standard error and nothing on standard output.
    static bool isOneLineError(const Run& run, const QString& prefix) {
        // Exactly one newline, and it is the last character: "tavorin x: bad\n" passes, while an
        // empty stderr, two lines, or a line without its newline fail.
        return run.out.isEmpty() && run.err.startsWith(prefix) && run.err.count(u'\n') == 1 &&
               run.err.endsWith(u'\n');
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so each starts with an empty
    // configuration; replacing the pointer deletes the previous temporary folder.
    void init() { home_ = std::make_unique<QTemporaryDir>(); }

    void helpAndUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        // For a zero exit code the text must appear somewhere in stdout; otherwise stderr must be
        // one line starting with it.
        QTest::addColumn<QString>("expected"); // in stdout on success, starts stderr otherwise
        // With no command and no display variables set, tavorin is expected to fail with status 1
        // rather than the usage status 2.
        QTest::newRow("no command, no display")
            << QStringList{} << 1 << QStringLiteral("tavorin: no display to show Tavorin on");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QStringLiteral("Commands:");
        QTest::newRow("version") << QStringList{"--version"} << 0 << QStringLiteral("tavorin ");
        // One row per subcommand, named for example "export --help", each expecting its own usage
        // line on stdout.
        for (const char* command : {"layouts", "export", "import"}) {
            QTest::addRow("%s --help", command)
                << QStringList{command, "--help"} << 0
                << QStringLiteral("Usage: tavorin %1 [options]").arg(command);
        }
        // Usage mistakes end with status 2, kept distinct from status 1 for commands that ran and
        // failed.
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2
                                         << QStringLiteral("tavorin: unknown command 'frobnicate'");
        QTest::newRow("unknown option") << QStringList{"layouts", "--colour"} << 2
                                        << QStringLiteral("tavorin layouts: Unknown option");
        QTest::newRow("missing file")
            << QStringList{"import"} << 2 << QStringLiteral("tavorin import: missing argument");
        QTest::newRow("extra argument") << QStringList{"export", "a.json", "b.json"} << 2
                                        << QStringLiteral("tavorin export: too many arguments");
    }
    void helpAndUsage() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        const Run run = tavorin(args);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            QVERIFY2(run.out.contains(expected), qPrintable(run.out));
            QCOMPARE(run.err, QString());
        } else {
            QVERIFY2(isOneLineError(run, expected), qPrintable(run.err));
        }
        // Top-level help must list every subcommand on a line of its own, indented by two spaces
        // and followed by a space.
        if (args.value(0) == QLatin1String("--help")) {
            for (const char* command : {"layouts", "export", "import"})
                QVERIFY(run.out.contains(QStringLiteral("\n  %1 ").arg(command)));
        }
        // Checked in every row, failures included: no preferences file may be created by help,
        // version or a usage error.
        QVERIFY(!QFile::exists(prefsPath())); // asking for help writes nothing
    }

    void quitWithNothingRunningFails() {
        // Folders of its own (the lock is beside the configuration, an earlier version's in
        // the runtime folder), so no Tavorin of the user running the tests is ended.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->path());
        // The runtime folder is also pointed at the temporary folder, so a lock from a tavorin
        // running under the test user is not found there either.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_->path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const Run run = runTavorin({QStringLiteral("quit")}, env);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(isOneLineError(run, QStringLiteral("tavorin quit: Tavorin is not running")),
                 qPrintable(run.err));
    }

    void layoutsListsNameWindowsAppsAndHotkey() {
        Layout work = makeLayout(QStringLiteral("Work"), {"Terminal", "Browser", "Terminal"});
        work.hotkey = QStringLiteral("⌘⇧1");
        // The label string and the held modifiers and key code are set apart on purpose: the
        // listing is expected to show "⇧⌘1", rebuilt from the held values in its own order, not
        // the "⌘⇧1" label as written.
        work.hotkeyModifiers = 0x120000;
        work.hotkeyKeyCode = 18;
        // The name carries an escape character and a line break, so the listing checks below can
        // show that neither reaches the terminal nor splits a row.
        const Layout tricky = makeLayout(QStringLiteral("Evil\x1b[2J\nname"), {"Editor"});
        // An imported label naming another combination than the one held: the held one shows.
        Layout lying = makeLayout(QStringLiteral("Lying"), {"Editor"});
        lying.hotkey = QStringLiteral("⌃⇧H");
        lying.hotkeyModifiers = 0x20000;
        lying.hotkeyKeyCode = 0;
        seed({work, tricky, lying});

        const Run text = tavorin({"layouts"});
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.err, QString());
        // Expects one header line plus one line per layout; the tricky name still gives a single
        // row, so its line break must not reach the output as a line break.
        const QStringList lines = text.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("NAME")));
        // simplified() folds the column padding into single spaces: three windows, the apps sorted
        // with duplicates removed ("Terminal, Browser, Terminal" becomes "Browser, Terminal"),
        // then the hotkey.
        QCOMPARE(lines[1].simplified(), QStringLiteral("Work 3 Browser, Terminal ⇧⌘1"));
        // The second window-less label "⌃⇧H" is ignored; the shown "⇧A" comes from the held
        // modifiers and key code.
        QCOMPARE(lines[3].simplified(), QStringLiteral("Lying 1 Editor ⇧A"));
        QVERIFY(!text.out.contains(QChar(0x1b))); // no terminal control from a stored name
        // Only the app is checked on the tricky row, since how the name is rendered there is left
        // open.
        QVERIFY(lines[2].contains(QStringLiteral("Editor")));

        const Run json = tavorin({"layouts", "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(array.size(), 3);
        const QJsonObject first = array[0].toObject();
        // The JSON id is the UUID in upper case without braces.
        QCOMPARE(first[QStringLiteral("id")].toString(),
                 work.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(first[QStringLiteral("name")].toString(), QStringLiteral("Work"));
        QCOMPARE(first[QStringLiteral("windows")].toInt(), 3);
        QCOMPARE(first[QStringLiteral("apps")].toArray(),
                 QJsonArray::fromStringList({"Browser", "Terminal"}));
        QCOMPARE(first[QStringLiteral("hotkey")].toString(), QStringLiteral("⇧⌘1"));
        // A layout without a hotkey gives null, not an empty string.
        QVERIFY(array[1].toObject()[QStringLiteral("hotkey")].isNull());
        QCOMPARE(array[2].toObject()[QStringLiteral("hotkey")].toString(), QStringLiteral("⇧A"));
        // The JSON output keeps the name exactly, escape character included, since JSON escapes
        // it.
        QCOMPARE(array[1].toObject()[QStringLiteral("name")].toString(), tricky.name);
    }

    void layoutsWithNothingStored() {
        const Run run = tavorin({"layouts"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("No saved layouts.\n"));
        // An empty store still prints a JSON array, written as "[" and "]" on two lines.
        QCOMPARE(tavorin({"layouts", "--json"}).out.trimmed(), QStringLiteral("[\n]"));
    }

    void verboseWritesLogLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("logged");
        QTest::newRow("quiet") << QStringList{"layouts"} << false;
        QTest::newRow("before the command") << QStringList{"--verbose", "layouts"} << true;
        QTest::newRow("after the command") << QStringList{"layouts", "--verbose"} << true;
    }
    void verboseWritesLogLines() {
        QFETCH(QStringList, args);
        QFETCH(bool, logged);
        seed({makeLayout(QStringLiteral("Work"), {"A"})});
        const Run run = tavorin(args);
        QCOMPARE(run.exitCode, 0);
        // --verbose is accepted before or after the command, and its only effect here is a log
        // line on stderr; stdout is not checked.
        QCOMPARE(run.err, logged ? QStringLiteral("AppState: Loaded 1 layouts\n") : QString());
    }

    // Export writes the stored document; importing it back adds every layout again.
    void exportThenImport_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        // The message uses "layouts" for zero and three but "layout" for one.
        QTest::newRow("none") << 0 << QStringLiteral("Exported 0 layouts successfully.");
        QTest::newRow("one") << 1 << QStringLiteral("Exported 1 layout successfully.");
        QTest::newRow("three") << 3 << QStringLiteral("Exported 3 layouts successfully.");
    }
    void exportThenImport() {
        QFETCH(int, count);
        QFETCH(QString, message);
        std::vector<Layout> layouts;
        for (int i = 0; i < count; ++i)
            layouts.push_back(makeLayout(QStringLiteral("Layout %1").arg(i), {"A", "B"}));
        seed(layouts);
        const QString file = home_->filePath(QStringLiteral("Tavorin-Layouts.json"));

        // --verbose adds a log line that always says "layouts", unlike the success message on
        // stdout.
        const Run exported = tavorin({"export", file, "--verbose"});
        QCOMPARE(exported.exitCode, 0);
        QCOMPARE(exported.out, message + u'\n');
        QVERIFY(exported.err.contains(
            QStringLiteral("ExportCommand: Exported %1 layouts to %2").arg(count).arg(file)));
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The exported file must equal the stored bytes exactly, not merely decode to the same
        // layouts.
        QCOMPARE(written.readAll(), *storedBytes());

        const Run imported = tavorin({"import", file});
        QCOMPARE(imported.exitCode, 0);
        QCOMPARE(imported.out, QStringLiteral("Layouts imported successfully.\n"));
        // The copies come after the saved ones, under ids of their own.
        const std::vector<Layout> twice = stored();
        // With count 3 the store must then hold 6 layouts: the 3 seeded, then the 3 imported
        // copies in the same order.
        QCOMPARE(twice.size(), size_t(2 * count));
        QSet<QUuid> ids;
        for (int i = 0; i < count; ++i) {
            QVERIFY(twice[size_t(i)] == layouts[size_t(i)]);
            Layout copy = twice[size_t(count + i)];
            // Each copy must get a new id; once its id is set back to the original's, the rest
            // must be equal.
            QVERIFY(copy.id != layouts[size_t(i)].id);
            copy.id = layouts[size_t(i)].id;
            QVERIFY(copy == layouts[size_t(i)]);
        }
        for (const Layout& layout : twice)
            ids.insert(layout.id);
        // A set of all ids having 2 * count members shows no id is shared between any two layouts.
        QCOMPARE(ids.size(), 2 * count);
    }

    // An import whose layouts cannot be stored fails; it never reports success.
    void importIntoUnwritableStoreFails() {
        const QString file = home_->filePath(QStringLiteral("in.json"));
        QFile in(file);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(encodeLayouts({makeLayout(QStringLiteral("Work"), {"A"})}).bytes);
        in.close();
        // A regular file is used as the configuration folder, so the preferences folder below it
        // cannot be created and storing the imported layouts fails.
        const QString notAFolder = home_->filePath(QStringLiteral("config-is-a-file"));
        QFile blocker(notAFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        const Run run = tavorin({"import", file}, notAFolder);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(isOneLineError(run, QStringLiteral("tavorin import: Failed to import: the layouts "
                                                    "could not be stored - ")),
                 qPrintable(run.err));
    }

    void exportFailureIsReported() {
        seed({makeLayout(QStringLiteral("Work"), {"A"})});
        const Run run =
            tavorin({"export", home_->filePath(QStringLiteral("missing/dir/out.json"))});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(isOneLineError(run, QStringLiteral("tavorin export: Failed to save file: ")),
                 qPrintable(run.err));
    }

    // Whatever the file holds, a refused import is one line of error and the stored list stays
    // byte for byte.
    void refusedImportLeavesStoreUntouched_data() {
        QTest::addColumn<QByteArray>("content");
        // Besides a real path, "fifo:" makes a named pipe and "sparse:N" an N-byte sparse file.
        QTest::addColumn<QString>("path"); // empty: a file holding `content`
        QTest::addColumn<QString>("reason");
        const QByteArray valid = encodeLayouts({makeLayout(QStringLiteral("X"), {"A"})}).bytes;
        QTest::newRow("missing file") << QByteArray() << QStringLiteral("/nonexistent/x.json")
                                      << QStringLiteral("No such file");
        // An empty reason matches any message, so this row and those like it only check the
        // error's shape.
        QTest::newRow("directory") << QByteArray() << QStringLiteral("/") << QString();
        QTest::newRow("endless device")
            << QByteArray() << QStringLiteral("/dev/zero") << QStringLiteral("not a regular file");
        // A pipe nobody writes to once made the import wait forever.
        QTest::newRow("pipe without a writer")
            << QByteArray() << QStringLiteral("fifo:") << QStringLiteral("not a regular file");
        QTest::newRow("empty") << QByteArray() << QString() << QString();
        QTest::newRow("not json") << QByteArray("layouts: [work, home]") << QString() << QString();
        QTest::newRow("object at top") << QByteArray("{\"layouts\": []}") << QString() << QString();
        // chopped(10) drops the last ten bytes of a valid document, leaving it cut off
        // mid-structure.
        QTest::newRow("truncated") << valid.chopped(10) << QString() << QString();
        QTest::newRow("wrong type")
            << QByteArray(valid).replace("\"name\":\"X\"", "\"name\":7") << QString() << QString();
        // One million opening brackets and nothing else.
        QTest::newRow("deep nesting") << QByteArray(1000000, '[') << QString() << QString();
        // 104857600 bytes is 100 × 1024 × 1024, made as a sparse file below, so the size check is
        // what refuses it.
        QTest::newRow("100 MB") << QByteArray() << QStringLiteral("sparse:104857600")
                                << QStringLiteral("too large");
        // 60 << 20 is 62914560 letters inside a single JSON string in an array.
        QTest::newRow("huge string")
            << QByteArray("[\"") + QByteArray(60 << 20, 'a') + "\"]" << QString() << QString();
        QTest::newRow("frame X cannot express")
            << QByteArray(valid).replace("[[0,0],[800,600]]", "[[40000,40000],[70000,70000]]")
            << QString() << QStringLiteral("is no frame a window can have");
        // 20 << 20 is 20971520 letters in one name, far above the expected 256-character limit.
        QTest::newRow("name of 20 MB")
            << QByteArray(valid).replace("\"name\":\"X\"",
                                         "\"name\":\"" + QByteArray(20 << 20, 'n') + "\"")
            << QString() << QStringLiteral("a name holds at most 256 characters");
        // A crafted id that would print a forged success over its own error, and retitle
        // the terminal.
        QTest::newRow("escape sequences in an id")
            << QByteArray(valid).replace(
                   "\"id\":\"",
                   "\"id\":\"\\r\\u001b[2KLayouts imported successfully.\\u001b]0;owned\\u0007")
            << QString() << QStringLiteral("Layouts imported successfully.");
    }
    void refusedImportLeavesStoreUntouched() {
        QFETCH(QByteArray, content);
        QFETCH(QString, path);
        QFETCH(QString, reason);
        seed(
            {makeLayout(QStringLiteral("Work"), {"A"}), makeLayout(QStringLiteral("Home"), {"B"})});
        // Kept to compare the stored bytes after the refused import.
        const auto before = storedBytes();
        QString file = path;
        if (path == QStringLiteral("fifo:")) {
            file = home_->filePath(QStringLiteral("pipe"));
            // Mode 0600; no process ever opens the pipe for writing.
            QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        } else if (path.isEmpty() || path.startsWith(QStringLiteral("sparse:"))) {
            file = home_->filePath(QStringLiteral("import.json"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (path.isEmpty())
                f.write(content);
            else
                QVERIFY(f.resize(path.mid(7).toLongLong()));
        }
        const Run run = tavorin({"import", file});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(isOneLineError(run, QStringLiteral("tavorin import: Failed to import: ")),
                 qPrintable(run.err.left(300)));
        // The error may be any line starting with the prefix, but it must include this row's
        // reason when one is given.
        QVERIFY2(run.err.contains(reason), qPrintable(run.err.left(300)));
        // Nothing from the file reaches the terminal as a control character.
        for (const QChar c : run.err.chopped(1))
            QVERIFY2(c >= u' ' && c != u'\u007f', qPrintable(run.err.left(300)));
        // Compared as optional bytes, so the key must still be present with the same content, not
        // just decode alike.
        QCOMPARE(storedBytes(), before);
    }

    // A stored file someone crafted gets the same rules as an import: reported, never shown as
    // a list and never written over.
    void hostileStoredDocumentsAreReportedAndKept_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        const QByteArray layouts = encodeLayouts({makeLayout(QStringLiteral("X"), {"A"})}).bytes;
        // Stored directly under the layouts key, skipping import, so the checks that refuse this
        // frame on import must also run on reading the store.
        QTest::newRow("layout frame beyond 16 bits")
            << QString(prefkeys::layouts)
            << QByteArray(layouts).replace("[[0,0],[800,600]]", "[[40000,40000],[70000,70000]]")
            << QStringList{"layouts"} << QStringLiteral("is no frame a window can have");
        QTest::newRow("layout name of 300 characters")
            << QString(prefkeys::layouts)
            << QByteArray(layouts).replace("\"name\":\"X\"",
                                           "\"name\":\"" + QByteArray(300, 'n') + "\"")
            << QStringList{"layouts"} << QStringLiteral("a name holds at most 256 characters");
        // One schedule whose start hour is a huge negative integer; every other field is well
        // formed.
        const QByteArray schedule =
            R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","layoutId":"0E984725-C51C-4BF4-9960-E1C80E27ABA0","enabled":true,"name":"S","startHour":-9000000000000000000,"startMinute":0,"endHour":17,"endMinute":0,"daysOfWeek":[true,true,true,true,true,true,true]}])";
        QTest::newRow("schedule hour of -9e18")
            << QString(prefkeys::schedules) << schedule << QStringList{"schedules"}
            << QStringLiteral("is outside 0 to 23");
    }
    void hostileStoredDocumentsAreReportedAndKept() {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        // Writes the raw bytes under the key, bypassing any encoding the binary would apply.
        QVERIFY(Preferences(prefsPath()).setBytes(key, stored));
        const Run run = tavorin(args);
        QCOMPARE(run.exitCode, 1);
        // Prefix built from the command, for example "tavorin schedules: the stored".
        QVERIFY2(isOneLineError(run, QStringLiteral("tavorin %1: the stored").arg(args.first())),
                 qPrintable(run.err.left(300)));
        QVERIFY2(run.err.contains(reason), qPrintable(run.err.left(300)));
        // The hostile value must still be stored byte for byte after the failed command.
        QCOMPARE(Preferences(prefsPath()).bytes(key), std::optional<QByteArray>(stored));
    }

    // Layouts name the user's windows: an exported file is the user's alone, whatever the
    // umask says.
    void exportedFileIsPrivate() {
        seed({makeLayout(QStringLiteral("Work"), {"A"})});
        const QString file = home_->filePath(QStringLiteral("out.json"));
        // With umask 0 the child inherits no restriction, so any 0600 result must come from
        // tavorin itself; the old mask is restored right after.
        const mode_t previous = ::umask(0);
        const Run run = tavorin({"export", file});
        ::umask(previous);
        QCOMPARE(run.exitCode, 0);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Masking with 0777 keeps only the permission bits; group and others must have none.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    // A stored list that cannot be read is reported, not shown as an empty list, and kept.
    void unreadableStoreIsReported_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("layouts") << QStringList{"layouts"};
        QTest::newRow("export") << QStringList{"export", "out.json"};
    }
    void unreadableStoreIsReported() {
        QFETCH(QStringList, args);
        // A numeric id does not decode as a layout, making the store unreadable rather than
        // missing.
        QVERIFY(Preferences(prefsPath()).setBytes(prefkeys::layouts, "[{\"id\": 1}]"));
        const Run run = tavorin(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(isOneLineError(run, QStringLiteral("tavorin %1: the stored layouts could not be "
                                                    "read")
                                         .arg(args.first())),
                 qPrintable(run.err));
        // The message must name a copy beside the preferences file, named with this prefix.
        QVERIFY(run.err.contains(home_->filePath(QStringLiteral("tavorin/layouts-unreadable-"))));
        QCOMPARE(storedBytes(), std::optional<QByteArray>("[{\"id\": 1}]"));
    }

    // Schedules and profiles stored in a shape that is not a document are reported like
    // unreadable layouts, kept with a copy, and never written over by an addition.
    void storedValuesOfTheWrongShapeAreKept_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("what");
        const QStringList addSchedule{"schedules", "add",         "Morning",
                                      "Work",      "08:00-09:00", "daily"};
        QTest::newRow("schedules as a bare array")
            << QString(prefkeys::schedules) << QByteArray("[{\"name\": \"Morning\"}]")
            << QStringList{"schedules"} << addSchedule << QStringLiteral("schedules");
        QTest::newRow("schedules as a number")
            << QString(prefkeys::schedules) << QByteArray("7") << QStringList{"schedules"}
            << addSchedule << QStringLiteral("schedules");
        QTest::newRow("profiles as a bare array")
            << QString(prefkeys::displayProfiles) << QByteArray("[{\"name\": \"Desk\"}]")
            << QStringList{"profiles"} << QStringList{} << QStringLiteral("display profiles");
    }
    void storedValuesOfTheWrongShapeAreKept() {
        QFETCH(QString, key);
        QFETCH(QByteArray, json);
        QFETCH(QStringList, list);
        QFETCH(QStringList, change);
        QFETCH(QString, what);
        seed({makeLayout(QStringLiteral("Work"), {"A"})});
        QJsonObject file = QJsonDocument::fromJson(readFile(prefsPath())).object();
        // Wrapping the value in brackets lets a bare scalar such as 7 be parsed, since
        // QJsonDocument only parses an array or object at top level; element 0 is the value
        // itself.
        file.insert(key, QJsonDocument::fromJson("[" + json + "]").array().at(0));
        // The whole preferences file is rewritten with the odd value set directly under its key.
        writeFile(prefsPath(), QJsonDocument(file).toJson());

        const Run listed = tavorin(list);
        QCOMPARE(listed.exitCode, 1);
        QVERIFY2(
            isOneLineError(listed, QStringLiteral("tavorin %1: the stored %2 could not be read")
                                       .arg(list.first(), what)),
            qPrintable(listed.err));
        QVERIFY(listed.err.contains(QStringLiteral("a copy of them is kept at ")));
        // The profiles row has no change command, so only the listing is tried for it.
        if (!change.isEmpty()) {
            const Run changed = tavorin(change);
            QCOMPARE(changed.exitCode, 1);
            QVERIFY2(changed.err.contains(QStringLiteral("could not be read")),
                     qPrintable(changed.err));
        }
        const QJsonObject after = QJsonDocument::fromJson(readFile(prefsPath())).object();
        // Compares the value under the key before and after both commands, so neither listing nor
        // adding replaced it.
        QCOMPARE(after.value(key), file.value(key));
    }

    // A preferences file that cannot be parsed is set aside, and the command that did it says
    // where, once; later commands say nothing of it.
    void setAsidePreferencesAreReportedOnce() {
        // A document cut off inside a string, which cannot be parsed as JSON.
        writeFile(prefsPath(), "{\"com.brontel.tavorin.layouts\": {\"text\": \"[");
        const Run first = tavorin({"layouts"});
        QCOMPARE(first.exitCode, 0);
        QVERIFY2(first.err.startsWith(QStringLiteral("tavorin layouts: warning: the preferences "
                                                     "file could not be read; it was moved to ") +
                                      prefsPath() + QStringLiteral(".unreadable-")),
                 qPrintable(first.err));
        // The warning takes exactly one line, and the command still succeeds with status 0.
        QCOMPARE(first.err.count(u'\n'), 1);
        // The first run moved the file away, so this run starts without one and has nothing to
        // warn about.
        const Run second = tavorin({"layouts"});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.err, QString());
    }

    // A preferences file that is no regular file (a FIFO nobody writes to) fails every
    // command at once instead of hanging it.
    void nonRegularPreferencesFileFailsAtOnce_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("layouts") << QStringList{"layouts"};
        QTest::newRow("schedules") << QStringList{"schedules"};
        QTest::newRow("import") << QStringList{"import", "in.json"};
        // Not the defaults: they are what an absent file holds.
        QTest::newRow("config get") << QStringList{"config", "get"};
        QTest::newRow("config get one key") << QStringList{"config", "get", "auto-apply"};
    }
    void nonRegularPreferencesFileFailsAtOnce() {
        QFETCH(QStringList, args);
        QDir().mkpath(QFileInfo(prefsPath()).absolutePath());
        // The preferences path is a FIFO with no writer, so opening it for reading would block.
        QCOMPARE(::mkfifo(QFile::encodeName(prefsPath()).constData(), 0600), 0);
        writeFile(home_->filePath(QStringLiteral("in.json")),
                  encodeLayouts({makeLayout(QStringLiteral("Work"), {"A"})}).bytes);
        // A QProcess of its own bounds the run at 10 seconds and kills the child after that, so a
        // hang fails the test instead of stopping it.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->path());
        process.setProcessEnvironment(env);
        // The working folder is the temporary folder, so the relative "in.json" of the import row
        // names the file written above.
        process.setWorkingDirectory(home_->path());
        process.start(tavorinPath(), args);
        const bool finished = process.waitForFinished(10000);
        if (!finished)
            process.kill();
        QVERIFY2(finished, "the command hung on the FIFO");
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(process.readAllStandardError().contains("not a regular file"),
                 "the reason is given");
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }

    // An exception inside a command (here: a preferences file larger than the memory the
    // process may have) ends it with a message and status 1 instead of hanging it.
    void commandThatRunsOutOfMemoryEndsWithAMessage() {
        QDir().mkpath(QFileInfo(prefsPath()).absolutePath());
        QFile huge(prefsPath());
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // 3 << 30 is 3221225472 bytes, created sparse, so the disk holds almost nothing while
        // reading it needs more than the limit set below.
        QVERIFY(huge.resize(qint64(3) << 30)); // sparse
        huge.close();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->path());
        process.setProcessEnvironment(env);
        // The shell caps address space at 1500000 KiB, about 1.43 GiB, then exec replaces itself
        // with tavorin, passed as $0, so the exit status is tavorin's own.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("ulimit -v 1500000; exec \"$0\" layouts"), tavorinPath()});
        const bool finished = process.waitForFinished(30000);
        if (!finished)
            process.kill();
        QVERIFY2(finished, "the command hung");
        // A normal exit rules out death by a signal; the status must then be 1 with a message.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("tavorin layouts: not enough memory")),
                 qPrintable(err));
    }
};

// No GUI application object is made in the test process; only the child processes run tavorin.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
