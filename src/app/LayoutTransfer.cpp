#include "app/LayoutTransfer.h"

#include "app/storeaccess/StoreAccess.h"
#include "model/LayoutJson.h"
#include "support/Log.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavorin {

namespace {

template <typename Store> LayoutDocuments documentsOf(Store& store) {
    return {[&store] { return store.exportLayouts(); },
            [&store] { return static_cast<qsizetype>(store.layouts().size()); },
            [&store](const QByteArray& document) { return store.importLayouts(document); }};
}

} // namespace

LayoutDocuments layoutDocuments(StoreAccess& store) {
    return documentsOf(store);
}

LayoutDocuments layoutDocuments(AppState& store) {
    return documentsOf(store);
}

TransferOutcome exportLayoutsToFile(StoreAccess& store, const QString& path,
                                    const QString& logComponent) {
    return exportLayoutsToFile(layoutDocuments(store), path, logComponent);
}

TransferOutcome importLayoutsFromFile(StoreAccess& store, const QString& path,
                                      const QString& logComponent) {
    return importLayoutsFromFile(layoutDocuments(store), path, logComponent);
}

TransferOutcome exportLayoutsToFile(const LayoutDocuments& store, const QString& path,
                                    const QString& logComponent) {
    const std::optional<QByteArray> document = store.exportDocument();
    if (!document)
        return {false, QStringLiteral("Failed to encode layouts for export.")};
    const qsizetype count = store.layoutCount();

    // Written as a whole: a failure leaves any earlier file at that path as it was. Layouts
    // name the user's windows, so the file is the user's alone, as the store is.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0 ||
        file.write(*document) != document->size() || !file.commit()) {
        return {false, QStringLiteral("Failed to save file: ") + file.errorString()};
    }
    logLine(QStringLiteral("%1: Exported %2 layouts to %3").arg(logComponent).arg(count).arg(path));
    return {true,
            QStringLiteral("Exported %1 layout%2 successfully.")
                .arg(count)
                .arg(count == 1 ? QString() : QStringLiteral("s")),
            count};
}

TransferOutcome importLayoutsFromFile(const LayoutDocuments& store, const QString& path,
                                      const QString& logComponent) {
    const QString failed = QStringLiteral("Failed to import: ");
    // Opened without waiting (a pipe with no writer would block the open itself) and refused
    // unless it is a regular file: devices and pipes never end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {false, failed + QString::fromLocal8Bit(std::strerror(errno))};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {false, failed + QStringLiteral("not a regular file")};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {false, failed + file.errorString()};
    }
    // Read at most one byte more than any layouts document may hold, so that a huge file or an
    // endless one (a device, a pipe) is refused without being read whole.
    const QByteArray content = file.read(maxLayoutsDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {false, failed + file.errorString()};
    if (content.size() > maxLayoutsDocumentBytes) {
        return {false, failed + QStringLiteral("the file is larger than %1 MiB, too large for a "
                                               "layouts file")
                                    .arg(maxLayoutsDocumentBytes / (1024 * 1024))};
    }
    const LayoutsImport result = store.importDocument(content);
    if (!result.ok)
        return {false, failed + result.error};
    logLine(QStringLiteral("%1: Imported layouts from %2").arg(logComponent, path));
    return {true, QStringLiteral("Layouts imported successfully."), result.count};
}

} // namespace tavorin
