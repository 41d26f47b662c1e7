/*
 * Fills a LayoutAccess with three lambdas capturing `store` by reference, so every copy forwards
 * to that same AppState.
 */
#include "triggers/LayoutAccess.h"

#include "store/AppState.h"

namespace tavorin {

LayoutAccess layoutAccess(AppState& store) {
    return {[&store] { return store.layouts(); },
            [&store](const QUuid& id) { return store.layoutWithId(id); },
            [&store](const QUuid& id) { store.markApplied(id); }};
}

} // namespace tavorin
