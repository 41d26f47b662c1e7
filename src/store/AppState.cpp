#include "store/AppState.h"

#include "model/LayoutJson.h"
#include "store/PreferenceKeys.h"
#include "store/Preferences.h"
#include "store/UnreadableCopy.h"
#include "support/Clock.h"
#include "support/Log.h"
#include "support/UuidText.h"

#include <QDateTime>

#include <algorithm>

namespace tavorin {

namespace {

const QString kNilUuidText = QStringLiteral("00000000-0000-0000-0000-000000000000");

} // namespace

AppState::AppState(Preferences& prefs, const Clock& clock, QObject* parent)
    : QObject(parent), prefs_(prefs), clock_(clock) {
    loadLayouts();
    loadRecent();
    // Debounced save: every change restarts the timer; it also runs once after construction.
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { saveLayouts(); });
    saveTimer_.start();
}

void AppState::loadLayouts() {
    const std::optional<QByteArray> stored = prefs_.bytes(prefkeys::layouts);
    if (!stored) {
        // A value of another kind (a hand edit, another version) is as unreadable as a broken
        // document and must not be replaced by the empty list either.
        if (const auto foreign = prefs_.storedJson(prefkeys::layouts)) {
            const QString error = QStringLiteral("the stored value is not a document");
            logLine(QStringLiteral("AppState: Failed to load layouts - ") + error);
            loadError_ = error;
            keepStoredValue_ = true;
            keepCopyOfUnreadable(*foreign);
            return;
        }
        logLine(QStringLiteral("AppState: No saved layouts found"));
        return;
    }
    LayoutsDecoding decoded = decodeLayouts(*stored);
    if (!decoded.ok) {
        logLine(QStringLiteral("AppState: Failed to load layouts - ") + decoded.error);
        // An empty list saved now would replace the user's layouts for good: leave the stored
        // value alone until the list is changed, and keep a copy of it in case it ever is.
        loadError_ = decoded.error;
        keepStoredValue_ = true;
        keepCopyOfUnreadable(*stored);
        return;
    }
    layouts_ = std::move(decoded.layouts);
    logLine(QStringLiteral("AppState: Loaded %1 layouts").arg(layouts_.size()));
}

void AppState::keepCopyOfUnreadable(const QByteArray& bytes) {
    const UnreadableCopy copy =
        keepUnreadableCopy(prefs_.directory(), QStringLiteral("layouts"), bytes);
    if (!copy.ok()) {
        logLine(
            QStringLiteral("AppState: Could not keep a copy of the unreadable layouts at %1 - %2")
                .arg(copy.path, copy.error));
        return;
    }
    unreadableCopyPath_ = copy.path;
    if (!copy.alreadyKept)
        logLine(QStringLiteral("AppState: Kept a copy of the unreadable layouts at ") + copy.path);
}

void AppState::loadRecent() {
    const std::optional<QStringList> stored = prefs_.stringList(prefkeys::recentlyApplied);
    if (!stored)
        return;
    for (const QString& text : *stored) {
        const QUuid id = QUuid::fromString(text);
        if (!id.isNull() || text.compare(kNilUuidText, Qt::CaseInsensitive) == 0)
            recentlyAppliedIds_.append(id);
    }
}

void AppState::layoutsWereChanged() {
    keepStoredValue_ = false;
    Q_EMIT layoutsChanged();
    saveTimer_.start();
}

Layout* AppState::firstWithId(const QUuid& id) {
    const auto it = std::find_if(layouts_.begin(), layouts_.end(),
                                 [&](const Layout& layout) { return layout.id == id; });
    return it == layouts_.end() ? nullptr : &*it;
}

void AppState::setLayouts(std::vector<Layout> layouts) {
    layouts_ = std::move(layouts);
    layoutsWereChanged();
}

void AppState::addLayout(const Layout& layout) {
    layouts_.push_back(layout);
    logLine(QStringLiteral("AppState: Added layout '%1' with %2 windows")
                .arg(layout.name)
                .arg(layout.windows.size()));
    layoutsWereChanged();
}

void AppState::removeLayout(const Layout& layout) {
    const auto removed =
        std::erase_if(layouts_, [&](const Layout& candidate) { return candidate.id == layout.id; });
    logLine(QStringLiteral("AppState: Removed layout '%1'").arg(layout.name));
    if (removed > 0)
        layoutsWereChanged();
}

void AppState::updateLayout(Layout layout) {
    Layout* target = firstWithId(layout.id);
    if (!target)
        return;
    layout.updatedAt = Timestamp::fromDateTime(clock_.now());
    *target = std::move(layout);
    logLine(QStringLiteral("AppState: Updated layout '%1'").arg(target->name));
    layoutsWereChanged();
}

void AppState::renameLayout(const QUuid& id, const QString& name) {
    Layout* target = firstWithId(id);
    if (!target)
        return;
    target->name = name;
    target->updatedAt = Timestamp::fromDateTime(clock_.now());
    logLine(QStringLiteral("AppState: Renamed layout to '%1'").arg(name));
    layoutsWereChanged();
}

void AppState::setHotkey(const QUuid& id, const std::optional<QString>& hotkey,
                         std::optional<quint64> modifiers, std::optional<quint16> keyCode) {
    Layout* target = firstWithId(id);
    if (!target)
        return;
    target->hotkey = hotkey;
    target->hotkeyModifiers = modifiers;
    target->hotkeyKeyCode = keyCode;
    target->updatedAt = Timestamp::fromDateTime(clock_.now());
    layoutsWereChanged();
}

void AppState::duplicateLayout(const Layout& source) {
    // A fresh layout: new identity and timestamps, no hotkey, every application included.
    const Layout copy = Layout::make(source.name + QStringLiteral(" (Copy)"), source.icon,
                                     source.monitorConfig, source.windows, clock_);
    addLayout(copy);
    logLine(QStringLiteral("AppState: Duplicated layout '%1' -> '%2'").arg(source.name, copy.name));
}

std::optional<Layout> AppState::layoutWithId(const QUuid& id) const {
    for (const Layout& layout : layouts_) {
        if (layout.id == id)
            return layout;
    }
    return std::nullopt;
}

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
    if (lastAppliedLayoutId_ == id)
        return;
    lastAppliedLayoutId_ = id;
    Q_EMIT lastAppliedLayoutIdChanged();
}

bool AppState::saveLayouts() {
    if (keepStoredValue_) {
        logLine(QStringLiteral("AppState: Not saving layouts - the stored list could not be "
                               "read and is kept until the list is changed"));
        return false;
    }
    const LayoutsEncoding encoded = encodeLayouts(layouts_);
    if (!encoded.ok) {
        logLine(QStringLiteral("AppState: Failed to save layouts - ") + encoded.error);
        return false;
    }
    if (!prefs_.setBytes(prefkeys::layouts, encoded.bytes)) {
        logLine(QStringLiteral("AppState: Failed to save layouts - ") + prefs_.lastWriteError());
        return false;
    }
    logLine(QStringLiteral("AppState: Saved %1 layouts").arg(layouts_.size()));
    return true;
}

bool AppState::saveRecent() {
    QStringList texts;
    texts.reserve(recentlyAppliedIds_.size());
    for (const QUuid& id : recentlyAppliedIds_)
        texts.append(uuidText(id));
    return prefs_.setStringList(prefkeys::recentlyApplied, texts);
}

std::optional<QByteArray> AppState::exportLayouts() const {
    LayoutsEncoding encoded = encodeLayouts(layouts_);
    if (!encoded.ok)
        return std::nullopt;
    return std::move(encoded.bytes);
}

LayoutsImport AppState::importLayouts(const QByteArray& document) {
    LayoutsDecoding decoded = decodeLayouts(document);
    if (!decoded.ok)
        return {false, 0, decoded.error};
    const qsizetype count = static_cast<qsizetype>(decoded.layouts.size());
    // No merging: identifiers and names that already exist are added again.
    std::move(decoded.layouts.begin(), decoded.layouts.end(), std::back_inserter(layouts_));
    logLine(QStringLiteral("AppState: Imported %1 layouts").arg(count));
    if (count > 0)
        layoutsWereChanged();
    return {true, count, {}};
}

} // namespace tavorin
