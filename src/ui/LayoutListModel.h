// The saved layouts as the menu's list shows them, one row per layout in store order. It
// follows the store with row-level changes (insert, remove, move, data changed), never a
// reset, so a card keeps its state while other layouts change.
#pragma once

#include "model/Layout.h"

#include <QAbstractListModel>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <set>
#include <vector>

namespace tavorin {

class AppState;
class DisplayProfileManager;

class LayoutListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The layout list comes from the running Tavorin.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        IconRole,
        WindowCountRole,
        AppCountRole,
        HotkeyRole, // the text of the combination the layout holds, or empty
        IsActiveRole,
        IsApplyingRole,
        AppliedRole,  // shows the "Applied!" confirmation
        WindowsRole,  // for the thumbnail
        AppNamesRole, // joined for display
        AppNameListRole,
        AppsRole, // the application list of the card
        SavedForRole,
        MatchesDisplaysRole,
        ProfileNameRole, // the first profile that applies this layout, or empty
        ProfileSingleDisplayRole,
        AllExcludedRole, // it has windows and every one is excluded: nothing to apply
    };
    Q_ENUM(Role)

    using LiveConfiguration = std::function<MonitorConfiguration()>;

    LayoutListModel(AppState& store, DisplayProfileManager& displays, LiveConfiguration live,
                    QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    // -1 when no row has that layout.
    int rowOf(const QUuid& id) const;
    bool isApplying(const QUuid& id) const { return applying_.contains(id); }
    void setApplying(const QUuid& id, bool applying);
    void setApplied(const QUuid& id, bool applied);
    // Reads the connected displays again, for the saved-for marks.
    void refreshDisplays();

    // The application list of a layout: one entry per application, ordered by name.
    static QVariantList applicationRows(const Layout& layout);

Q_SIGNALS:
    void countChanged();

private:
    void followStore();
    void rowsChanged(const QList<int>& roles);
    void setFlag(std::set<QUuid>& flags, const QUuid& id, bool on, int role);

    AppState& store_;
    DisplayProfileManager& displays_;
    LiveConfiguration live_;
    MonitorConfiguration liveConfiguration_;
    std::vector<Layout> rows_;
    std::set<QUuid> applying_;
    std::set<QUuid> applied_;
};

} // namespace tavorin
