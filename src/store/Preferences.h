// The per-user preferences file: one value per key, kept across restarts, shared safely by
// every Tavorin process of the user (the tray application, the daemon, the command line).
//
// File format (preferences.json): one JSON object mapping each key to its value.
//   boolean       JSON true / false
//   number        JSON number
//   string list   JSON array of strings
//   bytes         {"text": "..."} when the bytes are valid UTF-8 without NUL (stored documents
//                 stay readable), otherwise {"base64": "..."}
// A value of any other shape is kept as it is and reads as absent. Reading a key as a kind it
// does not hold gives the absent result of that kind (none, false or 0).
//
// Every write takes an advisory lock on a lock file beside the file, re-reads the file, changes
// only its own key and replaces the file atomically, so two processes writing different keys
// never lose each other's writes, and a process killed mid-write leaves the old or the new file.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace tavorin {

// What an edit makes of the value a key holds on disk now.
struct ValueEdit {
    enum class Outcome { Unchanged, Replace, Remove, Refuse };
    Outcome outcome = Outcome::Unchanged;
    QJsonValue value; // for Replace
    QString reason;   // for Refuse: why nothing may be written

    static ValueEdit unchanged() { return {}; }
    static ValueEdit replace(QJsonValue value) { return {Outcome::Replace, std::move(value), {}}; }
    static ValueEdit refuse(QString reason) { return {Outcome::Refuse, {}, std::move(reason)}; }
};

class Preferences {
public:
    explicit Preferences(QString filePath);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // $XDG_CONFIG_HOME/tavorin/preferences.json, with ~/.config when the variable is unset or
    // not absolute.
    static QString defaultFilePath();

    std::optional<QByteArray> bytes(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    bool boolean(const QString& key) const;
    // The JSON text of whatever the key holds, whatever its kind, or none when absent.
    std::optional<QByteArray> storedJson(const QString& key) const;
    double number(const QString& key) const;

    // Each write returns whether it reached the disk; lastWriteError() says why not.
    bool setBytes(const QString& key, const QByteArray& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool setBoolean(const QString& key, bool value);
    bool setNumber(const QString& key, double value);
    bool remove(const QString& key);

    // A read-modify-write of one key: `edit` is given the key's value as the file holds it
    // under the lock, and what it returns is written before the lock is let go. Changes made
    // this way are never lost to another process's write of the same key. Returns false when
    // the edit refused (lastWriteError() is its reason) or the write failed.
    bool edit(const QString& key, const std::function<ValueEdit(const QJsonValue&)>& change);
    // The raw value of a key, refreshed from the file.
    QJsonValue rawValue(const QString& key) const { return value(key); }
    // The bytes `key` holds as the file was last read, without reading it again, when the
    // reading kept them: once, for the one who decodes a large document, which then need not
    // be converted back from its value. None otherwise (use bytesOf(rawValue(key))).
    std::optional<QByteArray> takeReadBytes(const QString& key) const;
    // How stored bytes are held in the file, both ways; none when `value` holds no bytes.
    static QJsonValue bytesValue(const QByteArray& bytes);
    static std::optional<QByteArray> bytesOf(const QJsonValue& value);
    // The JSON text of any value.
    static QByteArray jsonText(const QJsonValue& value);

    // Where a file that could not be parsed was moved by this instance, until taken: the
    // user is told once, by the process that moved it.
    QString takeSetAsideNotice() { return std::exchange(setAsideNotice_, {}); }

    // How long a write may wait for another process to let go of the file's lock; 0 fails at
    // once when it is held (lastWriteWasLocked() then tells). The daemon never waits, so its
    // main thread stays live, and retries later; a command waits a few seconds.
    static constexpr int commandLockWaitMs = 10000;
    static constexpr int lockReportAfterMs = 5000;
    void setLockWaitMs(int ms) { lockWaitMs_ = ms; }
    bool lastWriteWasLocked() const { return lastWriteLocked_; }

    QString filePath() const { return filePath_; }
    QString directory() const;
    QString lastWriteError() const { return lastWriteError_; }
    // Why the file could not be read the last time it was looked at, or empty.
    QString readError() const {
        refresh();
        return lastReadError_;
    }

private:
    bool write(const QString& key, const std::optional<QJsonValue>& value);
    bool commit(const QString& key, const QJsonObject& object);
    // Logs, once, a lock that another process keeps for long, and its release.
    void noteLockState(bool busy);
    QJsonValue value(const QString& key) const;
    void refresh() const;
    bool load(bool locked) const;
    void setAside(const QString& reason) const;

    QString filePath_;
    QString lastWriteError_;
    int lockWaitMs_ = commandLockWaitMs;
    bool lastWriteLocked_ = false;
    QElapsedTimer lockBusySince_;
    bool lockReported_ = false;
    // The parsed file and an open descriptor of the very file it came from. Holding the file
    // open pins its inode, so a path that still names the same inode has the same content:
    // every writer replaces the file with a new one.
    mutable QJsonObject values_;
    mutable QHash<QString, QByteArray> documents_; // for takeReadBytes()
    mutable int heldFd_ = -1;
    mutable QString lastReadError_;
    mutable QString setAsideNotice_;
};

} // namespace tavorin
