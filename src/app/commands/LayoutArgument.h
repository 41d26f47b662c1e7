// A layout named on the command line: by its identifier, or by its exact name when exactly
// one layout has it.
#pragma once

#include "model/Layout.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavorin {

std::optional<Layout> layoutFromArgument(const std::vector<Layout>& layouts, const QString& text,
                                         QString* problem);

} // namespace tavorin
