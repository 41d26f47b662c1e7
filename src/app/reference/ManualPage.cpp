/*
 * Builds the roff manual page from a header template, the global options, one section per command,
 * and a footer that lists the session-bus methods read from DaemonService's and InterfaceService's
 * meta-objects. Method descriptions come from a fixed table keyed by slot name.
 * undocumentedBusMethods checks that table against the same public-slot lists that methodList
 * prints, so the two cannot drift apart. Free text passes through roffText, and usage lines pass
 * through roffSynopsis.
 */
#include "app/reference/ManualPage.h"

#include "app/commands/Commands.h"
#include "app/reference/Roff.h"
#include "app/resident/DaemonService.h"
#include "app/resident/InterfaceService.h"

#include <QDBusMetaType>
#include <QHash>
#include <QMetaMethod>

namespace tavorin {

namespace {

// Single-letter names get one dash and longer names two, so {"v", "verbose"} gives "-v, --verbose"
// in bold; a value name follows in italics.
QString optionTerm(const CommandOption& option) {
    QStringList spellings;
    for (const QString& name : option.names)
        spellings << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString term = roffSynopsis(spellings.join(QStringLiteral(", ")));
    if (!option.valueName.isEmpty())
        term += QStringLiteral(" \\fI") + roffText(option.valueName) + QStringLiteral("\\fR");
    return term;
}

// Each option becomes a .TP tagged paragraph: the term on one line and its description on the
// next.
QString optionList(const QList<CommandOption>& options) {
    QString text;
    for (const CommandOption& option : options)
        text += QStringLiteral(".TP\n") + optionTerm(option) + u'\n' +
                roffText(option.description) + u'\n';
    return text;
}

// A command's help text: paragraphs, and indented lines (its forms and settings) one below
// the other.
QString descriptionText(const QString& description) {
    // A run of lines starting with two spaces is wrapped in .RS 2 … .RE; lines within a run are
    // separated by .br, and other lines by .PP. "Saves.\n  a\n  b\nDone." gives Saves., .RS 2, a,
    // .br, b, .RE, Done. with no .PP after the .RE.
    QString text;
    bool indented = false;
    for (const QString& line : description.split(u'\n')) {
        const bool isIndented = line.startsWith(QStringLiteral("  "));
        if (isIndented && !indented)
            text += QStringLiteral(".RS 2\n");
        else if (!isIndented && indented)
            text += QStringLiteral(".RE\n");
        else if (!text.isEmpty())
            text += isIndented ? QStringLiteral(".br\n") : QStringLiteral(".PP\n");
        text += roffText(line.trimmed()) + u'\n';
        indented = isIndented;
    }
    // Closes an indented block that the last line left open.
    if (indented)
        text += QStringLiteral(".RE\n");
    return text;
}

QString commandSection(const Command& command) {
    // Every usage line shows "[options]", followed by the command's synopsis when it has one.
    QString usage = QStringLiteral("tavorin ") + command.name + QStringLiteral(" [options]");
    if (!command.synopsis.isEmpty())
        usage += u' ' + command.synopsis;
    QString text = QStringLiteral(".SS \"") + command.name + QStringLiteral("\"\n") +
                   roffSynopsis(usage) + QStringLiteral("\n.PP\n") +
                   descriptionText(command.description);
    if (!command.arguments.isEmpty()) {
        text += QStringLiteral(".PP\nArguments:\n");
        for (const CommandArgument& argument : command.arguments)
            text += QStringLiteral(".TP\n\\fI") + roffText(argument.name) +
                    QStringLiteral("\\fR\n") + roffText(argument.description) + u'\n';
    }
    // Every command lists the common options before its own.
    text += QStringLiteral(".PP\nOptions:\n") + optionList(commonCommandOptions()) +
            optionList(command.options);
    return text;
}

// What each method of the session-bus objects does; the method list itself comes from the
// objects, so a method without a line here still appears.
const QHash<QString, QString>& methodDescriptions() {
    // Keys must match slot names exactly. A slot with no key gets an empty description in
    // methodList and is reported by undocumentedBusMethods.
    static const QHash<QString, QString> descriptions = {
        {QStringLiteral("ListLayouts"), QStringLiteral("The saved layouts as (id, name) pairs.")},
        {QStringLiteral("ListLayoutSummaries"),
         QStringLiteral("What tavorin layouts --json prints of each saved layout, as one JSON "
                        "array.")},
        {QStringLiteral("ExportLayouts"),
         QStringLiteral("All saved layouts as one layouts document (JSON).")},
        {QStringLiteral("ImportLayouts"),
         QStringLiteral("Adds every layout of a layouts document after the saved ones; answers "
                        "with the number added.")},
        {QStringLiteral("ImportLayoutsFromFile"),
         QStringLiteral("The same with the document in a regular file the caller hands over.")},
        {QStringLiteral("ExportLayoutsToFile"),
         QStringLiteral("Replaces the content of a regular file the caller hands over with all "
                        "saved layouts; answers with its size in bytes.")},
        {QStringLiteral("AddLayout"),
         QStringLiteral("Adds the one layout of a layouts document; answers with its id.")},
        {QStringLiteral("CaptureLayout"),
         QStringLiteral("Saves the windows open now as a new layout with this name and icon; "
                        "answers with its id.")},
        {QStringLiteral("ApplyLayout"),
         QStringLiteral("Applies a layout given by name or id; answers once it is applied.")},
        {QStringLiteral("ApplyLayoutWithSummary"),
         QStringLiteral("The same, answered with what the run did: the numbers placed, "
                        "alreadyCorrect, notFound, notPlaced and leftToTiling, and "
                        "notPlacedReasons.")},
        {QStringLiteral("UndoLastRun"),
         QStringLiteral("Puts the windows of the last run back where they were just before it; "
                        "answered with the same numbers (placed: put back, notFound: closed "
                        "since) and layout, the layout's name.")},
        {QStringLiteral("ListProfiles"), QStringLiteral("The saved display profiles (JSON).")},
        {QStringLiteral("SaveProfile"),
         QStringLiteral("Saves the connected displays as a profile with this name (empty: a "
                        "name made from the displays) and layout (empty: none); answers with "
                        "its id.")},
        {QStringLiteral("SetAutoApply"),
         QStringLiteral("Switches the automatic application of recognised profiles' layouts on "
                        "or off.")},
        {QStringLiteral("ShowPopup"),
         QStringLiteral("Opens the popup of the running tray application.")},
    };
    return descriptions;
}

QString dbusSignature(const QMetaType& type) {
    const char* signature = QDBusMetaType::typeToSignature(type);
    // A type that QDBusMetaType has no signature for shows as "?".
    return signature ? QString::fromLatin1(signature) : QStringLiteral("?");
}

// The methods an object exports on the bus: its own public slots.
QList<QMetaMethod> busMethods(const QMetaObject& object) {
    QList<QMetaMethod> methods;
    // Starting at methodOffset skips the methods of base classes; only public slots count, so
    // signals and non-public slots never appear.
    for (int i = object.methodOffset(); i < object.methodCount(); ++i) {
        const QMetaMethod method = object.method(i);
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public)
            methods << method;
    }
    return methods;
}

QString methodList(const QMetaObject& object) {
    QString text;
    for (const QMetaMethod& method : busMethods(object)) {
        QStringList parameters;
        // Each parameter is shown as its italic name followed by its D-Bus signature.
        for (int p = 0; p < method.parameterCount(); ++p)
            parameters << QStringLiteral("\\fI") +
                              QString::fromLatin1(method.parameterNames().at(p)) +
                              QStringLiteral("\\fR: ") + dbusSignature(method.parameterMetaType(p));
        QString term = QStringLiteral("\\fB") + QString::fromLatin1(method.name()) +
                       QStringLiteral("\\fR(") + parameters.join(QStringLiteral(", ")) + u')';
        // Void methods get no arrow; the others show their return signature after it.
        if (method.returnMetaType().id() != QMetaType::Void)
            term += QStringLiteral(" \\(-> ") + dbusSignature(method.returnMetaType());
        const QString name = QString::fromLatin1(method.name());
        text += QStringLiteral(".TP\n") + term + u'\n' +
                roffText(methodDescriptions().value(name)) + u'\n';
    }
    return text;
}

// %1 is the release date, %2 the version and %3 the escaped application description.
const char* const header = R"(.TH TAVORIN 1 "%1" "Tavorin %2" "User Commands"
.nh
.SH NAME
tavorin \- save where your windows sit as named layouts and put them back
.SH SYNOPSIS
\fBtavorin\fR [\fB\-\-verbose\fR]
.br
\fBtavorin\fR [\fIoptions\fR] \fICOMMAND\fR [\fIcommand options\fR]
.SH DESCRIPTION
%3
.PP
Without a command, \fBtavorin\fR puts its icon in the panel's tray and runs everything
\fBtavorin daemon\fR runs: display profiles, hotkeys, schedules and the session\-bus service the
commands use. Click the icon to open the popup with the saved layouts. One Tavorin runs per
user: starting \fBtavorin\fR again opens the running one's popup.
.PP
Tavorin needs an X11 session with an EWMH window manager.
.SH OPTIONS
)";

// %1 is the unit folder, %2 the data folder, and %3 and %4 the two method lists. Each list ends in
// a newline, so the following .PP or .SH starts its own line.
const char* const footer = R"(.SH "EXIT STATUS"
.TP
.B 0
Success.
.TP
.B 1
The command could not do its work.
.TP
.B 2
The command line itself is wrong.
.SH ENVIRONMENT
.TP
.B DISPLAY
The X display whose windows Tavorin saves and restores.
.TP
.B XDG_CONFIG_HOME
Where the preferences file is kept (default \fI~/.config\fR).
.TP
.B XDG_RUNTIME_DIR
Where earlier versions kept the lock of the running Tavorin.
.TP
.B DBUS_SESSION_BUS_ADDRESS
The session bus the commands reach the running Tavorin on.
.TP
.B JOURNAL_STREAM
Set by systemd: when it names standard error, log lines go to the journal with a priority.
.SH FILES
.TP
.I $XDG_CONFIG_HOME/tavorin/preferences.json
The layouts, schedules, display profiles and settings, readable by you alone.
.TP
.I $XDG_CONFIG_HOME/autostart/tavorin.desktop
Starts the tray application when you log in, while the setting is on.
.TP
.I $XDG_CONFIG_HOME/tavorin/resident.lock
Held by the running tray application or daemon; names its process and session bus.
.TP
.I $XDG_CACHE_HOME/tavorin/desktop\-entries.json
The installed applications as \fBtavorin windows\fR last read them on X11, used while nothing
they were read from has changed; deleting it loses nothing.
.TP
.I %1/systemd/user/tavorin.service
The systemd user unit running \fBtavorin daemon\fR:
\fBsystemctl \-\-user enable \-\-now tavorin\fR.
.TP
.I %2/tavorin/help/session\-requirements.html
What Tavorin needs from the session.
.SH "D-BUS INTERFACE"
The running tray application or daemon owns the name \fBcom.brontel.Tavorin\fR on the session
bus. Its object \fI/com/brontel/Tavorin\fR has the interface \fBcom.brontel.Tavorin\fR; documents
are the same JSON text as in the preferences file. Failures reply with the errors
\fBcom.brontel.Tavorin.Error.NotFound\fR and \fBcom.brontel.Tavorin.Error.Failed\fR, with a
readable message.
%3.PP
The tray application also has the object \fI/com/brontel/Tavorin/Interface\fR with the
interface \fBcom.brontel.Tavorin.Interface\fR:
%4.SH "SEE ALSO"
.BR systemctl (1),
.BR journalctl (1)
)";

} // namespace

// Names are collected per exported slot, so an overloaded slot that has no description is listed
// once for each overload.
QStringList undocumentedBusMethods() {
    QStringList missing;
    for (const QMetaObject* object :
         {&DaemonService::staticMetaObject, &InterfaceService::staticMetaObject}) {
        for (const QMetaMethod& method : busMethods(*object)) {
            if (!methodDescriptions().contains(QString::fromLatin1(method.name())))
                missing << QString::fromLatin1(method.name());
        }
    }
    return missing;
}

QString manualPage() {
    // Runs before methodList asks QDBusMetaType for parameter and return signatures.
    DaemonService::registerTypes();
    // A single arg() call fills every placeholder in one pass, so a percent sign inside the
    // description is not taken for a placeholder.
    QString page = QString::fromUtf8(header).arg(QStringLiteral(TAVORIN_RELEASE_DATE),
                                                 QStringLiteral(TAVORIN_VERSION),
                                                 roffText(applicationDescription()));
    page += optionList(globalOptions());
    page += QStringLiteral(".SH COMMANDS\n");
    for (const Command& command : commands())
        page += commandSection(command);
    // The same single pass keeps any %-text inside the method lists from being replaced.
    page += QString::fromUtf8(footer).arg(QStringLiteral(TAVORIN_INSTALL_LIBDIR_FOR_UNITS),
                                          QStringLiteral(TAVORIN_INSTALL_DATADIR),
                                          methodList(DaemonService::staticMetaObject),
                                          methodList(InterfaceService::staticMetaObject));
    return page;
}

} // namespace tavorin
