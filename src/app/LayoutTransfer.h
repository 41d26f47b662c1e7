// Export to and import from a layouts file, with the texts the user sees for each outcome.
// Shared by the menu and the command line so both say the same thing.
#pragma once

#include <QString>

namespace tavorin {

class StoreAccess;

struct TransferOutcome {
    bool ok = false;
    QString message; // the success or error text shown to the user
};

// Writes the document of all layouts to `path` as a whole, replacing the file. On success logs
// "<logComponent>: Exported <n> layouts to <path>".
TransferOutcome exportLayoutsToFile(StoreAccess& store, const QString& path,
                                    const QString& logComponent);

// Reads `path` and adds its layouts; a file that is not a layouts document changes nothing.
// On success logs "<logComponent>: Imported layouts from <path>".
TransferOutcome importLayoutsFromFile(StoreAccess& store, const QString& path,
                                      const QString& logComponent);

} // namespace tavorin
