/*
 * Runs the `tavorin` command line. It parses the global options, answers --version and --help
 * itself, and finds the subcommand by the first positional word. It then runs that command's
 * coroutine to its end under a guard that turns any exception into a failure message. Store
 * notices are printed only after the command finishes, and the exit status is the command's own.
 * displayProblem separately checks whether an X display or a Wayland compositor can be reached.
 */
#include "app/cli/CommandLine.h"

#include "app/commands/Commands.h"
#include "app/commands/ErrorText.h"
#include "app/reference/ReferenceWriter.h"
#include "support/Log.h"
#include "support/PrintableText.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>

#include <xcb/xcb.h>

#include <cstdio>
#include <exception>
#include <new>

namespace tavorin {

namespace {

QString overview(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    text = text.mid(text.indexOf(u'\n') + 1); // Qt's usage line names the full path
    QString commandList;
    qsizetype width = 0;
    // Pads every name to the longest plus two. With "apply" and "capture", width is 7, so each
    // name fills 9 columns and the summaries line up.
    for (const Command& command : commands())
        width = std::max(width, command.name.size());
    for (const Command& command : commands())
        commandList +=
            QStringLiteral("  ") + command.name.leftJustified(width + 2) + command.summary + u'\n';
    return QStringLiteral("Usage: tavorin [options] COMMAND [command options]\n") + text +
           QStringLiteral("\nCommands:\n") + commandList +
           QStringLiteral("\nRun 'tavorin COMMAND --help' for the options of a command.\n");
}

// Whatever fails inside a command ends it with a message and a status: an exception leaving
// the command's coroutine would end it without ever handing back its status.
QCoro::Task<int> runGuarded(const Command& command, CommandContext& context) {
    try {
        co_return co_await command.run(context);
    } catch (const std::bad_alloc&) {
        co_return context.fail(QStringLiteral("not enough memory to finish"));
    } catch (const std::exception& error) {
        co_return context.fail(QStringLiteral("could not finish - ") +
                               QString::fromLocal8Bit(error.what()));
    } catch (...) {
        co_return context.fail(QStringLiteral("could not finish"));
    }
}

} // namespace

QString displayProblem() {
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    // Without DISPLAY, the Wayland socket's existence stands in for a compositor. A relative
    // WAYLAND_DISPLAY such as "wayland-0" is looked up under XDG_RUNTIME_DIR.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (wayland.isEmpty())
            return QStringLiteral("No display to show Tavorin on (neither DISPLAY nor "
                                  "WAYLAND_DISPLAY is set); 'tavorin --help' lists the commands");
        const QString socket =
            QDir::isAbsolutePath(wayland)
                ? wayland
                : QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(wayland);
        if (!QFileInfo::exists(socket))
            return QStringLiteral("No display to show Tavorin on (no Wayland compositor at %1); "
                                  "'tavorin --help' lists the commands")
                .arg(socket);
        return {};
    }
    // The connection is opened only to test it. xcb_connect hands back a connection object even
    // when it fails, so the error is read before the object is freed.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("No display to show Tavorin on (cannot open %1); "
                              "'tavorin --help' lists the commands")
            .arg(qEnvironmentVariable("DISPLAY"));
    return {};
}

int runCommandLine(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Log lines would drown the output; --verbose brings them back.
    LogSink::instance().setEchoToStandardError(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(applicationDescription());
    // Everything from the command name on is kept positional, so command options such as --json
    // reach the command's own parser instead of being rejected here.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    QStringList optionNames;
    for (const CommandOption& option : globalOptions()) {
        parser.addOption(QCommandLineOption(option.names, option.description));
        for (const QString& name : option.names)
            optionNames << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    if (!parser.parse(arguments)) {
        err << "tavorin: " << errorSentence(optionError(parser, optionNames))
            << " (see 'tavorin --help')\n";
        return kExitUsage;
    }
    // --version wins over every other option and over any command.
    if (parser.isSet(QStringLiteral("version"))) {
        out << "tavorin " << TAVORIN_VERSION << '\n';
        return kExitSuccess;
    }
    if (parser.isSet(QStringLiteral("verbose")))
        LogSink::instance().setEchoToStandardError(true);
    const QStringList positional = parser.positionalArguments();
    // With no command at all, the overview is printed and the run counts as a success.
    if (parser.isSet(QStringLiteral("help")) || positional.isEmpty()) {
        out << overview(parser);
        return kExitSuccess;
    }
    // The reference writer is reached by its own word before the table lookup.
    if (positional.first() == referenceWriterCommand)
        return writeReference(positional.mid(1), err);
    const Command* command = findCommand(positional.first());
    // An unknown command gets the nearest known name suggested, and exits with the usage status.
    if (!command) {
        QStringList names;
        for (const Command& known : commands())
            names << known.name;
        err << "tavorin: Unknown command '" << printable(positional.first()) << '\''
            << suggestion(positional.first(), names) << " (see 'tavorin --help')\n";
        return kExitUsage;
    }
    CommandContext context(command->name, positional.mid(1), out, err);
    // waitFor runs the event loop until the coroutine ends, so a command that waits on windows or
    // launches still gets events.
    const int status = QCoro::waitFor(runGuarded(*command, context));
    // Does nothing when the command never opened a store.
    context.reportNotices();
    out.flush();
    err.flush();
    return status;
}

} // namespace tavorin
