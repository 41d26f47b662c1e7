// What one quick switcher panel holds of its own: the search, the highlighted row, the run it
// started and the mark on the layout that run applied. Every panel starts with a fresh one.
// A click (or Return on the highlighted row) applies a layout; half a second after that run
// ends, the panel asks to close, whatever the run achieved.
#pragma once

#include "ui/QuickSwitcherFilter.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavorin {

class LayoutActions;
class LayoutListModel;
class MenuState;

class QuickSwitcherViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The switcher's state comes from the running Tavorin.")
    Q_PROPERTY(tavorin::QuickSwitcherFilter* rows READ rows CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int highlightedRow READ highlightedRow NOTIFY highlightedRowChanged)
    Q_PROPERTY(bool isApplying READ isApplying NOTIFY isApplyingChanged)
    Q_PROPERTY(QString appliedLayoutId READ appliedLayoutId NOTIFY appliedLayoutIdChanged)
    // Rows can be pressed: nothing is being applied from here and the session allows moving
    // windows.
    Q_PROPERTY(bool rowsEnabled READ rowsEnabled NOTIFY rowsEnabledChanged)
    // The combination that shows and hides the switcher, as every combination is written.
    Q_PROPERTY(QString toggleCombination READ toggleCombination CONSTANT)

public:
    static constexpr int closeDelayMs = 500;

    QuickSwitcherViewState(LayoutListModel& layouts, LayoutActions& actions, MenuState& menu,
                           QObject* parent = nullptr);
    ~QuickSwitcherViewState() override;

    QuickSwitcherFilter* rows() const { return rows_.get(); }
    QString searchText() const { return rows_->searchText(); }
    void setSearchText(const QString& text);
    int highlightedRow() const { return highlightedRow_; }
    bool isApplying() const { return isApplying_; }
    QString appliedLayoutId() const { return appliedLayoutId_; }
    bool rowsEnabled() const;
    static QString toggleCombination();

    // Up and Down: the highlight stays within the rows.
    Q_INVOKABLE void moveHighlight(int rows);
    Q_INVOKABLE void applyRow(int row);
    Q_INVOKABLE void applyHighlighted() { applyRow(highlightedRow_); }
    // Escape.
    Q_INVOKABLE void close() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void searchTextChanged();
    void highlightedRowChanged();
    void isApplyingChanged();
    void appliedLayoutIdChanged();
    void rowsEnabledChanged();
    void closeRequested();

private:
    void setHighlightedRow(int row);
    void setApplying(bool applying);
    // The rows changed under the highlight: keep it on a row, the first after a new search.
    void keepHighlightOnARow();

    LayoutActions& actions_;
    MenuState& menu_;
    std::unique_ptr<QuickSwitcherFilter> rows_;
    int highlightedRow_ = -1;
    bool isApplying_ = false;
    QString applyingLayoutId_;
    QString appliedLayoutId_;
};

} // namespace tavorin
