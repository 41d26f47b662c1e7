// The quick switcher's rows: the saved layouts in store order, narrowed to those whose name or
// one of whose applications contains the search text, ignoring letter case the way the user's
// language does. An empty search keeps every layout; a search of spaces is a real search.
#pragma once

#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tavorin {

class QuickSwitcherFilter : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The switcher's rows come from the running Tavorin.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit QuickSwitcherFilter(QAbstractItemModel& layouts, QObject* parent = nullptr);

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    int count() const { return rowCount(); }

    // Whether `text` contains `part`, both already lowered with the filter's locale.
    static bool containsFolded(const QString& text, const QString& part);

Q_SIGNALS:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // The lowered name and application names of a source row, made when first needed: the
    // list is filtered again on every keystroke, and lowering is the costly part.
    const QStringList& foldedTexts(int sourceRow) const;
    void forgetFoldedTexts();

    QLocale locale_;
    QString searchText_;
    QString foldedSearch_;
    mutable std::vector<QStringList> folded_;
    mutable std::vector<bool> foldedKnown_;
};

} // namespace tavorin
