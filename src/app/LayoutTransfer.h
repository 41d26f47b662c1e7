// Export to and import from a layouts file, with the texts the user sees for each outcome.
// Shared by the menu and the command line so both say the same thing.
#pragma once

#include "store/AppState.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tavorin {

class StoreAccess;

// What export and import need of the stores: the command line reaches them through a store
// access, the tray application holds them itself.
struct LayoutDocuments {
    std::function<std::optional<QByteArray>()> exportDocument;
    std::function<qsizetype()> layoutCount;
    std::function<LayoutsImport(const QByteArray&)> importDocument;
};
LayoutDocuments layoutDocuments(StoreAccess& store);
LayoutDocuments layoutDocuments(AppState& store);

struct TransferOutcome {
    bool ok = false;
    QString message;     // the success or error text shown to the user
    qsizetype count = 0; // layouts written or added
};

// Writes the document of all layouts to `path` as a whole, replacing the file. On success logs
// "<logComponent>: Exported <n> layouts to <path>".
TransferOutcome exportLayoutsToFile(const LayoutDocuments& store, const QString& path,
                                    const QString& logComponent);
TransferOutcome exportLayoutsToFile(StoreAccess& store, const QString& path,
                                    const QString& logComponent);

// Reads `path` and adds its layouts; a file that is not a layouts document changes nothing.
// On success logs "<logComponent>: Imported layouts from <path>".
TransferOutcome importLayoutsFromFile(const LayoutDocuments& store, const QString& path,
                                      const QString& logComponent);
TransferOutcome importLayoutsFromFile(StoreAccess& store, const QString& path,
                                      const QString& logComponent);

} // namespace tavorin
