// The running daemon's session-bus interface (com.brontel.Tavorin on /com/brontel/Tavorin):
// every change the command line makes while a daemon runs goes through here, so the daemon's
// own saves never lose it. Documents travel as the same JSON text as in the preferences file.
#pragma once

#include "engine/LayoutEngine.h"

#include <QCoroTask>
#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tavorin {

class Daemon;
struct Layout;

inline const QString daemonServiceName = QStringLiteral("com.brontel.Tavorin");
inline const QString daemonObjectPath = QStringLiteral("/com/brontel/Tavorin");
inline const QString daemonInterfaceName = QStringLiteral("com.brontel.Tavorin");

// Errors the methods reply with; the message is the readable text.
inline const QString daemonErrorNotFound = QStringLiteral("com.brontel.Tavorin.Error.NotFound");
inline const QString daemonErrorFailed = QStringLiteral("com.brontel.Tavorin.Error.Failed");

// One row of ListLayouts: (id, name).
struct LayoutSummary {
    QString id;
    QString name;
};

class DaemonService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brontel.Tavorin")
public:
    explicit DaemonService(Daemon& daemon, QObject* parent = nullptr);

    // Registers the D-Bus types this interface uses; call before the first call or reply.
    static void registerTypes();

    // Whether the display can be reached now. While it cannot (the X server restarted and is
    // not back yet), calls that act on windows fail instead of reporting work not done.
    void setDisplayCheck(std::function<bool()> displayAvailable) {
        displayAvailable_ = std::move(displayAvailable);
    }

    // How a layout asked for on the bus is run; by default queued with the resident's other
    // runs and marked applied, as a hotkey's run is. The tray application also shows it on the
    // layout's card.
    using ApplyRun = std::function<QCoro::Task<ApplySummary>(Layout)>;
    void setApplyRun(ApplyRun run) { applyRun_ = std::move(run); }

public Q_SLOTS:
    QList<tavorin::LayoutSummary> ListLayouts();
    // What `tavorin layouts` shows of each layout, as a JSON array (LayoutListing.h): a
    // listing needs none of the windows ExportLayouts sends.
    QString ListLayoutSummaries();
    QString ExportLayouts();
    // Appends every layout of the document; the number added.
    int ImportLayouts(const QString& document);
    // The same two with the document in a regular file the caller hands over (the command line
    // uses a memory file), so documents of many megabytes never travel as one message. Export
    // replaces the file's content and answers with its size in bytes.
    int ImportLayoutsFromFile(const QDBusUnixFileDescriptor& file);
    qlonglong ExportLayoutsToFile(const QDBusUnixFileDescriptor& file);
    // Appends the one layout of the document (a layouts document of length 1), as a capture
    // made elsewhere; its id.
    QString AddLayout(const QString& document);
    // Captures the windows of the daemon's session into a new layout; its id.
    QString CaptureLayout(const QString& name, const QString& icon);
    // Applies a layout given by id or name, launching missing applications; replies once the
    // run has finished, with a failure when a window was not placed.
    void ApplyLayout(const QString& layout);
    // The same, answered with what the run did: the numbers placed, alreadyCorrect, notFound,
    // notPlaced and leftToTiling, and notPlacedReasons, one text per window not placed.
    QVariantMap ApplyLayoutWithSummary(const QString& layout);
    // Puts the windows of the last run back as they were just before it; answered once they
    // are, with the same numbers (placed: put back; notFound: closed since) and the layout's
    // name. A failure when there is nothing to undo or a run is in progress.
    QVariantMap UndoLastRun();
    QString ListProfiles();
    // Saves the present displays as a profile. An empty name takes the suggested name, an
    // empty layout leaves the profile without one. The new profile's id.
    QString SaveProfile(const QString& name, const QString& layout);
    void SetAutoApply(bool enabled);

private:
    // Stores the layout just added before its id is the answer; while another process holds
    // the file's lock the answer waits (StoreRetry), the daemon does not. A layout that cannot
    // be stored is taken back: the caller is told it was not added, and it never is later.
    void storeNewLayout(const Layout& layout);
    int importDocument(const QByteArray& document);
    // Replies with a failure and returns false when the display is gone.
    bool requireDisplay();
    // Finds the layout, queues its run and answers once it has ended.
    void applyThenAnswer(const QString& layoutArgument, bool withSummary);

    Daemon& daemon_;
    std::function<bool()> displayAvailable_;
    ApplyRun applyRun_;
};

QDBusArgument& operator<<(QDBusArgument& argument, const LayoutSummary& summary);
const QDBusArgument& operator>>(const QDBusArgument& argument, LayoutSummary& summary);

} // namespace tavorin

Q_DECLARE_METATYPE(tavorin::LayoutSummary)
