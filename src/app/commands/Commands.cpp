#include "app/commands/Commands.h"

#include "app/commands/ApplyCommand.h"
#include "app/commands/CaptureCommand.h"
#include "app/commands/ConfigCommand.h"
#include "app/commands/DaemonCommand.h"
#include "app/commands/DisplaysCommand.h"
#include "app/commands/ExportCommand.h"
#include "app/commands/HotkeyCommand.h"
#include "app/commands/ImportCommand.h"
#include "app/commands/LayoutsCommand.h"
#include "app/commands/ProfilesCommand.h"
#include "app/commands/SchedulesCommand.h"
#include "app/commands/WindowsCommand.h"

namespace tavorin {

const std::vector<Command>& commands() {
    // One line per command.
    static const std::vector<Command> table = {
        {QStringLiteral("layouts"), QStringLiteral("List the saved layouts."), &runLayoutsCommand},
        {QStringLiteral("export"), QStringLiteral("Write all saved layouts to a file."),
         &runExportCommand},
        {QStringLiteral("import"), QStringLiteral("Add the layouts of an exported file."),
         &runImportCommand},
        {QStringLiteral("apply"), QStringLiteral("Put a saved layout's windows back."),
         &runApplyCommand},
        {QStringLiteral("hotkey"), QStringLiteral("Set or clear the key combination of a layout."),
         &runHotkeyCommand},
        {QStringLiteral("schedules"),
         QStringLiteral("List, add or remove the schedules that apply layouts by time of day."),
         &runSchedulesCommand},
        {QStringLiteral("capture"), QStringLiteral("Save the windows open now as a new layout."),
         &runCaptureCommand},
        {QStringLiteral("windows"), QStringLiteral("List the live windows as capture sees them."),
         &runWindowsCommand},
        {QStringLiteral("displays"),
         QStringLiteral("Show the connected displays and the profile they match."),
         &runDisplaysCommand},
        {QStringLiteral("profiles"),
         QStringLiteral("List the display profiles, or save the connected displays as one."),
         &runProfilesCommand},
        {QStringLiteral("config"),
         QStringLiteral("Read or change automatic application and the display settle delay."),
         &runConfigCommand},
        {QStringLiteral("daemon"),
         QStringLiteral("Run Tavorin's resident part without an interface."), &runDaemonCommand},
    };
    return table;
}

const Command* findCommand(const QString& name) {
    for (const Command& command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

} // namespace tavorin
