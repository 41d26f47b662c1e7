/*
 * Keeps the layout list as a StoredList over the stored document, together with the last applied
 * id and a recent list stored under its own key. Every mutator goes through change(), which
 * records an edit closure, emits layoutsChanged and restarts the single-shot save timer;
 * saveLayouts() then stores the pending edits against the list as stored at that moment. Because
 * an edit may run against a list that other processes have changed, each closure looks its layout
 * up by id again instead of holding a pointer or index. importLayouts and takeBack use the
 * ChangeId that change() returns to withdraw exactly one edit when its save is refused.
 */
#include "store/AppState.h"

#include "model/LayoutJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "store/UnreadableCopy.h"
#include "support/Clock.h"
#include "support/Log.h"
#include "support/UuidText.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <memory>

namespace tavorin {

namespace {

const QString kNilUuidText = QStringLiteral("00000000-0000-0000-0000-000000000000");

// Pairs the layouts key with the layout JSON codec; the two lambdas only repackage LayoutsDecoding
// and LayoutsEncoding into the generic list results, and maxLayoutsDocumentBytes is passed as the
// list's size limit.
ListFormat<Layout> layoutsFormat() {
    return {
        prefkeys::layouts,
        QStringLiteral("layouts"),
        QStringLiteral("AppState"),
        QStringLiteral("layouts"),
        [](QByteArrayView json) {
            LayoutsDecoding decoded = decodeLayouts(json);
            return ListDecoding<Layout>{decoded.ok, std::move(decoded.layouts), decoded.error};
        },
        [](const std::vector<Layout>& layouts) {
            LayoutsEncoding encoded = encodeLayouts(layouts);
            return ListEncoding{encoded.ok, std::move(encoded.bytes), encoded.error};
        },
        maxLayoutsDocumentBytes,
    };
}

// The pointer goes into `layouts` and is only valid until that vector is resized; it is null when
// no layout has the id, and with duplicate ids only the first one is found.
Layout* firstWithId(std::vector<Layout>& layouts, const QUuid& id) {
    const auto it = std::find_if(layouts.begin(), layouts.end(),
                                 [&](const Layout& layout) { return layout.id == id; });
    return it == layouts.end() ? nullptr : &*it;
}

bool containsId(const std::vector<Layout>& layouts, const QUuid& id) {
    return std::any_of(layouts.begin(), layouts.end(),
                       [&](const Layout& layout) { return layout.id == id; });
}

} // namespace

// list_ is built from the same Preferences as prefs_; the header declares prefs_ before list_, so
// it is initialised first.
AppState::AppState(Preferences& prefs, const Clock& clock, QObject* parent)
    : QObject(parent), prefs_(prefs), clock_(clock), list_(prefs, layoutsFormat()) {
    loadLayouts();
    loadRecent();
    // Debounced save: every change restarts the timer. It also runs once after construction,
    // which stores the empty list where there is none yet and writes nothing otherwise.
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    // The result is ignored here: saveLayouts records the error itself and restarts this timer
    // when the lock was held.
    connect(&saveTimer_, &QTimer::timeout, this, [this] { saveLayouts(); });
    saveTimer_.start();
}

void AppState::loadLayouts() {
    switch (list_.load()) {
    case StoredList<Layout>::LoadOutcome::Absent:
        logLine(QStringLiteral("AppState: No saved layouts found"));
        break;
    case StoredList<Layout>::LoadOutcome::Unreadable:
        // An empty list saved now would replace the user's layouts for good: the stored value
        // stays until the list is changed, and a copy of it is kept in case it ever is.
        logLine(QStringLiteral("AppState: Failed to load layouts - ") + list_.loadError(),
                LogPriority::error);
        break;
    case StoredList<Layout>::LoadOutcome::Loaded:
        logLine(QStringLiteral("AppState: Loaded %1 layouts").arg(list_.items().size()));
        break;
    }
}

// The whole vector is compared, so the signal fires only when the reread, with the pending edits
// still on top of it, actually differs; unlike loadLayouts, the load outcome is not logged.
void AppState::reloadLayouts() {
    const std::vector<Layout> before = list_.items();
    list_.load();
    if (list_.items() != before)
        Q_EMIT layoutsChanged();
}

void AppState::loadRecent() {
    // stringList gives nullopt when the value is missing, is not an array, or has any element that
    // is not a string, so one bad element discards the whole stored list.
    const std::optional<QStringList> stored = prefs_.stringList(prefkeys::recentlyApplied);
    if (!stored)
        return;
    for (const QString& text : *stored) {
        const QUuid id = QUuid::fromString(text);
        // QUuid::fromString gives the null id both for text it cannot parse and for the nil text
        // itself; the comparison keeps a stored nil id while dropping unparsable entries.
        if (!id.isNull() || text.compare(kNilUuidText, Qt::CaseInsensitive) == 0)
            recentlyAppliedIds_.append(id);
    }
}

// The id is taken before the signal, so a slot that makes its own change does not alter what this
// call returns; restarting the timer moves the save to saveDelayMs after the newest change.
AppState::ChangeId AppState::change(StoredList<Layout>::Edit edit) {
    const ChangeId id = list_.edit(std::move(edit));
    Q_EMIT layoutsChanged();
    saveTimer_.start();
    return id;
}

void AppState::takeBack(ChangeId change, const QString& what) {
    // When withdraw reports false, nothing is logged or signalled.
    if (!list_.withdraw(change))
        return;
    logLine(QStringLiteral("AppState: Took back %1 - it could not be stored").arg(what));
    Q_EMIT layoutsChanged();
}

bool AppState::knows(const QUuid& id) const {
    return containsId(list_.items(), id);
}

void AppState::setLayouts(std::vector<Layout> layouts) {
    // The layouts known now that the new list leaves out are removed; any the list stored by
    // then holds beyond those were added elsewhere and stay, after the new list.
    QSet<QUuid> known;
    for (const Layout& layout : list_.items())
        known.insert(layout.id);
    // Example: known {A,B}, new list [B], and the list as stored by save time [A,B,C] gives [B,C]:
    // A was left out on purpose, while C came from elsewhere.
    change([known = std::move(known), layouts = std::move(layouts)](std::vector<Layout>& list) {
        std::vector<Layout> result = layouts;
        for (const Layout& layout : list) {
            if (!known.contains(layout.id) && !containsId(layouts, layout.id))
                result.push_back(layout);
        }
        list = std::move(result);
    });
}

void AppState::moveLayout(const QUuid& id, const QUuid& targetId) {
    // positionOf returns the list size for an id that is not found, and the guard below treats
    // that as no move.
    change([id, targetId](std::vector<Layout>& list) {
        const auto positionOf = [&](const QUuid& wanted) {
            return std::find_if(list.begin(), list.end(),
                                [&](const Layout& layout) { return layout.id == wanted; }) -
                   list.begin();
        };
        const auto from = positionOf(id);
        const auto to = positionOf(targetId);
        const auto size = static_cast<std::ptrdiff_t>(list.size());
        if (from >= size || to >= size || from == to)
            return;
        // Erasing first shifts later positions down by one: [A,B,C,D] moving A onto C gives
        // [B,C,A,D], and moving D onto B gives [A,D,B,C]. Moving down lands after the target;
        // moving up lands before it.
        Layout moved = std::move(list[static_cast<size_t>(from)]);
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, std::move(moved));
    });
}

void AppState::toggleExcludedApp(const QUuid& id, const QString& bundleId) {
    change([id, bundleId](std::vector<Layout>& list) {
        Layout* layout = firstWithId(list, id);
        if (!layout)
            return;
        QSet<QString> excluded = layout->excludedAppBundleIds.value_or(QSet<QString>());
        // remove reports false when the value was absent, and that is what turns the call into a
        // toggle.
        if (!excluded.remove(bundleId))
            excluded.insert(bundleId);
        layout->excludedAppBundleIds =
            excluded.isEmpty() ? std::nullopt : std::optional<QSet<QString>>(excluded);
    });
}

void AppState::toggleExcludedWindow(const QUuid& id, const QUuid& windowId) {
    change([id, windowId](std::vector<Layout>& list) {
        Layout* layout = firstWithId(list, id);
        if (!layout)
            return;
        QSet<QUuid> excluded = layout->excludedWindowIds.value_or(QSet<QUuid>());
        if (!excluded.remove(windowId))
            excluded.insert(windowId);
        layout->excludedWindowIds =
            excluded.isEmpty() ? std::nullopt : std::optional<QSet<QUuid>>(excluded);
    });
}

void AppState::addLayout(const Layout& layout) {
    // The layout is appended as given, id included, and no check is made against the ids already
    // listed.
    change([layout](std::vector<Layout>& list) { list.push_back(layout); });
    logLine(QStringLiteral("AppState: Added layout '%1' with %2 windows")
                .arg(layout.name)
                .arg(layout.windows.size()));
}

void AppState::removeLayout(const Layout& layout) {
    // Presence is checked against the list in memory, but the erase runs by id on whatever list
    // the edit is applied to, and it removes every entry with that id.
    const bool present = knows(layout.id);
    logLine(QStringLiteral("AppState: Removed layout '%1'").arg(layout.name));
    if (present) {
        change([id = layout.id](std::vector<Layout>& list) {
            std::erase_if(list, [&](const Layout& candidate) { return candidate.id == id; });
        });
    }
}

void AppState::withdrawLayout(const QUuid& id) {
    // The lookup is made for the name in the log; an unknown id changes nothing and logs nothing.
    const std::optional<Layout> layout = layoutWithId(id);
    if (!layout)
        return;
    change([id](std::vector<Layout>& list) {
        std::erase_if(list, [&](const Layout& candidate) { return candidate.id == id; });
    });
    logLine(QStringLiteral("AppState: Took back layout '%1' - it could not be stored")
                .arg(layout->name));
}

void AppState::updateLayout(Layout layout) {
    if (!knows(layout.id))
        return;
    // The timestamp is taken once here rather than inside the closure, so the list in memory and
    // any later run of the edit carry the same updatedAt.
    layout.updatedAt = Timestamp::fromDateTime(clock_.now());
    const QString name = layout.name;
    // The matching entry is replaced whole, so every field comes from `layout`, whatever the
    // stored copy held.
    change([layout = std::move(layout)](std::vector<Layout>& list) {
        if (Layout* target = firstWithId(list, layout.id))
            *target = layout;
    });
    logLine(QStringLiteral("AppState: Updated layout '%1'").arg(name));
}

void AppState::renameLayout(const QUuid& id, const QString& name) {
    if (!knows(id))
        return;
    const Timestamp now = Timestamp::fromDateTime(clock_.now());
    change([id, name, now](std::vector<Layout>& list) {
        if (Layout* target = firstWithId(list, id)) {
            target->name = name;
            target->updatedAt = now;
        }
    });
    logLine(QStringLiteral("AppState: Renamed layout to '%1'").arg(name));
}

void AppState::setHotkey(const QUuid& id, const std::optional<QString>& hotkey,
                         std::optional<quint64> modifiers, std::optional<quint16> keyCode) {
    if (!knows(id))
        return;
    const Timestamp now = Timestamp::fromDateTime(clock_.now());
    // [=] copies id, the three optionals and now into the closure, which outlives this call until
    // the save.
    change([=](std::vector<Layout>& list) {
        if (Layout* target = firstWithId(list, id)) {
            target->hotkey = hotkey;
            target->hotkeyModifiers = modifiers;
            target->hotkeyKeyCode = keyCode;
            target->updatedAt = now;
        }
    });
}

void AppState::duplicateLayout(const Layout& source) {
    // A fresh layout: new identity and timestamps, no hotkey, every application included.
    const Layout copy = Layout::make(source.name + QStringLiteral(" (Copy)"), source.icon,
                                     source.monitorConfig, source.windows, clock_);
    // The suffix is added without checking for an existing name, so duplicating "Work (Copy)"
    // gives "Work (Copy) (Copy)".
    addLayout(copy);
    logLine(QStringLiteral("AppState: Duplicated layout '%1' -> '%2'").arg(source.name, copy.name));
}

std::optional<Layout> AppState::layoutWithId(const QUuid& id) const {
    for (const Layout& layout : layouts()) {
        if (layout.id == id)
            return layout;
    }
    return std::nullopt;
}

// This moves id to the front: [B,A,C] becomes [A,B,C] when A is marked. A sixth entry is cut to
// maxRecentlyApplied. The list is saved at once rather than debounced, and the save's result is
// not checked.
void AppState::markApplied(const QUuid& id) {
    setLastAppliedLayoutId(id);
    recentlyAppliedIds_.removeAll(id);
    recentlyAppliedIds_.prepend(id);
    if (recentlyAppliedIds_.size() > maxRecentlyApplied)
        recentlyAppliedIds_.resize(maxRecentlyApplied);
    Q_EMIT recentlyAppliedIdsChanged();
    saveRecent();
}

void AppState::setLastAppliedLayoutId(std::optional<QUuid> id) {
    // Two empty optionals, or the same id, count as equal, and no signal is emitted.
    if (lastAppliedLayoutId_ == id)
        return;
    lastAppliedLayoutId_ = id;
    Q_EMIT lastAppliedLayoutIdChanged();
}

bool AppState::saveLayouts() {
    // Stopping first means a direct call replaces the pending debounced save; only the locked case
    // starts the timer again.
    saveTimer_.stop();
    // The copy lets the signal below report layouts that other processes stored and that the save
    // brought into the list.
    const std::vector<Layout> before = list_.items();
    const ListSave saved = list_.save();
    lastSaveError_ = saved.error;
    lastSaveRefused_ = saved.outcome == ListSave::Outcome::Refused;
    lastSaveLocked_ = saved.lockHeld;
    switch (saved.outcome) {
    case ListSave::Outcome::KeptUnreadable:
        // The save's own error is replaced, so callers read why the stored value was unreadable.
        lastSaveError_ = QStringLiteral("the stored list could not be read - ") + loadError();
        logLine(QStringLiteral("AppState: Not saving layouts - the stored list could not be "
                               "read and is kept until the list is changed"),
                LogPriority::error);
        return false;
    case ListSave::Outcome::Refused:
    case ListSave::Outcome::Failed:
        logLine(QStringLiteral("AppState: Failed to save layouts - ") + saved.error,
                LogPriority::error);
        // The changes are kept; they are stored once the holder lets go.
        if (saved.lockHeld)
            saveTimer_.start();
        return false;
    case ListSave::Outcome::Stored:
        break;
    }
    logLine(QStringLiteral("AppState: Saved %1 layouts").arg(list_.items().size()));
    // What others stored meanwhile is in the list now.
    if (list_.items() != before)
        Q_EMIT layoutsChanged();
    return true;
}

bool AppState::saveRecent() {
    // Stored as the application it records: the list as stored now with these in front.
    const QList<QUuid> mine = recentlyAppliedIds_;
    return prefs_.edit(prefkeys::recentlyApplied, [&](const QJsonValue& current) {
        QStringList texts;
        for (const QUuid& id : mine)
            texts.append(uuidText(id));
        if (current.isArray()) {
            for (const QJsonValue& element : current.toArray()) {
                const QUuid id = QUuid::fromString(element.toString());
                // Stored ids already in `mine` are skipped, so mine [A,B] over stored [C,A,D]
                // gives [A,B,C,D] before the cut to five.
                if (!id.isNull() && !mine.contains(id))
                    texts.append(uuidText(id));
            }
        }
        texts = texts.mid(0, maxRecentlyApplied);
        return ValueEdit::replace(QJsonArray::fromStringList(texts));
    });
}

// Returns nullopt when the encoder reports failure.
std::optional<QByteArray> AppState::exportLayouts() const {
    LayoutsEncoding encoded = encodeLayouts(layouts());
    if (!encoded.ok)
        return std::nullopt;
    return std::move(encoded.bytes);
}

LayoutsImport AppState::importLayouts(const QByteArray& document) {
    LayoutsDecoding decoded = decodeLayouts(document);
    if (!decoded.ok)
        return {false, 0, decoded.error};
    const qsizetype count = static_cast<qsizetype>(decoded.layouts.size());
    // An empty document succeeds without touching the list or the file.
    if (count == 0)
        return {true, 0, {}};
    // Refused before anything is written when the list as it is now would already be too
    // large with them; the save checks again against the list as stored then.
    std::vector<Layout> projected = layouts();
    projected.insert(projected.end(), decoded.layouts.begin(), decoded.layouts.end());
    // When encoding the projected list fails, this check is skipped and the save decides.
    if (const LayoutsEncoding encoded = encodeLayouts(projected);
        encoded.ok && encoded.bytes.size() > maxLayoutsDocumentBytes)
        return {false, 0, list_.tooLarge(encoded.bytes.size())};
    // Earlier changes go first, so a refusal below takes back the import alone.
    // (A lock held elsewhere only delays them; the import then waits with them.)
    if (list_.hasPendingEdits() && !saveLayouts() && !lastSaveLocked_)
        return {false, 0, QStringLiteral("the layouts could not be stored - ") + lastSaveError_};

    // The new ids are chosen once, so the list in memory and the stored one agree.
    auto newIds = std::make_shared<QHash<int, QUuid>>();
    const ChangeId import =
        change([imported = std::move(decoded.layouts), newIds](std::vector<Layout>& list) {
            // `taken` is rebuilt from the list the edit runs on, so a run against the list as
            // stored then sees ids that other processes added since.
            QSet<QUuid> taken;
            for (const Layout& layout : list)
                taken.insert(layout.id);
            for (int i = 0; i < int(imported.size()); ++i) {
                Layout layout = imported[size_t(i)];
                // The id chosen for index i the first time is reused on every later run, so memory
                // and file agree; an index that only collides on a later run gets its new id then.
                if (taken.contains(layout.id)) {
                    if (!newIds->contains(i))
                        newIds->insert(i, QUuid::createUuid());
                    layout.id = newIds->value(i);
                }
                // Adding each imported id to `taken` also catches a document that lists the same
                // id twice.
                taken.insert(layout.id);
                list.push_back(std::move(layout));
            }
        });
    const bool stored = saveLayouts();
    // The edit is kept and count reports the layouts waiting, while ok stays false.
    if (!stored && lastSaveLocked_) {
        LayoutsImport waiting{false, count,
                              QStringLiteral("the layouts could not be stored yet - ") +
                                  lastSaveError_};
        waiting.waitsForLock = true;
        return waiting;
    }
    if (!stored) {
        // Taken back: the caller hears of the failure, so the import must not be stored later.
        const QString error =
            lastSaveRefused_
                ? lastSaveError_
                : QStringLiteral("the layouts could not be stored - ") + lastSaveError_;
        // lastSaveRefused_ selects the message: a refused content error is passed on as it is, and
        // a disk failure gets a prefix.
        takeBack(import, QStringLiteral("%1 imported layouts").arg(count));
        return {false, 0, error};
    }
    logLine(QStringLiteral("AppState: Imported %1 layouts").arg(count));
    return {true, count, {}};
}

} // namespace tavorin
