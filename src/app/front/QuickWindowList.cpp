/*
 * Answers "windows" and "windows --json" inside the front process, but only on X11 and only with
 * stored desktop entries whose fingerprint matches the current environment. Each failed check
 * returns nothing, before or after the Qt application exists, so the caller falls back to the
 * command line.
 */
#include "app/front/QuickWindowList.h"

#include "app/commands/WindowListing.h"
#include "platform/DesktopChoice.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowSystem.h"
#include "platform/xdg/SandboxedApplication.h"
#include "platform/xdg/StoredDesktopEntries.h"
#include "support/Log.h"

#include <QCoreApplication>

#include <cstring>

namespace tavorin {

std::optional<int> listWindowsQuickly(int argc, char** argv) {
    // Accepts exactly "windows", or "windows --json" with --json second; every other form goes to
    // the command line.
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "windows") != 0 ||
        (argc == 3 && std::strcmp(argv[2], "--json") != 0))
        return std::nullopt;
    // The entries are found where the command line would find them.
    addSandboxExportsToDataDirs();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (chooseDesktop(environment).kind != DesktopKind::X11)
        return std::nullopt;
    // A fingerprint that differs from the one stored with the entries yields no entries, and the
    // command line then answers instead.
    auto entries = readStoredDesktopEntries(storedDesktopEntriesPath(),
                                            desktopEntriesFingerprint(environment));
    if (!entries)
        return std::nullopt;

    QCoreApplication application(argc, argv);
    // As in the command line: log lines would drown the output.
    LogSink::instance().setEchoToStandardError(false);
    auto connection = X11Connection::open(QString(), nullptr);
    if (!connection)
        return std::nullopt;
    FixedDesktopEntryIndex index(std::move(*entries));
    X11WindowSystem windows(*connection, index);
    QTextStream out(stdout);
    // argc 3 means --json was given. When the list cannot be read nothing has been printed, so the
    // command line can still answer cleanly.
    if (!printWindowList(out, windows, argc == 3))
        return std::nullopt;
    return 0;
}

} // namespace tavorin
