/*
 * Keeps rows_, a copy of the store's layouts, in step with AppState by working out row-level
 * changes on each layoutsChanged. Roles are answered from that copy, plus state held here: the
 * applying and applied id sets and the cached live display configuration. Display profiles are
 * looked up on each read. Signals from the store, the profiles and the displays become dataChanged
 * for the affected roles across every row, and a pass that changes the row count emits
 * countChanged.
 */
#include "ui/LayoutListModel.h"

#include "displays/DisplayProfileManager.h"
#include "store/AppState.h"
#include "support/BidiText.h"
#include "support/UuidText.h"
#include "triggers/LayoutHotkeyText.h"
#include "ui/ThumbnailItem.h"

#include <QCollator>

#include <algorithm>
#include <map>

namespace tavorin {

LayoutListModel::LayoutListModel(AppState& store, DisplayProfileManager& displays,
                                 LiveConfiguration live, QObject* parent)
    : QAbstractListModel(parent), store_(store), displays_(displays), live_(std::move(live)) {
    rows_ = store_.layouts();
    // Without a live callback, liveConfiguration_ stays default-constructed and refreshDisplays
    // does nothing.
    if (live_)
        liveConfiguration_ = live_();
    connect(&store_, &AppState::layoutsChanged, this, &LayoutListModel::followStore);
    // Only the active mark depends on the last applied id, so only that role is refreshed.
    connect(&store_, &AppState::lastAppliedLayoutIdChanged, this,
            [this] { rowsChanged({IsActiveRole}); });
    connect(&displays_, &DisplayProfileManager::profilesChanged, this, [this] {
        rowsChanged({ProfileNameRole, ProfileSingleDisplayRole});
    });
    connect(&displays_, &DisplayProfileManager::displayChangeProcessed, this,
            &LayoutListModel::refreshDisplays);
}

int LayoutListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> LayoutListModel::roleNames() const {
    return {
        {IdRole, "layoutId"},
        {NameRole, "name"},
        {IconRole, "layoutIcon"},
        {WindowCountRole, "windowCount"},
        {AppCountRole, "appCount"},
        {HotkeyRole, "hotkey"},
        {IsActiveRole, "isActive"},
        {IsApplyingRole, "isApplying"},
        {AppliedRole, "appliedSuccessfully"},
        {WindowsRole, "windows"},
        {AppNamesRole, "appNames"},
        {AppNameListRole, "appNameList"},
        {AppsRole, "apps"},
        {SavedForRole, "savedFor"},
        {MatchesDisplaysRole, "matchesDisplays"},
        {ProfileNameRole, "profileName"},
        {ProfileSingleDisplayRole, "profileSingleDisplay"},
        {AllExcludedRole, "allExcluded"},
    };
}

QVariant LayoutListModel::data(const QModelIndex& index, int role) const {
    // Rows out of range and child indexes are rejected before rows_ is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Layout& layout = rows_[static_cast<size_t>(index.row())];
    // Profiles are searched on each read, and the first whose default layout is this one is used;
    // this is why profilesChanged only needs to refresh the two profile roles.
    const auto profile = [&]() -> const DisplayProfile* {
        for (const DisplayProfile& candidate : displays_.profiles()) {
            if (candidate.defaultLayoutId == layout.id)
                return &candidate;
        }
        return nullptr;
    };
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return layout.name;
    case IdRole:
        return uuidText(layout.id);
    case IconRole:
        return layout.icon;
    case WindowCountRole:
        return static_cast<int>(layout.windows.size());
    case AppCountRole:
        return static_cast<int>(layout.appNames().size());
    case HotkeyRole:
        return heldHotkeyText(layout);
    case IsActiveRole:
        return store_.lastAppliedLayoutId() == layout.id;
    case IsApplyingRole:
        return applying_.contains(layout.id);
    case AppliedRole:
        return applied_.contains(layout.id);
    case WindowsRole:
        return ThumbnailItem::windowsValue(layout.windows);
    case AppNamesRole:
        return joinIsolated(layout.appNames(), QStringLiteral(", "));
    case AppNameListRole:
        return layout.appNames();
    case AppsRole:
        return applicationRows(layout);
    case SavedForRole:
        // Layouts over several virtual desktops say so; one desktop is the ordinary case.
        if (const int desktops = layout.desktopsSpanned(); desktops > 1)
            return tr("%1 • %2 desktops")
                .arg(isolatedText(layout.monitorConfig.description))
                .arg(desktops);
        // One desktop or none gives the plain description; three desktops give the translated "%1
        // • %2 desktops" with the description isolated and 3.
        return layout.monitorConfig.description;
    case MatchesDisplaysRole:
        // This compares against the cached configuration, which only refreshDisplays renews.
        return layout.matchesDisplays(liveConfiguration_);
    case ProfileNameRole: {
        const DisplayProfile* first = profile();
        return first ? first->name : QString();
    }
    case ProfileSingleDisplayRole: {
        const DisplayProfile* first = profile();
        // This is false when no profile applies this layout.
        return first && first->fingerprint.displayCount == 1;
    }
    case AllExcludedRole:
        return layout.allWindowsExcluded();
    default:
        return {};
    }
}

QVariantList LayoutListModel::applicationRows(const Layout& layout) {
    struct Group {
        QString name;
        int count = 0;
        QVariantList windows;
    };
    std::map<QString, Group> groups; // by bundle id, the name of its first window
    for (const WindowInfo& window : layout.windows) {
        // try_emplace keeps the first window's application name for the group; later windows with
        // the same bundle id only add to its count and windows.
        auto [group, added] = groups.try_emplace(window.appBundleId, Group{window.appName, 0, {}});
        ++group->second.count;
        const QString saved = window.windowTitle.value_or(QString()).trimmed();
        // The count is already raised, so untitled windows are numbered by their place within the
        // application; for example, the second window with an empty title becomes "Window 2".
        const QString title = saved.isEmpty() ? tr("Window %1").arg(group->second.count) : saved;
        group->second.windows.append(QVariantMap{
            {QStringLiteral("windowId"), uuidText(window.id)},
            {QStringLiteral("title"), title},
            {QStringLiteral("isolatedTitle"), isolatedText(title)},
            {QStringLiteral("excluded"),
             layout.excludedWindowIds && layout.excludedWindowIds->contains(window.id)},
        });
    }
    // The map orders groups by bundle id; the stable sort then orders by name, so applications
    // with equal names stay in bundle id order.
    std::vector<std::pair<QString, Group>> ordered(groups.begin(), groups.end());
    // Names compare by Unicode scalars after NFC, as the layout's application names do.
    const auto key = [](const QString& name) {
        return name.normalized(QString::NormalizationForm_C).toUcs4();
    };
    std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        return key(a.second.name) < key(b.second.name);
    });
    // An absent exclusion set excludes nothing.
    const QSet<QString> excluded = layout.excludedAppBundleIds.value_or(QSet<QString>());
    QVariantList rows;
    for (const auto& [bundleId, group] : ordered) {
        rows.append(QVariantMap{
            {QStringLiteral("bundleId"), bundleId},
            {QStringLiteral("name"), group.name},
            // For the row's text, where the count follows the name.
            {QStringLiteral("isolatedName"), isolatedText(group.name)},
            {QStringLiteral("count"), group.count},
            {QStringLiteral("excluded"), excluded.contains(bundleId)},
            // Each window on its own, when the application has several.
            {QStringLiteral("windows"), group.count > 1 ? group.windows : QVariantList()},
        });
    }
    return rows;
}

int LayoutListModel::rowOf(const QUuid& id) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const Layout& layout) { return layout.id == id; });
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

// Setting a flag to the value it has does nothing, so repeats emit no dataChanged; an id with no
// row still has its flag kept, with no signal.
void LayoutListModel::setFlag(std::set<QUuid>& flags, const QUuid& id, bool on, int role) {
    if (on == flags.contains(id))
        return;
    if (on)
        flags.insert(id);
    else
        flags.erase(id);
    if (const int row = rowOf(id); row >= 0)
        Q_EMIT dataChanged(index(row), index(row), {role});
}

void LayoutListModel::setApplying(const QUuid& id, bool applying) {
    setFlag(applying_, id, applying, IsApplyingRole);
}

void LayoutListModel::setApplied(const QUuid& id, bool applied) {
    setFlag(applied_, id, applied, AppliedRole);
}

void LayoutListModel::refreshDisplays() {
    if (!live_)
        return;
    MonitorConfiguration now = live_();
    // Only a changed configuration refreshes the matches role.
    if (now == liveConfiguration_)
        return;
    liveConfiguration_ = std::move(now);
    rowsChanged({MatchesDisplaysRole});
}

void LayoutListModel::rowsChanged(const QList<int>& roles) {
    // On an empty model, index(0) is invalid, so no dataChanged is emitted.
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0), index(count() - 1), roles);
}

void LayoutListModel::followStore() {
    const std::vector<Layout>& target = store_.layouts();
    // The count before the pass is taken first, so countChanged reflects the net change of the
    // whole pass.
    const int before = count();

    // Layouts gone from the store leave first, from the back so rows keep their numbers.
    QSet<QUuid> wanted;
    for (const Layout& layout : target)
        wanted.insert(layout.id);
    for (int row = count() - 1; row >= 0; --row) {
        if (!wanted.contains(rows_[static_cast<size_t>(row)].id)) {
            beginRemoveRows({}, row, row);
            rows_.erase(rows_.begin() + row);
            endRemoveRows();
        }
    }
    // Then each position takes its layout: already there, moved, or new.
    for (size_t position = 0; position < target.size(); ++position) {
        const Layout& layout = target[position];
        const int row = static_cast<int>(position);
        // This is evaluated afresh after each move, since moves change rows_.
        const auto inPlace = [&] {
            return position < rows_.size() && rows_[position].id == layout.id;
        };
        // A row dragged down: the one here belongs further on and its neighbour belongs here.
        if (!inPlace() && position + 1 < rows_.size() && rows_[position + 1].id == layout.id) {
            const QUuid here = rows_[position].id;
            const auto belongs =
                std::find_if(target.begin() + row, target.end(),
                             [&](const Layout& candidate) { return candidate.id == here; });
            const auto to = belongs - target.begin();
            // When "to" lies beyond the current rows, the row stays, and the steps below place
            // this position.
            if (belongs != target.end() && to < count()) {
                beginMoveRows({}, row, row, {}, static_cast<int>(to) + 1);
                Layout moved = std::move(rows_[position]);
                rows_.erase(rows_.begin() + row);
                rows_.insert(rows_.begin() + to, std::move(moved));
                endMoveRows();
            }
        }
        if (!inPlace()) {
            // Only rows from this position on are searched, since earlier positions already hold
            // their layouts; std::min keeps the start inside rows_ when there are fewer rows than
            // positions.
            const auto later =
                std::find_if(rows_.begin() + std::min<std::ptrdiff_t>(row, count()), rows_.end(),
                             [&](const Layout& candidate) { return candidate.id == layout.id; });
            if (later != rows_.end()) {
                // A row dragged up.
                const int from = static_cast<int>(later - rows_.begin());
                // Moving up needs no adjustment: the destination lies before the source, so it is
                // the new index itself.
                beginMoveRows({}, from, from, {}, row);
                Layout moved = std::move(*later);
                rows_.erase(later);
                rows_.insert(rows_.begin() + row, std::move(moved));
                endMoveRows();
            } else {
                beginInsertRows({}, row, row);
                // The id was not found at or after this position, so the layout is inserted here
                // as a new row.
                rows_.insert(rows_.begin() + row, layout);
                endInsertRows();
            }
        }
        // Any differing field replaces the row's copy and refreshes every role of that row.
        if (!(rows_[position] == layout)) {
            rows_[position] = layout;
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
    // Rows past the store's end are duplicates of ids already placed.
    if (rows_.size() > target.size()) {
        // Every position up to target.size() now holds its layout, so only the surplus trailing
        // rows are cut.
        beginRemoveRows({}, static_cast<int>(target.size()), count() - 1);
        rows_.resize(target.size());
        endRemoveRows();
    }
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace tavorin
