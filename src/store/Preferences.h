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
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavorin {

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

    QString filePath() const { return filePath_; }
    QString directory() const;
    QString lastWriteError() const { return lastWriteError_; }

private:
    bool write(const QString& key, const std::optional<QJsonValue>& value);
    QJsonValue value(const QString& key) const;
    void refresh() const;
    bool load(bool locked) const;
    void setAside(const QString& reason) const;

    QString filePath_;
    QString lastWriteError_;
    // The parsed file and an open descriptor of the very file it came from. Holding the file
    // open pins its inode, so a path that still names the same inode has the same content:
    // every writer replaces the file with a new one.
    mutable QJsonObject values_;
    mutable int heldFd_ = -1;
    mutable QString lastReadError_;
};

} // namespace tavorin
