// What the triggers need of the layout store, as plain calls: the layout list, a lookup by
// identifier and the record that a layout was applied. layoutAccess() wires them to AppState.
#pragma once

#include "model/Layout.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace tavorin {

class AppState;

struct LayoutAccess {
    std::function<std::vector<Layout>()> layouts;
    std::function<std::optional<Layout>(const QUuid&)> layoutWithId;
    std::function<void(const QUuid&)> markApplied;
};

// Calls into `store`, which must outlive every copy.
LayoutAccess layoutAccess(AppState& store);

} // namespace tavorin
