/*
 * Builds the static table of `tavorin` subcommands, each with its summary, help text, synopsis,
 * positional arguments, options and completion words, plus the application line and the global and
 * per-command option lists. Each list is built once, on the first call, as a function-local static
 * and returned by reference, so the pointers findCommand hands out stay valid until the program
 * ends. Some help texts are put together during that first build from other lookups: the hotkey
 * description takes its key list from keyCodeNames() through keyNames(), and capture's --icon
 * option takes its choices and its default from layoutIconNames(). findCommand searches that same
 * table by name.
 */
#include "app/commands/Commands.h"

#include "app/commands/ApplyCommand.h"
#include "app/commands/CaptureCommand.h"
#include "app/commands/ConfigCommand.h"
#include "app/commands/DaemonCommand.h"
#include "app/commands/DisplaysCommand.h"
#include "app/commands/DoctorCommand.h"
#include "app/commands/ExportCommand.h"
#include "app/commands/HotkeyCommand.h"
#include "app/commands/ImportCommand.h"
#include "app/commands/LayoutsCommand.h"
#include "app/commands/ProfilesCommand.h"
#include "app/commands/QuitCommand.h"
#include "app/commands/SchedulesCommand.h"
#include "app/commands/UndoCommand.h"
#include "app/commands/WindowsCommand.h"
#include "model/FieldRules.h"
#include "triggers/KeyCombination.h"

#include <QRegularExpression>

namespace tavorin {

namespace {

// The key names as `tavorin layouts` prints them: the runs of letters, digits and function
// keys shortened, then the named keys, the keypad's, and the punctuation on its own.
QString keyNames() {
    // Matches the names that the four fixed ranges below stand for: one capital letter or digit, F
    // followed by digits, or "Keypad " followed by a single digit. Those names are skipped so they
    // are not listed a second time. The pattern is static, so it is compiled only once; keyNames
    // itself is called only while the command table is built.
    static const QRegularExpression inRuns(QStringLiteral("^([A-Z0-9]|F[0-9]+|Keypad [0-9])$"));
    // Each group keeps the order in which keyCodeNames() yields its entries, and that order is the
    // order in which the help prints them within the group.
    QStringList named;
    QStringList keypad;
    QStringList punctuation;
    for (const auto& [code, name] : keyCodeNames()) {
        if (inRuns.match(name).hasMatch())
            continue;
        // The tests run in this order. A remaining name that begins with "Keypad " goes to the
        // keypad group whatever its length. Any other one-character name counts as punctuation,
        // and every longer name is a named key.
        if (name.startsWith(QStringLiteral("Keypad ")))
            keypad << name;
        else if (name.size() == 1)
            punctuation << name;
        else
            named << name;
    }
    // The result reads "A to Z, 0 to 9, F1 to F12, <named keys>, Keypad 0 to Keypad 9, <other
    // keypad keys>, and the punctuation keys <p> <p> …". The punctuation is joined by single
    // spaces instead of ", ", which keeps punctuation keys such as a comma apart from the list's
    // own separators.
    return (QStringList{QStringLiteral("A to Z"), QStringLiteral("0 to 9"),
                        QStringLiteral("F1 to F12")} +
            named + QStringList{QStringLiteral("Keypad 0 to Keypad 9")} + keypad)
               .join(QStringLiteral(", ")) +
           QStringLiteral(", and the punctuation keys ") + punctuation.join(u' ');
}

// Builds the `--json` switch that several commands share. Only the description differs between
// them. The three trailing fields stay empty, unlike the --icon and --layout entries, which fill
// the third field with a value name.
CommandOption jsonOption(const QString& description) {
    return {{QStringLiteral("json")}, description, {}, {}, {}};
}

// Space-separated names that are split into the config command's completion words. They must agree
// with the key names that ConfigCommand.cpp checks against its own constants, so a new key has to
// be added in both places.
const QString configKeys = QStringLiteral("auto-apply display-change-delay");

} // namespace

QString applicationDescription() {
    return QStringLiteral(
        "Tavorin saves where your windows sit as named layouts and puts them back.");
}

const QList<CommandOption>& globalOptions() {
    // The order is significant: commonCommandOptions picks entries by index, 0 for help and 2 for
    // verbose. Inserting or reordering an entry here changes which options every command accepts.
    static const QList<CommandOption> options = {
        {{QStringLiteral("h"), QStringLiteral("help")},
         QStringLiteral("Show this help."),
         {},
         {},
         {}},
        {{QStringLiteral("v"), QStringLiteral("version")},
         QStringLiteral("Displays version information."),
         {},
         {},
         {}},
        {{QStringLiteral("verbose")},
         QStringLiteral("Write log lines to standard error."),
         {},
         {},
         {}},
    };
    return options;
}

const QList<CommandOption>& commonCommandOptions() {
    // Copies --help and --verbose out of globalOptions by position, leaving --version to the top
    // level only. This line depends on the order of the list above.
    static const QList<CommandOption> options = {globalOptions().at(0), globalOptions().at(2)};
    return options;
}

// Designated initializers name only the fields each command sets, and the rest keep their
// defaults. The table's order is the order in which the help lists the commands. Only export and
// import set takesFiles. Each `.words` entry holds one list per position: schedules and profiles
// offer their sub-actions, and config offers get or set first and then the key names from
// configKeys. The whole table, including the keyNames() and layoutIconNames() calls, is built on
// the first call.
const std::vector<Command>& commands() {
    // One entry per command.
    static const std::vector<Command> table = {
        {.name = QStringLiteral("layouts"),
         .summary = QStringLiteral("List the saved layouts."),
         .run = &runLayoutsCommand,
         .description = QStringLiteral("List the saved layouts: name, number of windows, "
                                       "applications and hotkey."),
         .options = {jsonOption(QStringLiteral("Print a JSON array of objects with id, name, "
                                               "icon, windows, apps, hotkey (or null) and "
                                               "updatedAt."))}},
        {.name = QStringLiteral("export"),
         .summary = QStringLiteral("Write all saved layouts to a file."),
         .run = &runExportCommand,
         .description = QStringLiteral("Write all saved layouts to FILE as one layouts "
                                       "document, replacing FILE if it exists."),
         .synopsis = QStringLiteral("FILE"),
         .arguments = {{QStringLiteral("FILE"),
                        QStringLiteral("Where to write, for example Tavorin-Layouts.json.")}},
         .takesFiles = true},
        {.name = QStringLiteral("import"),
         .summary = QStringLiteral("Add the layouts of an exported file."),
         .run = &runImportCommand,
         .description = QStringLiteral("Add the layouts of FILE, an exported layouts document, "
                                       "after the saved ones. Layouts already saved are added "
                                       "again as copies with new ids, not merged."),
         .synopsis = QStringLiteral("FILE"),
         .arguments = {{QStringLiteral("FILE"), QStringLiteral("The layouts file to read.")}},
         .takesFiles = true},
        {.name = QStringLiteral("apply"),
         .summary = QStringLiteral("Put a saved layout's windows back."),
         .run = &runApplyCommand,
         .description = QStringLiteral("Put the windows of a saved layout back where they were, "
                                       "launching applications that are not running. While "
                                       "Tavorin runs, it applies the layout after the runs "
                                       "asked for before."),
         .synopsis = QStringLiteral("NAME|ID"),
         .arguments = {{QStringLiteral("layout"), QStringLiteral("The layout's name or id.")}},
         .options = {jsonOption(QStringLiteral("Print a JSON object with id, name, placed, "
                                               "alreadyCorrect, notFound, notPlaced, "
                                               "notPlacedReasons and leftToTiling."))}},
        {.name = QStringLiteral("undo"),
         .summary = QStringLiteral("Put the windows of the last run back where they were."),
         .run = &runUndoCommand,
         .description = QStringLiteral(
             "Put back every window the running Tavorin's last run of a layout moved, with the "
             "frame, desktop and minimised state it had just before. Windows closed since are "
             "skipped; applications the run launched stay open. Only the last run is kept, "
             "until it is undone or Tavorin ends.")},
        {.name = QStringLiteral("hotkey"),
         .summary = QStringLiteral("Set or clear the key combination of a layout."),
         .run = &runHotkeyCommand,
         .description =
             QStringLiteral("Set the key combination that applies a layout from anywhere, or "
                            "clear it. LAYOUT is a layout's name or id. A COMBINATION is "
                            "modifiers and one key joined by '+', as 'tavorin layouts' prints "
                            "them, such as Super+Shift+1 or Control+Alt+F5, in any case.\n"
                            "Modifiers: Super (also meta, cmd), Control (also ctrl), Alt (also "
                            "option), Shift. Keys: ") +
             keyNames() + QStringLiteral(".\nA running Tavorin takes the change at once."),
         .synopsis = QStringLiteral("LAYOUT [COMBINATION]"),
         .options = {{{QStringLiteral("clear")},
                      QStringLiteral("Remove the layout's combination."),
                      {},
                      {},
                      {}}}},
        {.name = QStringLiteral("schedules"),
         .summary =
             QStringLiteral("List, add or remove the schedules that apply layouts by time of day."),
         .run = &runSchedulesCommand,
         .description = QStringLiteral(
             "List the schedules with their state, or change them.\n"
             "  tavorin schedules                  list (state: active, on or off)\n"
             "  tavorin schedules add NAME LAYOUT HH:MM-HH:MM DAYS\n"
             "      LAYOUT is a layout's name or id; the window may cross midnight "
             "(22:00-06:00);\n"
             "      DAYS is daily, weekdays, weekends, or days like mon,wed,fri or mon-thu\n"
             "  tavorin schedules remove NAME|ID\n"
             "  tavorin schedules on|off           switch all schedules on or off"),
         .synopsis = QStringLiteral(
             "[list | add NAME LAYOUT HH:MM-HH:MM DAYS | remove NAME|ID | on | off]"),
         .options = {jsonOption(QStringLiteral("List as JSON: {enabled, schedules: [{id, name, "
                                               "layoutId, layout, enabled, start, end, "
                                               "daysOfWeek, days, state}]}.")),
                     {{QStringLiteral("disabled")},
                      QStringLiteral("Add the schedule switched off."),
                      {},
                      {},
                      {}}},
         .words = {{QStringLiteral("list"), QStringLiteral("add"), QStringLiteral("remove"),
                    QStringLiteral("on"), QStringLiteral("off")}}},
        {.name = QStringLiteral("capture"),
         .summary = QStringLiteral("Save the windows open now as a new layout."),
         .run = &runCaptureCommand,
         .description = QStringLiteral("Save the windows open now, where they are, as a new "
                                       "layout named NAME."),
         .synopsis = QStringLiteral("NAME"),
         .arguments = {{QStringLiteral("NAME"), QStringLiteral("The new layout's name.")}},
         .options = {{{QStringLiteral("icon")},
                      QStringLiteral("The layout's symbol, one of: ") +
                          layoutIconNames().join(QStringLiteral(", ")) +
                          QStringLiteral(" (default: ") + layoutIconNames().first() +
                          QStringLiteral(")."),
                      QStringLiteral("ICON"),
                      layoutIconNames().first(),
                      layoutIconNames()},
                     jsonOption(QStringLiteral("Print the new layout's id, name, icon and number "
                                               "of windows as a JSON object."))}},
        {.name = QStringLiteral("windows"),
         .summary = QStringLiteral("List the live windows as capture sees them."),
         .run = &runWindowsCommand,
         .description = QStringLiteral("List the live windows, front-most first, as capture "
                                       "sees them: application id and name, title, outer "
                                       "frame (x, y from the primary monitor's top-left "
                                       "corner), desktop and minimised state."),
         .options = {jsonOption(
             QStringLiteral("Print a JSON array of objects with window, appId, appName, pid, "
                            "title, frame [[x, y], [width, height]], desktop (a number, \"all\" "
                            "or null), minimized, onScreen and layer."))}},
        {.name = QStringLiteral("doctor"),
         .summary =
             QStringLiteral("Say which desktop Tavorin works with and what it can do there."),
         .run = &runDoctorCommand,
         .description = QStringLiteral(
             "Say which desktop Tavorin works with here, whether it can reach windows and bind "
             "hotkeys there, what setting it up found and did (GNOME Shell's extension: enabled, "
             "enabled by Tavorin, or added for the next login) and what helps. Exits with 1 when "
             "Tavorin cannot reach windows on this desktop.")},
        {.name = QStringLiteral("displays"),
         .summary = QStringLiteral("Show the connected displays and the profile they match."),
         .run = &runDisplaysCommand,
         .description = QStringLiteral("Show the displays connected now (origins in points "
                                       "from the primary display's lower-left corner, y up) "
                                       "and the saved profile they match."),
         .options = {jsonOption(QStringLiteral("Print a JSON object with the fingerprint and the "
                                               "match (or null)."))}},
        {.name = QStringLiteral("profiles"),
         .summary =
             QStringLiteral("List the display profiles, or save the connected displays as one."),
         .run = &runProfilesCommand,
         .description = QStringLiteral(
             "List the saved display profiles, or save the displays connected now as one.\n"
             "  tavorin profiles save [NAME] [--layout LAYOUT]: NAME defaults to a name made "
             "from the displays (\"Desk Setup\", \"2 Displays\"); LAYOUT, a layout's name or "
             "id, is applied when the displays are seen again and automatic application is on "
             "('tavorin config set auto-apply on')."),
         .synopsis = QStringLiteral("[save [NAME] [--layout LAYOUT]]"),
         .options = {jsonOption(QStringLiteral("Print JSON.")),
                     {{QStringLiteral("layout")},
                      QStringLiteral("With save: the layout for the new profile."),
                      QStringLiteral("LAYOUT"),
                      {},
                      {}}},
         .words = {{QStringLiteral("save")}}},
        {.name = QStringLiteral("config"),
         .summary =
             QStringLiteral("Read or change automatic application and the display settle delay."),
         .run = &runConfigCommand,
         .description = QStringLiteral(
             "Read or change the settings that have no control in the interface:\n"
             "  auto-apply on|off              apply a recognised display profile's layout "
             "automatically (default off)\n"
             "  display-change-delay SECONDS   wait this long after the last display change "
             "before looking at the displays (default 2)"),
         .synopsis = QStringLiteral("get [KEY] | set KEY VALUE"),
         .options = {jsonOption(QStringLiteral("With get: print JSON."))},
         .words = {{QStringLiteral("get"), QStringLiteral("set")}, configKeys.split(u' ')}},
        {.name = QStringLiteral("daemon"),
         .summary = QStringLiteral("Run Tavorin's resident part without an interface."),
         .run = &runDaemonCommand,
         .description = QStringLiteral(
             "Run Tavorin's resident part in the foreground, without an interface: it "
             "recognises display profiles, applies their layouts, runs hotkeys and schedules, "
             "and owns the stores. Log lines go to standard error. SIGTERM or SIGINT stores "
             "everything and ends it.")},
        {.name = QStringLiteral("quit"),
         .summary = QStringLiteral("End the running Tavorin, storing everything first."),
         .run = &runQuitCommand,
         .description = QStringLiteral(
             "End the running Tavorin (the tray application or the daemon) as SIGTERM does: it "
             "stores everything first. Waits until it has ended.")},
    };
    // Returned by reference to the static, so callers and findCommand's pointers share the one
    // table.
    return table;
}

const Command* findCommand(const QString& name) {
    // Linear scan over the table with an exact, case-sensitive comparison of names. The first
    // entry with that name wins.
    for (const Command& command : commands()) {
        if (command.name == name)
            return &command;
    }
    // No command has that name, and callers must check for null before they use the result.
    return nullptr;
}

} // namespace tavorin
