// What `tavorin layouts` shows of each layout: one JSON object per layout, the entries of its
// --json output. The daemon answers listings with these alone, so listing a thousand layouts
// never carries their windows over the bus.
#pragma once

#include "model/Layout.h"

#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace tavorin {

QJsonObject layoutListingEntry(const Layout& layout);
QJsonArray layoutListing(const std::vector<Layout>& layouts);

} // namespace tavorin
