// What every subcommand of `tavorin` is given and how it reads its own arguments. A command is
// a coroutine, so commands that wait (for windows, for a launched application) keep the event
// loop running; it returns the process exit status.
#pragma once

#include "app/storeaccess/StoreAccess.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QStringList>
#include <QTextStream>

#include <memory>
#include <optional>

namespace tavorin {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // the command could not do its work
inline constexpr int kExitUsage = 2;   // the command line itself is wrong

class CommandContext {
public:
    CommandContext(QString commandName, QStringList arguments, QTextStream& out, QTextStream& err);

    const QString& commandName() const { return commandName_; }
    // The arguments after the command name.
    const QStringList& arguments() const { return arguments_; }
    QTextStream& out() { return out_; }
    QTextStream& err() { return err_; }

    // Opened on first use, so commands that need no store touch no file.
    StoreAccess& store();

    // Tells the user, as warnings on standard error, what the store had to tell them once.
    void reportNotices();

    // Writes "tavorin <command>: <message>" as one line to standard error; returns kExitFailure.
    int fail(const QString& message);
    // The same for a command line that is wrong, pointing at the command's help; returns
    // kExitUsage.
    int failUsage(const QString& problem);

private:
    QString commandName_;
    QStringList arguments_;
    QTextStream& out_;
    QTextStream& err_;
    std::unique_ptr<StoreAccess> store_;
};

using CommandRun = QCoro::Task<int> (*)(CommandContext& context);

// Why `parser` refused the command line: an unknown option with the nearest of
// `optionNames` ("--json", "-h") to suggest, or the parser's own words.
QString optionError(const QCommandLineParser& parser, const QStringList& optionNames);

struct CommandOption {
    QStringList names; // one-letter names first, as QCommandLineOption takes them
    QString description;
    QString valueName; // empty for a switch
    QString defaultValue;
    QStringList values; // the values a shell offers to complete, when they are a fixed few
};

struct CommandArgument {
    QString name;
    QString description;
};

// One command as `tavorin --help`, its own help, the manual page and the shell completions
// describe it.
struct Command {
    QString name;
    QString summary; // one line, shown in `tavorin --help`
    CommandRun run;
    QString description{}; // atop the command's own help; indented lines are its forms
    QString synopsis{};    // follows "tavorin <command> [options]" in the usage line
    QList<CommandArgument> arguments{};
    QList<CommandOption> options{}; // besides --help and --verbose
    QList<QStringList> words{};     // by position, the fixed words it takes (such as `add`)
    bool takesFiles = false;        // an argument names a file
};

// A command's own parser, with --help, --verbose and the command's arguments and options from
// its entry in the table in place.
//   CommandArguments args(context);
//   if (auto exit = args.parse(1, 1)) co_return *exit;
class CommandArguments {
public:
    explicit CommandArguments(CommandContext& context);

    QCommandLineParser& parser() { return parser_; }

    // Handles --help, --verbose and parse errors. Returns the exit status when the command
    // should end now, or nothing when it should go on. Checks the positional count if asked.
    std::optional<int> parse(qsizetype minPositional = 0, qsizetype maxPositional = -1);

    QStringList positional() const { return parser_.positionalArguments(); }
    bool isSet(const QString& option) const { return parser_.isSet(option); }

private:
    QString helpText() const;
    int usageError(const QString& problem);

    CommandContext& context_;
    QStringList optionNames_; // as typed: "--json", "-h"
    QString description_;
    QString synopsis_;
    QCommandLineParser parser_;
};

} // namespace tavorin
