/*
 * Implements `tavorin doctor`. It chooses a desktop from the environment and tries to open a
 * session. It builds the access report from the session when one opened, or from the choice and
 * the failure when none did. It prints each report line, and exits with 1 only when readiness is
 * NotAvailable.
 */
#include "app/commands/DoctorCommand.h"

#include "app/commands/TextOutput.h"
#include "platform/OpenDesktop.h"
#include "platform/TrustProbe.h"

namespace tavorin {

QCoro::Task<int> runDoctorCommand(CommandContext& context) {
    CommandArguments args(context);
    if (const auto exit = args.parse(0, 0))
        co_return *exit;

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const DesktopChoice choice = chooseDesktop(environment);
    const OpenedDesktop opened = co_await openDesktopSession();
    // Trust is asked about only when a session exists. Without one, the report still explains
    // which desktop was chosen and why opening failed.
    const DesktopAccess access =
        opened.session ? opened.session->access(opened.session->trust().canManageWindows())
                       : unopenedDesktopAccess(choice, opened, environment);
    for (const QString& line : accessReport(access))
        context.out() << printable(line) << '\n';
    // A desktop Tavorin cannot work with is a failure to scripts; a limited one is not.
    co_return readinessOf(access) == DesktopReadiness::NotAvailable ? kExitFailure : kExitSuccess;
}

} // namespace tavorin
