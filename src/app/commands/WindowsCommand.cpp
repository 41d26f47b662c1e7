#include "app/commands/WindowsCommand.h"

#include "app/commands/WindowListing.h"
#include "platform/OpenDesktop.h"
#include "platform/x11/X11Session.h"
#include "platform/xdg/StoredDesktopEntries.h"

#include <functional>

namespace tavorin {

namespace {

// What this full read of the entries finds is kept for the next listing on X11, which then
// starts without GIO (front/QuickWindowList.cpp). What the entries depend on is read before
// they are, so a change during the read makes the kept list stale rather than wrong.
std::function<void()> keepDesktopEntriesAfterward(DesktopSession& session) {
    auto* x11 = qobject_cast<X11Session*>(&session);
    if (!x11)
        return [] {};
    return
        [x11, fingerprint = desktopEntriesFingerprint(QProcessEnvironment::systemEnvironment())] {
            storeDesktopEntries(storedDesktopEntriesPath(), fingerprint,
                                x11->x11().desktopEntries().entries());
        };
}

} // namespace

QCoro::Task<int> runWindowsCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(0, 0))
        co_return *exit;

    const OpenedDesktop desktop = co_await openDesktopSession();
    if (!desktop.session)
        co_return context.fail(desktop.error);
    const auto keepDesktopEntries = keepDesktopEntriesAfterward(*desktop.session);
    if (!printWindowList(context.out(), desktop.session->windows(),
                         args.isSet(QStringLiteral("json"))))
        co_return context.fail(QStringLiteral("the window list cannot be read from the desktop (") +
                               desktop.session->desktopName() + u')');
    keepDesktopEntries();
    co_return kExitSuccess;
}

} // namespace tavorin
