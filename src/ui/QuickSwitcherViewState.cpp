/*
 * Holds one switcher panel's state: an owned QuickSwitcherFilter over the layouts, the highlighted
 * row and whether an apply is running. A new search moves the highlight to the first match, and
 * count changes keep it on an existing row. applyRow starts LayoutActions::apply for the row's id.
 * The matching applyFinished records the applied id, ends applying and asks for closing after
 * closeDelayMs.
 */
#include "ui/QuickSwitcherViewState.h"

#include "triggers/KeyCombination.h"
#include "ui/LayoutActions.h"
#include "ui/LayoutListModel.h"
#include "ui/MenuState.h"

#include <QTimer>

#include <algorithm>

namespace tavorin {

// Formatted from quickSwitcherCombination, so the shown hint follows that combination.
QString QuickSwitcherViewState::toggleCombination() {
    return hotkeyDisplayString(quickSwitcherCombination.modifierFlags,
                               quickSwitcherCombination.keyCode);
}

QuickSwitcherViewState::QuickSwitcherViewState(LayoutListModel& layouts, LayoutActions& actions,
                                               MenuState& menu, QObject* parent)
    : QObject(parent), actions_(actions), menu_(menu),
      rows_(std::make_unique<QuickSwitcherFilter>(layouts)) {
    connect(rows_.get(), &QuickSwitcherFilter::countChanged, this,
            &QuickSwitcherViewState::keepHighlightOnARow);
    connect(&menu_, &MenuState::accessibilityChanged, this,
            &QuickSwitcherViewState::rowsEnabledChanged);
    // A finished run is ignored when nothing was started here or it is for another layout, so a
    // run started elsewhere does not close this panel.
    connect(&actions_, &LayoutActions::applyFinished, this, [this](const QString& layoutId) {
        if (!isApplying_ || layoutId != applyingLayoutId_)
            return;
        appliedLayoutId_ = layoutId;
        Q_EMIT appliedLayoutIdChanged();
        setApplying(false);
        QTimer::singleShot(closeDelayMs, this, &QuickSwitcherViewState::closeRequested);
    });
    // Puts the highlight on a valid row, or -1 when there are none, before the view first reads
    // it.
    keepHighlightOnARow();
}

QuickSwitcherViewState::~QuickSwitcherViewState() = default;

void QuickSwitcherViewState::setSearchText(const QString& text) {
    if (text == rows_->searchText())
        return;
    rows_->setSearchText(text);
    Q_EMIT searchTextChanged();
    // For example, typing that narrows five rows to two highlights row 0; no matches gives -1.
    setHighlightedRow(rows_->count() > 0 ? 0 : -1);
}

bool QuickSwitcherViewState::rowsEnabled() const {
    return !isApplying_ && menu_.accessibilityGranted();
}

void QuickSwitcherViewState::moveHighlight(int rows) {
    if (rows_->count() == 0)
        return;
    // Clamped, not wrapped: moving -1 from row 0 stays at 0, and moving +5 from row 1 of 3 stops
    // at 2.
    setHighlightedRow(std::clamp(highlightedRow_ + rows, 0, rows_->count() - 1));
}

void QuickSwitcherViewState::applyRow(int row) {
    if (!rowsEnabled() || row < 0 || row >= rows_->count())
        return;
    const QString layoutId = rows_->index(row, 0).data(LayoutListModel::IdRole).toString();
    // Set before apply runs, so an applyFinished emitted during that call still matches.
    applyingLayoutId_ = layoutId;
    setApplying(true);
    // The layout was removed a moment ago: nothing runs, and the row is gone by now.
    if (!actions_.apply(layoutId))
        setApplying(false);
}

void QuickSwitcherViewState::setHighlightedRow(int row) {
    if (row == highlightedRow_)
        return;
    highlightedRow_ = row;
    Q_EMIT highlightedRowChanged();
}

void QuickSwitcherViewState::setApplying(bool applying) {
    if (applying == isApplying_)
        return;
    isApplying_ = applying;
    Q_EMIT isApplyingChanged();
    // rowsEnabled depends on isApplying_, so both are notified.
    Q_EMIT rowsEnabledChanged();
}

void QuickSwitcherViewState::keepHighlightOnARow() {
    const int count = rows_->count();
    // For example, a highlight of 4 with 3 rows becomes 2, and -1 becomes 0 once a row exists.
    if (count == 0)
        setHighlightedRow(-1);
    else
        setHighlightedRow(std::clamp(highlightedRow_, 0, count - 1));
}

} // namespace tavorin
