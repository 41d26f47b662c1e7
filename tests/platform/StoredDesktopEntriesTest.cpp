// The kept desktop entries: read back as stored, and refused once anything they were read
// from has changed, so a quick listing never names applications from an outdated list.
#include "platform/xdg/StoredDesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace tavorin;

namespace {

// Each test gets its own tree under one temporary directory, so the data folders, the program
// folder and the kept file all start absent and are removed with the test.
struct Folders {
    QTemporaryDir root;
    QString home() const { return root.filePath(QStringLiteral("data-home")); }
    QString system() const { return root.filePath(QStringLiteral("data")); }
    QString programs() const { return root.filePath(QStringLiteral("bin")); }
    QString kept() const { return root.filePath(QStringLiteral("cache/desktop-entries.json")); }

    // The environment is built empty rather than copied from the running process, so the
    // fingerprint can depend only on folders and values the test controls: HOME, both XDG data
    // variables, PATH and LANG.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), root.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home());
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), system());
        environment.insert(QStringLiteral("PATH"), programs());
        environment.insert(QStringLiteral("LANG"), QStringLiteral("en_GB.UTF-8"));
        return environment;
    }
};

// Parent folders are made first because nothing else creates cache/ or the applications/ folders;
// the result is false when opening fails or fewer bytes than given were written, so a setup
// failure fails the test instead of passing silently.
bool writeFile(const QString& path, const QByteArray& text,
               QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(mode) && file.write(text) == text.size();
}

const QByteArray entryText = "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor\n";

// One entry carries non-ASCII letters and guillemets, so text must survive the round trip exactly;
// the other has only an id and three null strings, so empty fields must survive too.
const std::vector<DesktopEntry> someEntries{
    {QStringLiteral("org.example.Editor"), QStringLiteral("Éditeur «texte»"),
     QStringLiteral("Editor"), QStringLiteral("/usr/bin/editor")},
    {QStringLiteral("kde4-viewer"), QString(), QString(), QString()},
};

// The four fields are compared one by one; the two-range form of std::equal also returns false
// when the lengths differ, so a missing or extra entry fails the comparison.
bool sameEntries(const std::vector<DesktopEntry>& a, const std::vector<DesktopEntry>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const DesktopEntry& x, const DesktopEntry& y) {
            return x.id == y.id && x.name == y.name && x.startupWmClass == y.startupWmClass &&
                   x.executable == y.executable;
        });
}

} // namespace

class StoredDesktopEntriesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keptListReadsBackWhileNothingChanged();
    void aChangeMakesTheKeptListStale_data();
    void aChangeMakesTheKeptListStale();
    void aDamagedFileIsNotUsed_data();
    void aDamagedFileIsNotUsed();
    void theSameListIsNotWrittenAgain();
};

void StoredDesktopEntriesTest::keptListReadsBackWhileNothingChanged() {
    Folders folders;
    QVERIFY(writeFile(folders.home() + QStringLiteral("/applications/org.example.Editor.desktop"),
                      entryText));
    // The fingerprint is taken after the entry exists and before storing, as a real listing would
    // take it.
    const QByteArray fingerprint = desktopEntriesFingerprint(folders.environment());
    storeDesktopEntries(folders.kept(), fingerprint, someEntries);
    // A second fingerprint with nothing changed must give the same bytes; otherwise every read
    // would be refused and the kept list would never be used.
    QCOMPARE(desktopEntriesFingerprint(folders.environment()), fingerprint);
    const auto read = readStoredDesktopEntries(folders.kept(), fingerprint);
    QVERIFY(read);
    QVERIFY(sameEntries(*read, someEntries));
}

void StoredDesktopEntriesTest::aChangeMakesTheKeptListStale_data() {
    using Change = std::function<bool(const Folders&, QProcessEnvironment&)>;
    QTest::addColumn<Change>("change");
    const QString editor = QStringLiteral("/applications/org.example.Editor.desktop");
    QTest::newRow("an entry installed") << Change([](const Folders& f, QProcessEnvironment&) {
        return writeFile(f.system() + QStringLiteral("/applications/org.example.New.desktop"),
                         entryText);
    });
    // A new file one folder deeper must still count, so the fingerprint has to reach below the top
    // applications folder.
    QTest::newRow("an entry installed in a subfolder") << Change([](const Folders& f,
                                                                    QProcessEnvironment&) {
        return writeFile(f.system() + QStringLiteral("/applications/kde4/new.desktop"), entryText);
    });
    QTest::newRow("an entry removed") << Change([editor](const Folders& f, QProcessEnvironment&) {
        return QFile::remove(f.home() + editor);
    });
    // An editor that writes in place leaves the folder as it was.
    QTest::newRow("an entry edited in place")
        << Change([editor](const Folders& f, QProcessEnvironment&) {
               // Appending alters the file's contents and time but not the folder's list of names,
               // so only a fingerprint that looks at the files themselves sees this change.
               return writeFile(f.home() + editor, "StartupWMClass=Other\n", QIODevice::Append);
           });
    // A program appearing on PATH must count as well, so the program folder belongs to what the
    // fingerprint covers.
    QTest::newRow("a program installed") << Change([](const Folders& f, QProcessEnvironment&) {
        return writeFile(f.programs() + QStringLiteral("/editor"), "#!/bin/sh\n");
    });
    QTest::newRow("another language") << Change([](const Folders&, QProcessEnvironment& e) {
        // LANGUAGE is absent from the base environment; adding it must change the fingerprint.
        e.insert(QStringLiteral("LANGUAGE"), QStringLiteral("fr"));
        return true;
    });
    QTest::newRow("other data folders") << Change([](const Folders& f, QProcessEnvironment& e) {
        // The added folder does not exist and adds no entries, yet the new value must still count,
        // so the variable itself is part of the fingerprint and not only what is found through it.
        e.insert(QStringLiteral("XDG_DATA_DIRS"), f.system() + QStringLiteral(":/nonexistent"));
        return true;
    });
}

void StoredDesktopEntriesTest::aChangeMakesTheKeptListStale() {
    QFETCH(std::function<bool(const Folders&, QProcessEnvironment&)>, change);
    Folders folders;
    QVERIFY(writeFile(folders.home() + QStringLiteral("/applications/org.example.Editor.desktop"),
                      entryText));
    // Both folders exist before storing, so the install rows add a file to a folder that was
    // already there instead of creating the folder.
    QVERIFY(QDir().mkpath(folders.system() + QStringLiteral("/applications")));
    QVERIFY(QDir().mkpath(folders.programs()));
    QProcessEnvironment environment = folders.environment();
    storeDesktopEntries(folders.kept(), desktopEntriesFingerprint(environment), someEntries);
    // Times on some file systems are coarse: the change must show in more than a time.
    QTest::qWait(20);
    QVERIFY(change(folders, environment));
    // The fingerprint is recomputed from the possibly altered environment, and reading with it
    // must be refused.
    QVERIFY(!readStoredDesktopEntries(folders.kept(), desktopEntriesFingerprint(environment)));
}

// Every row names the fingerprint "F", the same one the read passes, so any refusal comes from the
// file's shape and not from a fingerprint mismatch.
void StoredDesktopEntriesTest::aDamagedFileIsNotUsed_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    // The JSON stops inside a string, as a write interrupted partway would leave it.
    QTest::newRow("cut short") << QByteArray(R"({"format":1,"fingerprint":"F","entries":[["a")");
    QTest::newRow("another format") << QByteArray(R"({"format":2,"fingerprint":"F","entries":[]})");
    QTest::newRow("entries not a list")
        << QByteArray(R"({"format":1,"fingerprint":"F","entries":{}})");
    // An entry must have four fields; the whole file at the end of the test has four.
    QTest::newRow("an entry of three fields")
        << QByteArray(R"({"format":1,"fingerprint":"F","entries":[["a","b","c"]]})");
    QTest::newRow("a field not text")
        << QByteArray(R"({"format":1,"fingerprint":"F","entries":[["a","b",3,"d"]]})");
}

void StoredDesktopEntriesTest::aDamagedFileIsNotUsed() {
    QFETCH(QByteArray, text);
    Folders folders;
    // The damaged text goes at the same path the read uses.
    QVERIFY(writeFile(folders.kept(), text));
    QVERIFY(!readStoredDesktopEntries(folders.kept(), "F"));
    // The same shapes, whole, are read.
    QVERIFY(writeFile(folders.kept(),
                      R"({"format":1,"fingerprint":"F","entries":[["a","b","c","d"]]})"));
    // The same path with a whole file is read, showing the refusal above came from the damaged
    // contents.
    QVERIFY(readStoredDesktopEntries(folders.kept(), "F"));
}

// Every full listing offers its list; the file is written only when it says something new.
void StoredDesktopEntriesTest::theSameListIsNotWrittenAgain() {
    Folders folders;
    storeDesktopEntries(folders.kept(), "F", someEntries);
    // The file's time is the witness of a rewrite, so the wait below must let a rewrite show a
    // later time.
    const QDateTime written = QFileInfo(folders.kept()).lastModified();
    QTest::qWait(20);
    storeDesktopEntries(folders.kept(), "F", someEntries);
    // Storing an unchanged fingerprint and list leaves the time as it was.
    QCOMPARE(QFileInfo(folders.kept()).lastModified(), written);
    // A new fingerprint is something new, so it is written and a read with "G" succeeds.
    storeDesktopEntries(folders.kept(), "G", someEntries);
    QVERIFY(readStoredDesktopEntries(folders.kept(), "G"));
}

// The test runs with a QCoreApplication only, with no GUI application.
QTEST_GUILESS_MAIN(StoredDesktopEntriesTest)
#include "StoredDesktopEntriesTest.moc"
