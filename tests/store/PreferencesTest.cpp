// The preferences file: value kinds and their absent results, exact bytes, file modes, damaged
// files, and what other processes writing or dying mid-write do to it.
#include "store/Preferences.h"
#include "support/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace tavorin;

namespace {

// The single key that most tests store and read; init clears the store folder before each test and
// each data row, so a value left by one never shows up in the next.
const QString kKey = QStringLiteral("com.brontel.tavorin.sample");

// Which kind a data row stores before reading. BooleanTrue and BooleanFalse go through the same
// setter and differ only in the flag column. Foreign writes a plain JSON string under the key, a
// shape no setter produces, which every getter must then report as absent.
enum class Kind { Absent, Bytes, StringList, BooleanTrue, BooleanFalse, Number, Foreign };

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Parent folders are made first so damaged content can be planted before any Preferences instance
// has created them; writeFailureIsReported also uses this to put a regular file where a folder is
// expected.
void writeRaw(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The stat result is not checked, so a missing path leaves st zeroed and yields 0. The 07777 mask
// drops the file-type bits, so a regular file with mode 0600 compares equal to mode_t(0600).
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// QDir::Hidden is passed so the pattern also matches names that begin with a dot, which entryList
// would otherwise skip.
QStringList filesIn(const QString& dir, const QString& pattern) {
    return QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden);
}

} // namespace

// All test functions share one QTemporaryDir, which lives as long as the test object; init gives
// each test and each data row a clean store inside it.
class PreferencesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The file sits one folder below the temporary directory, so the first write has to create
    // that folder itself.
    QString path() const { return dir_.filePath(QStringLiteral("tavorin/preferences.json")); }

private Q_SLOTS:
    // Runs before every test function and every data row. Removing the folder recursively also
    // clears moved-aside and temporary files left behind earlier, which is what lets later checks
    // expect exactly one moved-aside file or none at all.
    void init() {
        QFile::remove(path());
        QDir(dir_.filePath(QStringLiteral("tavorin"))).removeRecursively();
    }

    // Each kind reads back as itself and as the absent result of every other kind, also after
    // a restart (a fresh instance on the same file).
    void kindsAndAbsentResults_data() {
        // Every row gives what each of the four getters must return afterwards. A kind that is not
        // stored reads as nullopt for bytes and lists, false for booleans and 0.0 for numbers.
        QTest::addColumn<Kind>("stored");
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        QTest::addColumn<std::optional<QStringList>>("list");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<double>("number");
        const std::optional<QByteArray> noBytes;
        const std::optional<QStringList> noList;
        QTest::newRow("absent") << Kind::Absent << noBytes << noList << false << 0.0;
        // Bytes holding list-shaped text must still answer nullopt from stringList.
        QTest::newRow("bytes") << Kind::Bytes << std::optional(QByteArray("[]")) << noList << false
                               << 0.0;
        // An empty item and an item containing a space must come back unchanged and in the same
        // order.
        QTest::newRow("string list") << Kind::StringList << noBytes
                                     << std::optional(QStringList{"A", "", "b c"}) << false << 0.0;
        // An empty list that has been stored must read as an optional holding an empty list, not
        // as nullopt.
        QTest::newRow("empty string list")
            << Kind::StringList << noBytes << std::optional(QStringList{}) << false << 0.0;
        QTest::newRow("true") << Kind::BooleanTrue << noBytes << noList << true << 0.0;
        // A stored false reads the same as an absent boolean, so this row only checks that the
        // other three getters keep reporting absence.
        QTest::newRow("false") << Kind::BooleanFalse << noBytes << noList << false << 0.0;
        QTest::newRow("number") << Kind::Number << noBytes << noList << false << 2.5;
        // Reads must treat a plain string under the key as absent for every kind; the file must
        // not count as damaged.
        QTest::newRow("foreign shape") << Kind::Foreign << noBytes << noList << false << 0.0;
    }
    void kindsAndAbsentResults() {
        QFETCH(Kind, stored);
        QFETCH(std::optional<QByteArray>, bytes);
        QFETCH(std::optional<QStringList>, list);
        QFETCH(bool, flag);
        QFETCH(double, number);

        // prefs is constructed before anything is written. In the Foreign case the file is written
        // behind its back, and pass 0 still expects prefs to report those raw contents.
        Preferences prefs(path());
        switch (stored) {
        case Kind::Absent:
            break;
        case Kind::Bytes:
            QVERIFY(prefs.setBytes(kKey, *bytes));
            break;
        case Kind::StringList:
            QVERIFY(prefs.setStringList(kKey, *list));
            break;
        case Kind::BooleanTrue:
        case Kind::BooleanFalse:
            QVERIFY(prefs.setBoolean(kKey, flag));
            break;
        case Kind::Number:
            QVERIFY(prefs.setNumber(kKey, number));
            break;
        case Kind::Foreign:
            writeRaw(path(), "{\"" + kKey.toUtf8() + "\": \"plain text\"}");
            break;
        }
        // Pass 0 reads through the instance that wrote the value. Pass 1 uses a fresh instance,
        // which can only know the value by loading the file.
        for (int pass = 0; pass < 2; ++pass) {
            Preferences reader(path());
            Preferences& p = pass == 0 ? prefs : reader;
            QCOMPARE(p.bytes(kKey), bytes);
            QCOMPARE(p.stringList(kKey), list);
            QCOMPARE(p.boolean(kKey), flag);
            QCOMPARE(p.number(kKey), number);
        }
        // Removal is only checked where a setter wrote the key. Each read below uses a separate
        // fresh instance, so the removal must have reached the file.
        if (stored != Kind::Absent && stored != Kind::Foreign) {
            QVERIFY(prefs.remove(kKey));
            QCOMPARE(Preferences(path()).bytes(kKey), std::optional<QByteArray>());
            QCOMPARE(Preferences(path()).boolean(kKey), false);
        }
    }

    // Bytes come back exactly, whatever they hold; text stays readable in the file.
    void bytesRoundTripExactly_data() {
        // storedAsText says whether the value is expected as an object with a "text" member or
        // with a "base64" member.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("storedAsText");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("json document") << QByteArray("[{\"name\":\"Work \\\"A\\\"\"}]") << true;
        QTest::newRow("non-ascii text")
            << QByteArray("Z\xc3\xbcrich \xe2\x9c\x93 \xf0\x9f\x98\x80") << true;
        // A byte order mark at the start must force base64, while one further in may stay as text.
        QTest::newRow("leading byte order mark") << QByteArray("\xef\xbb\xbf[]") << false;
        QTest::newRow("inner byte order mark") << QByteArray("[\xef\xbb\xbf]") << true;
        // The explicit lengths keep bytes after an embedded nul; without a length, "a\0b" would
        // stop at the nul and give a one-byte array instead of three bytes.
        QTest::newRow("invalid utf-8") << QByteArray("\xff\xfe\x00\x01", 4) << false;
        QTest::newRow("embedded nul") << QByteArray("a\0b", 3) << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    }
    void bytesRoundTripExactly() {
        QFETCH(QByteArray, value);
        QFETCH(bool, storedAsText);
        // The write and the read use separate instances, so the bytes must survive a round trip
        // through the file.
        QVERIFY(Preferences(path()).setBytes(kKey, value));
        QCOMPARE(Preferences(path()).bytes(kKey), std::optional(value));
        // The raw file is inspected to check the encoding choice: exactly one of the "text" and
        // "base64" members must be present.
        const QJsonObject stored =
            QJsonDocument::fromJson(readAll(path())).object().value(kKey).toObject();
        QCOMPARE(stored.contains(QStringLiteral("text")), storedAsText);
        QCOMPARE(stored.contains(QStringLiteral("base64")), !storedAsText);
    }

    // NaN and infinity are refused with false and a nonempty lastWriteError. The earlier value 3
    // must still be in the file, as a fresh instance shows.
    void nonFiniteNumberIsRefused() {
        Preferences prefs(path());
        QVERIFY(prefs.setNumber(kKey, 3));
        QVERIFY(!prefs.setNumber(kKey, std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(!prefs.setNumber(kKey, std::numeric_limits<double>::infinity()));
        QVERIFY(!prefs.lastWriteError().isEmpty());
        QCOMPARE(Preferences(path()).number(kKey), 3.0);
    }

    // The file must get mode 0600. The folders created for it, both the immediate one and
    // fresh/config further up, must get 0700. directory() must return the folder that holds the
    // file.
    void fileIsPrivate() {
        const QString nested =
            dir_.filePath(QStringLiteral("fresh/config/tavorin/preferences.json"));
        QVERIFY(Preferences(nested).setBoolean(kKey, true));
        QCOMPARE(modeOf(nested), mode_t(0600));
        QCOMPARE(modeOf(QFileInfo(nested).absolutePath()), mode_t(0700));
        QCOMPARE(modeOf(dir_.filePath(QStringLiteral("fresh/config"))), mode_t(0700));
        QCOMPARE(Preferences(nested).directory(), QFileInfo(nested).absolutePath());
    }

    // An absolute XDG_CONFIG_HOME is used as the base; an unset or relative value falls back to
    // ~/.config.
    void defaultPathFollowsXdgConfigHome_data() {
        QTest::addColumn<QByteArray>("xdg");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath() + QStringLiteral("/.config/tavorin/preferences.json");
        QTest::newRow("set") << QByteArray("/x/conf")
                             << QStringLiteral("/x/conf/tavorin/preferences.json");
        // An empty xdg means the variable is unset.
        QTest::newRow("unset") << QByteArray() << home;
        QTest::newRow("relative is ignored") << QByteArray("conf") << home;
    }
    void defaultPathFollowsXdgConfigHome() {
        QFETCH(QByteArray, xdg);
        QFETCH(QString, expected);
        // qgetenv alone cannot tell an unset variable from an empty one, so both the value and
        // whether it was set are saved. The environment is restored before QCOMPARE because a
        // failing compare returns from the test, and the changed variable would otherwise reach
        // later tests.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        const bool hadSaved = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        if (xdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg);
        const QString actual = Preferences::defaultFilePath();
        if (hadSaved)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(actual, expected);
    }

    // A damaged file is renamed, never deleted, the log says where, and the store starts empty,
    // whether the first thing that meets it is a read or a write.
    void unparsableFileIsMovedAside_data() {
        // Each damage kind is tried twice: once when a read meets the file first, and once when a
        // write does.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readFirst");
        for (bool readFirst : {true, false}) {
            const char* when = readFirst ? "read" : "write";
            QTest::addRow("truncated, %s", when) << QByteArray("{\"a\": [1, 2") << readFirst;
            QTest::addRow("array at top, %s", when) << QByteArray("[true]") << readFirst;
            QTest::addRow("empty, %s", when) << QByteArray() << readFirst;
            // The explicit length 10 keeps the leading nul and the bytes after it; without it the
            // content would be empty.
            QTest::addRow("binary, %s", when) << QByteArray("\x00\xff\x10garbage", 10) << readFirst;
        }
    }
    void unparsableFileIsMovedAside() {
        QFETCH(QByteArray, content);
        QFETCH(bool, readFirst);
        writeRaw(path(), content);
        // Captures log lines from here on, so the test can require exactly one of them.
        LogCapture log;
        Preferences prefs(path());
        // A read on the damaged file must return the absent result, and the write that follows
        // must still succeed.
        if (readFirst)
            QCOMPARE(prefs.boolean(QStringLiteral("a")), false);
        QVERIFY(prefs.setBoolean(kKey, true));

        const QString folder = QFileInfo(path()).absolutePath();
        // Exactly one file with the "preferences.json.unreadable-" prefix must exist, and it must
        // hold the original bytes unchanged.
        const QStringList aside = filesIn(folder, QStringLiteral("preferences.json.unreadable-*"));
        QCOMPARE(aside.size(), 1);
        const QString asidePath = QDir(folder).filePath(aside.first());
        QCOMPARE(readAll(asidePath), content);
        // The single log line must name the moved-aside file, so the damaged content can be found.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("Preferences: Could not parse ")) &&
                     log.lines().first().contains(asidePath),
                 qPrintable(log.lines().first()));
        // The store starts empty after the move, so a key such as "a" in the truncated content is
        // not carried into the new file.
        QCOMPARE(QJsonDocument::fromJson(readAll(path())).object().keys(), QStringList{kKey});
    }

    // A reader sees what another writer stored since its last read, and a writer keeps keys it
    // has never read itself.
    void instancesSeeEachOthersWrites() {
        // Two instances on one file stand in for separate readers and writers.
        Preferences a(path());
        Preferences b(path());
        QVERIFY(a.setNumber(QStringLiteral("one"), 1));
        QCOMPARE(b.number(QStringLiteral("one")), 1.0);
        // a never reads "two", yet its later write of "one" must keep that key.
        QVERIFY(b.setNumber(QStringLiteral("two"), 2));
        QVERIFY(a.setNumber(QStringLiteral("one"), 11)); // same size and second as before
        // b must see 11 even so, which means a reader cannot treat an unchanged size and timestamp
        // as proof that the file is unchanged.
        QCOMPARE(b.number(QStringLiteral("one")), 11.0);
        QCOMPARE(a.number(QStringLiteral("two")), 2.0);
        QVERIFY(b.remove(QStringLiteral("one")));
        QCOMPARE(a.number(QStringLiteral("one")), 0.0);
        // The file is deleted outside the store, after which a must report "two" as absent instead
        // of keeping the value it read before.
        QVERIFY(QFile::remove(path()));
        QCOMPARE(a.number(QStringLiteral("two")), 0.0);
    }

    void writeFailureIsReported() {
        const QString blocked = dir_.filePath(QStringLiteral("blocker/preferences.json"));
        // A regular file named "blocker" stops the folder from being created, so the write must
        // fail, set lastWriteError and log the key.
        writeRaw(dir_.filePath(QStringLiteral("blocker")), "a file where the folder should be");
        LogCapture log;
        Preferences prefs(blocked);
        QVERIFY(!prefs.setBoolean(kKey, true));
        QVERIFY(!prefs.lastWriteError().isEmpty());
        QVERIFY(log.containsPrefix(QStringLiteral("Preferences: Failed to write '") + kKey));
        // init only clears the store folder, so this file has to be removed here.
        QVERIFY(QFile::remove(dir_.filePath(QStringLiteral("blocker"))));
    }

    // Two processes writing different keys at the same time: every key of both survives.
    void concurrentProcessesKeepEachOthersKeys() {
        // Three writers use their own prefixes with count keys each. The helper's "keys" mode is
        // expected to store number i under prefix plus i.
        const int count = 150;
        QProcess first;
        QProcess second;
        first.start(
            QStringLiteral(TAVORIN_PREFS_WRITER),
            {QStringLiteral("keys"), path(), QStringLiteral("first."), QString::number(count)});
        second.start(
            QStringLiteral(TAVORIN_PREFS_WRITER),
            {QStringLiteral("keys"), path(), QStringLiteral("second."), QString::number(count)});
        // This process writes its own keys meanwhile.
        Preferences prefs(path());
        // The parent writes its own booleans while the children run, so all three processes
        // contend for the same file.
        for (int i = 0; i < count; ++i)
            QVERIFY(prefs.setBoolean(QStringLiteral("parent.") + QString::number(i), true));
        QVERIFY(first.waitForFinished(240000));
        QVERIFY(second.waitForFinished(240000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);

        // A fresh reader, created after both children have exited, must find all 450 keys.
        Preferences reader(path());
        for (int i = 0; i < count; ++i) {
            QCOMPARE(reader.number(QStringLiteral("first.") + QString::number(i)), double(i));
            QCOMPARE(reader.number(QStringLiteral("second.") + QString::number(i)), double(i));
            QVERIFY(reader.boolean(QStringLiteral("parent.") + QString::number(i)));
        }
    }

    // A writer killed at random moments leaves a file that parses, holding a whole payload that
    // is never older than the one seen before, and every other key.
    void killedWriterLeavesOldOrNewFile() {
        // Written before any writer starts; it must stay true after every kill.
        QVERIFY(Preferences(path()).setBoolean(QStringLiteral("untouched"), true));
        // The seed is printed in failure messages and in the final summary, so a failing sequence
        // of sleeps can be replayed by seeding the generator with it.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // The highest iteration seen in any payload so far; a later read must never show a lower
        // one.
        qint64 lastIteration = 0;
        int killedAfterProgress = 0;
        // Kill within a window that grows while no write completes in it, so a slow disk still
        // sees kills land both inside and between writes.
        int windowMs = 50;
        // Every tenth round without a newer payload doubles the window, up to 2000 ms: 50, 100,
        // 200, 400, 800, 1600, 2000.
        int roundsWithoutProgress = 0;
        for (int round = 0; round < 200; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(TAVORIN_PREFS_WRITER), {QStringLiteral("loop"), path()});
            // The test waits for the helper's first output before it starts the kill timer.
            QVERIFY(writer.waitForReadyRead(10000)); // "ready": about to write
            // bounded excludes its upper limit, so the sleep lasts from 0 to windowMs-1
            // milliseconds.
            QTest::qSleep(static_cast<int>(random.bounded(0, windowMs)));
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished());

            // The raw file is parsed with Qt's reader, so a half-written file fails here with the
            // round and the seed in the message.
            const QByteArray raw = readAll(path());
            QJsonParseError error;
            const QJsonObject object = QJsonDocument::fromJson(raw, &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError,
                     qPrintable(QStringLiteral("round %1, seed %2: %3")
                                    .arg(round)
                                    .arg(seed)
                                    .arg(error.errorString())));
            QCOMPARE(object.value(QStringLiteral("untouched")).toBool(), true);
            const auto payload = Preferences(path()).bytes(QStringLiteral("payload"));
            // A missing payload is only acceptable before any payload has been seen; once one
            // exists, a killed writer must never lose it.
            if (!payload) {
                QCOMPARE(lastIteration, 0);
                if (++roundsWithoutProgress % 10 == 0)
                    windowMs = std::min(windowMs * 2, 2000);
                continue;
            }
            // All lines except the last split element must be identical, so a torn payload shows
            // up as differing lines. The iteration is the second space-separated field; if a line
            // has no space, value(1) is empty and toLongLong gives 0.
            const QList<QByteArray> lines = payload->split('\n');
            const QByteArray first = lines.first();
            for (qsizetype i = 0; i + 1 < lines.size(); ++i)
                QCOMPARE(lines[i], first);
            const qint64 iteration = first.split(' ').value(1).toLongLong();
            QVERIFY2(iteration >= lastIteration, qPrintable(QStringLiteral("seed %1").arg(seed)));
            // A newer iteration resets the no-progress count; a repeated one counts toward
            // widening the window.
            if (iteration > lastIteration) {
                ++killedAfterProgress;
                roundsWithoutProgress = 0;
            } else if (++roundsWithoutProgress % 10 == 0) {
                windowMs = std::min(windowMs * 2, 2000);
            }
            lastIteration = iteration;
        }
        qInfo("seed %u, %lld payloads written, progress seen in %d rounds, kill window %d ms", seed,
              lastIteration, killedAfterProgress, windowMs);
        // At least one kill must have come after a completed write, or the loop never tested a
        // kill against an existing payload.
        QVERIFY(killedAfterProgress > 0);
        // Temporary files of killed writers are cleared by the next write.
        QVERIFY(Preferences(path()).setBoolean(QStringLiteral("untouched"), true));
        // After one more write, no "*.tmp-*" file may remain in the folder.
        QCOMPARE(filesIn(QFileInfo(path()).absolutePath(), QStringLiteral("*.tmp-*")),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "PreferencesTest.moc"
