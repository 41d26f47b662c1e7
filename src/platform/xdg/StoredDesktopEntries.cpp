/*
 * Caches the desktop entry list as JSON, keyed by a SHA-256 fingerprint. desktopEntriesFingerprint
 * hashes the relevant environment variables, the stat data of every application folder and entry
 * file below it, and the stat data of each PATH folder and /etc/alternatives.
 * readStoredDesktopEntries returns the kept list only when both format and fingerprint match.
 * storeDesktopEntries writes through QSaveFile, so a reader sees the old file or the new one,
 * never a partial one. A caller computes the fingerprint once and passes the same value to both.
 */
#include "platform/xdg/StoredDesktopEntries.h"

#include "platform/xdg/XdgFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavorin {

namespace {

// Hashed into the fingerprint and written into the file, so changing it invalidates every kept
// list.
constexpr int storedFormat = 1;
// Folders below an application folder are read as GIO reads them (their entries' ids carry
// the folder's name); a link that loops ends here.
constexpr int deepestFolder = 8;

void addTime(QCryptographicHash& digest, const struct stat& status) {
    // Nanosecond modification time, size and inode all feed the digest, so a change to any of them
    // changes the fingerprint, even within the same second.
    const qint64 fields[] = {qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec),
                             qint64(status.st_size), qint64(status.st_ino)};
    // The raw bytes of the four values are hashed. The digest therefore depends on this machine's
    // byte order, which is enough for comparing runs on the same machine.
    digest.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof(fields)));
}

void addLine(QCryptographicHash& digest, const QByteArray& line) {
    digest.addData(line);
    // Ending each record with a newline keeps adjacent records from running together in the
    // digest.
    digest.addData(QByteArrayView("\n", 1));
}

// Every folder (with its time, which changes when an entry is added, removed or renamed) and
// every entry file (with its time and size, which an edit in place changes) below `folder`.
void addApplicationFolder(QCryptographicHash& digest, const std::string& folder, int depth) {
    struct stat status {};
    // A missing folder still adds a line, so creating it later changes the fingerprint.
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        addLine(digest, QByteArray("absent ") + folder.c_str());
        return;
    }
    addLine(digest, QByteArray("folder ") + folder.c_str());
    addTime(digest, status);
    DIR* listing = ::opendir(folder.c_str());
    // An unreadable folder counts only through its own stat data.
    if (!listing)
        return;
    std::vector<std::string> names;
    while (const dirent* item = ::readdir(listing)) {
        // Hidden names are skipped, which also drops "." and ".." that would otherwise recurse
        // without end.
        if (item->d_name[0] != '.')
            names.emplace_back(item->d_name);
    }
    ::closedir(listing);
    // readdir gives no fixed order, so the names are sorted to make the digest repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + '/' + name;
        struct stat item {};
        // stat follows links, so a linked folder is entered like a real one; this is why the depth
        // is capped.
        if (::stat(path.c_str(), &item) != 0)
            continue;
        // Subfolders recurse up to the cap. Other files count only when their name has something
        // before a ".desktop" suffix.
        if (S_ISDIR(item.st_mode)) {
            if (depth < deepestFolder)
                addApplicationFolder(digest, path, depth + 1);
        } else if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) {
            addLine(digest, QByteArray("entry ") + path.c_str());
            addTime(digest, item);
        }
    }
}

QJsonArray entryJson(const DesktopEntry& entry) {
    // Fields are kept by position (id, name, StartupWMClass, executable), and
    // readStoredDesktopEntries reads them back in that order.
    return {entry.id, entry.name, entry.startupWmClass, entry.executable};
}

QByteArray storedText(const QByteArray& fingerprint, const std::vector<DesktopEntry>& entries) {
    QJsonArray list;
    for (const DesktopEntry& entry : entries)
        list.append(entryJson(entry));
    const QJsonObject document{{QStringLiteral("format"), storedFormat},
                               {QStringLiteral("fingerprint"), QString::fromLatin1(fingerprint)},
                               {QStringLiteral("entries"), list}};
    // Compact output makes the same list and fingerprint give the same bytes each time, which
    // storeDesktopEntries relies on when it compares.
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray desktopEntriesFingerprint(const QProcessEnvironment& environment) {
    QCryptographicHash digest(QCryptographicHash::Sha256);
    addLine(digest, QByteArray::number(storedFormat));
    // Where GIO looks, where it finds programs, and the language of the names it returns.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH", "LANGUAGE", "LC_ALL",
                             "LC_MESSAGES", "LANG"}) {
        const QString key = QString::fromLatin1(name);
        // Unset and set-but-empty are told apart: an unset HOME gives "HOME unset " and an empty
        // one gives "HOME=".
        addLine(digest, QByteArray(name) + (environment.contains(key) ? "=" : " unset ") +
                            environment.value(key).toUtf8());
    }
    // The user's data folder first, then each XDG data folder, each with "/applications" appended.
    const QStringList dataFolders = QStringList{xdgDataHome(environment)} +
                                    xdgDataDirs(environment.value(QStringLiteral("XDG_DATA_DIRS")));
    for (const QString& folder : dataFolders)
        addApplicationFolder(
            digest, QFile::encodeName(folder + QStringLiteral("/applications")).toStdString(), 0);
    // A program installed or removed changes which one an entry's command names, and so does
    // an alternative switched (Debian's links in the search path point into /etc/alternatives).
    QStringList programFolders =
        environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    programFolders << QStringLiteral("/etc/alternatives");
    for (const QString& folder : programFolders) {
        const QByteArray path = QFile::encodeName(folder);
        struct stat status {};
        addLine(digest, QByteArray("program folder ") + path);
        // A missing program folder adds only its name line, so its later appearance changes the
        // digest.
        if (::stat(path.constData(), &status) == 0)
            addTime(digest, status);
    }
    // Hex text, so it fits a JSON string and compares with toLatin1 when read back.
    return digest.result().toHex();
}

QString storedDesktopEntriesPath() {
    return xdgCacheHome(QProcessEnvironment::systemEnvironment()) +
           QStringLiteral("/tavorin/desktop-entries.json");
}

std::optional<std::vector<DesktopEntry>> readStoredDesktopEntries(const QString& path,
                                                                  const QByteArray& fingerprint) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Unparsable text gives an empty object, whose format reads as 0 and so fails the check below.
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    if (document.value(QStringLiteral("format")).toInt() != storedFormat ||
        document.value(QStringLiteral("fingerprint")).toString().toLatin1() != fingerprint)
        return std::nullopt;
    const QJsonValue list = document.value(QStringLiteral("entries"));
    if (!list.isArray())
        return std::nullopt;
    std::vector<DesktopEntry> entries;
    for (const QJsonValue& item : list.toArray()) {
        const QJsonArray fields = item.toArray();
        // An entry that is not exactly four strings rejects the whole file rather than keeping
        // part of it.
        if (fields.size() != 4 ||
            !std::all_of(fields.begin(), fields.end(),
                         [](const QJsonValue& field) { return field.isString(); }))
            return std::nullopt;
        entries.push_back({fields[0].toString(), fields[1].toString(), fields[2].toString(),
                           fields[3].toString()});
    }
    return entries;
}

void storeDesktopEntries(const QString& path, const QByteArray& fingerprint,
                         const std::vector<DesktopEntry>& entries) {
    const QByteArray text = storedText(fingerprint, entries);
    QFile current(path);
    // An identical file is left untouched, which avoids a write on every run.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == text)
        return;
    // Creates the cache folder tree the first time it is needed.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QSaveFile file(path);
    // Without commit, QSaveFile discards its temporary file, so a failed or short write leaves the
    // old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return;
    file.commit();
}

} // namespace tavorin
