#include "ui/QuickSwitcherFilter.h"

#include "ui/LayoutListModel.h"

namespace tavorin {

QuickSwitcherFilter::QuickSwitcherFilter(QAbstractItemModel& layouts, QObject* parent)
    : QSortFilterProxyModel(parent) {
    // Only the names and the application names decide; other roles change often (applying).
    const auto forget = [this] { forgetFoldedTexts(); };
    connect(&layouts, &QAbstractItemModel::rowsAboutToBeInserted, this, forget);
    connect(&layouts, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
    connect(&layouts, &QAbstractItemModel::rowsAboutToBeMoved, this, forget);
    connect(&layouts, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    connect(&layouts, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                if (!roles.isEmpty() && !roles.contains(LayoutListModel::NameRole) &&
                    !roles.contains(LayoutListModel::AppNameListRole))
                    return;
                for (int row = from.row(); row <= to.row(); ++row)
                    if (row < static_cast<int>(foldedKnown_.size()))
                        foldedKnown_[row] = false;
            });
    // After the handlers above, so the rows are filtered with what they say now.
    setSourceModel(&layouts);
    setFilterRole(LayoutListModel::NameRole);
    setDynamicSortFilter(true);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &QuickSwitcherFilter::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &QuickSwitcherFilter::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &QuickSwitcherFilter::countChanged);
    // Panels are made ahead of being shown: lowering every name now keeps it off the first
    // keystroke.
    for (int row = 0; row < layouts.rowCount(); ++row)
        foldedTexts(row);
}

void QuickSwitcherFilter::setSearchText(const QString& text) {
    if (text == searchText_)
        return;
    searchText_ = text;
    foldedSearch_ = locale_.toLower(text);
    invalidateRowsFilter();
    Q_EMIT countChanged();
}

bool QuickSwitcherFilter::containsFolded(const QString& text, const QString& part) {
    // Lowering with the locale handles the language's own letters (the Turkish dotted I); the
    // case-insensitive comparison then catches what lowering alone leaves apart (ß and SS).
    return text.contains(part, Qt::CaseInsensitive);
}

bool QuickSwitcherFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (foldedSearch_.isEmpty())
        return true;
    for (const QString& text : foldedTexts(sourceRow))
        if (containsFolded(text, foldedSearch_))
            return true;
    return false;
}

const QStringList& QuickSwitcherFilter::foldedTexts(int sourceRow) const {
    const auto rows = static_cast<size_t>(sourceModel()->rowCount());
    if (folded_.size() != rows) {
        folded_.assign(rows, {});
        foldedKnown_.assign(rows, false);
    }
    const auto row = static_cast<size_t>(sourceRow);
    if (!foldedKnown_[row]) {
        const QModelIndex index = sourceModel()->index(sourceRow, 0);
        QStringList texts{locale_.toLower(index.data(LayoutListModel::NameRole).toString())};
        for (const QString& app : index.data(LayoutListModel::AppNameListRole).toStringList())
            texts << locale_.toLower(app);
        folded_[row] = std::move(texts);
        foldedKnown_[row] = true;
    }
    return folded_[row];
}

void QuickSwitcherFilter::forgetFoldedTexts() {
    folded_.clear();
    foldedKnown_.clear();
}

} // namespace tavorin
