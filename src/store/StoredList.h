// A list kept under one key of the preferences file (the layouts, the schedules, the display
// profiles), shared by every Tavorin process of the user.
//
// A process never writes back a list it read earlier: each change is recorded as the edit the
// user asked for (add this, rename that) and applied at once to the list in memory; a save
// re-reads the stored list under the file's lock, applies the recorded edits to it and stores
// the result. So a change another process stored meanwhile survives, and a process that
// changed nothing writes nothing (it only stores the empty list where there is none yet).
#pragma once

#include "store/Preferences.h"
#include "store/UnreadableCopy.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tavorin {

template <typename T> struct ListDecoding {
    bool ok = false;
    std::vector<T> items;
    QString error;
};

struct ListEncoding {
    bool ok = false;
    QByteArray bytes;
    QString error;
};

template <typename T> struct ListFormat {
    QString key;
    QString stem;  // kept copies of an unreadable value: <stem>-unreadable-<time>.json
    QString owner; // log lines: "<owner>: Kept a copy of the unreadable <what> at ..."
    QString what;
    std::function<ListDecoding<T>(QByteArrayView)> decode;
    std::function<ListEncoding(const std::vector<T>&)> encode;
    // The largest document that still reads back; a save that would store more is refused.
    qsizetype maxBytes = -1;
};

// What a save came to.
struct ListSave {
    enum class Outcome { Stored, KeptUnreadable, Refused, Failed };
    Outcome outcome = Outcome::Stored;
    QString error;         // for Refused and Failed
    bool lockHeld = false; // Failed only because another process holds the file's lock

    bool ok() const { return outcome == Outcome::Stored; }
};

template <typename T> class StoredList {
public:
    using Edit = std::function<void(std::vector<T>&)>;
    // Names an edit until it is stored, so that it can be taken back.
    using EditId = quint64;
    enum class LoadOutcome { Absent, Loaded, Unreadable };

    StoredList(Preferences& prefs, ListFormat<T> format)
        : prefs_(prefs), format_(std::move(format)) {}

    // Reads the stored list; edits not saved yet stay on top of it.
    LoadOutcome load() {
        const QJsonValue stored = prefs_.rawValue(format_.key);
        // Reading again what was read or stored last changes nothing, and large lists take
        // long to decode.
        if (lastSeen_ && *lastSeen_ == stored && loadError_.isEmpty() && !stored.isUndefined()) {
            prefs_.takeReadBytes(format_.key); // not needed: let them go
            return LoadOutcome::Loaded;
        }
        lastSeen_ = stored;
        loadError_.clear();
        if (stored.isUndefined()) {
            setBase({});
            return LoadOutcome::Absent;
        }
        const std::optional<QByteArray> read = prefs_.takeReadBytes(format_.key);
        ListDecoding<T> decoded = read ? format_.decode(*read) : decodeStored(stored);
        if (!decoded.ok) {
            // A value of another kind (a hand edit, another version) is as unreadable as a
            // broken document: neither may be replaced by an empty list unnoticed.
            loadError_ = decoded.error;
            unreadableCopyPath_ = keepCopy(stored);
            setBase({});
            return LoadOutcome::Unreadable;
        }
        setBase(std::move(decoded.items));
        return LoadOutcome::Loaded;
    }

    const std::vector<T>& items() const { return items_; }
    // Why the stored list could not be read at the last load, or empty.
    QString loadError() const { return loadError_; }
    QString unreadableCopyPath() const { return unreadableCopyPath_; }
    bool hasPendingEdits() const { return !pending_.empty(); }

    EditId edit(Edit change) {
        if (pending_.empty())
            base_ = items_;
        change(items_);
        pending_.push_back({++lastEditId_, std::move(change)});
        return lastEditId_;
    }
    // The newest edit made, stored or not; 0 before the first.
    EditId lastEditId() const { return lastEditId_; }

    // Takes back an edit not stored yet, as though it had never been made: the edits made
    // after it stay. False when it is not pending (stored already, or taken back).
    bool withdraw(EditId id) {
        const auto erased =
            std::erase_if(pending_, [id](const PendingEdit& pending) { return pending.id == id; });
        if (erased == 0)
            return false;
        rebuild();
        return true;
    }

    // Applies the edits not saved yet to the list as stored now, under the file's lock, and
    // stores the result. Without edits, only a missing list is stored (as the empty list).
    ListSave save() {
        if (pending_.empty() && !loadError_.isEmpty())
            return {ListSave::Outcome::KeptUnreadable, {}, false};
        std::vector<T> result;
        bool applied = false;
        QJsonValue storedValue;
        QString refusal;
        const bool ok = prefs_.edit(format_.key, [&](const QJsonValue& current) {
            if (pending_.empty() && !current.isUndefined())
                return ValueEdit::unchanged();
            if (!current.isUndefined()) {
                ListDecoding<T> decoded = decodeStored(current);
                if (decoded.ok) {
                    result = std::move(decoded.items);
                } else {
                    // The user changed the list while the stored one cannot be read: theirs
                    // replaces it, and a copy of the old value stays beside the file.
                    unreadableCopyPath_ = keepCopy(current);
                }
            }
            for (const PendingEdit& pending : pending_)
                pending.change(result);
            const ListEncoding encoded = format_.encode(result);
            if (!encoded.ok) {
                refusal = encoded.error;
                return ValueEdit::refuse(refusal);
            }
            if (format_.maxBytes >= 0 && encoded.bytes.size() > format_.maxBytes) {
                refusal = tooLarge(encoded.bytes.size());
                return ValueEdit::refuse(refusal);
            }
            applied = true;
            storedValue = Preferences::bytesValue(encoded.bytes);
            return ValueEdit::replace(storedValue);
        });
        if (!ok) {
            if (!refusal.isEmpty())
                return {ListSave::Outcome::Refused, refusal, false};
            return {ListSave::Outcome::Failed, prefs_.lastWriteError(),
                    prefs_.lastWriteWasLocked()};
        }
        if (applied) {
            lastSeen_ = storedValue;
            pending_.clear();
            loadError_.clear();
            setBase(std::move(result));
        }
        return {ListSave::Outcome::Stored, {}, false};
    }

    // The text a save refuses a document of `bytes` bytes with.
    QString tooLarge(qsizetype bytes) const {
        constexpr double mib = 1024.0 * 1024.0;
        return QStringLiteral("the stored %1 would grow to %2 MiB, more than the %3 MiB Tavorin "
                              "can read back")
            .arg(format_.what)
            .arg(bytes / mib, 0, 'f', 1)
            .arg(format_.maxBytes / mib, 0, 'f', 0);
    }

    const ListFormat<T>& format() const { return format_; }

private:
    ListDecoding<T> decodeStored(const QJsonValue& stored) const {
        const std::optional<QByteArray> bytes = Preferences::bytesOf(stored);
        if (!bytes)
            return {false, {}, QStringLiteral("the stored value is not a document")};
        return format_.decode(*bytes);
    }

    QString keepCopy(const QJsonValue& stored) const {
        const std::optional<QByteArray> bytes = Preferences::bytesOf(stored);
        return keepUnreadableCopy(prefs_, format_.stem,
                                  bytes ? *bytes : Preferences::jsonText(stored), format_.owner,
                                  format_.what);
    }

    // The list as read or stored, with the pending edits on top.
    void setBase(std::vector<T> list) {
        base_ = std::move(list);
        rebuild();
    }
    void rebuild() {
        if (pending_.empty()) {
            items_ = std::move(base_);
            base_ = {};
            return;
        }
        items_ = base_;
        for (const PendingEdit& pending : pending_)
            pending.change(items_);
    }

    struct PendingEdit {
        EditId id;
        Edit change;
    };

    Preferences& prefs_;
    ListFormat<T> format_;
    // The list as last read or stored, kept apart only while edits are pending: a thousand
    // layouts need not be held twice. Without pending edits, items_ is that list.
    std::vector<T> base_;
    std::vector<T> items_; // base_ with the pending edits
    std::vector<PendingEdit> pending_;
    EditId lastEditId_ = 0;
    std::optional<QJsonValue> lastSeen_; // the stored value base_ came from
    QString loadError_;
    QString unreadableCopyPath_;
};

} // namespace tavorin
