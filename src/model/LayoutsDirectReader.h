// Reads a layouts document straight from its bytes into records, without building a JSON tree
// first: the stored list of a thousand layouts is read at every start of every process.
//
// It only ever answers for documents that are plainly well formed. Anything it is not sure
// of (a syntax error, a missing key, a value out of range, a key given twice, a number that
// would need rounding rules it does not share with the checked reader) makes it answer
// nothing, and the caller reads the document the checked way, which decides and explains.
// So whatever it does read, the checked reader reads to the same records.
#pragma once

#include "model/Layout.h"

#include <QByteArrayView>

#include <optional>
#include <vector>

namespace tavorin {

std::optional<std::vector<Layout>> readLayoutsDirectly(QByteArrayView json);

} // namespace tavorin
