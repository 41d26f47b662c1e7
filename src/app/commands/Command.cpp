/*
 * Carries what each subcommand needs and parses its arguments. CommandContext holds the command
 * name, its arguments and the two output streams. It opens the store only on first request and
 * writes failures as single "tavorin <command>: ..." lines with exit statuses. CommandArguments
 * builds a parser from the common options plus the command's table entry. Its parse handles
 * --help, --verbose, option errors and positional counts, and returns an exit status only when the
 * command must stop.
 */
#include "app/commands/Command.h"

#include "app/commands/Commands.h"
#include "app/commands/ErrorText.h"
#include "support/Log.h"
#include "support/PrintableText.h"

namespace tavorin {

CommandContext::CommandContext(QString commandName, QStringList arguments, QTextStream& out,
                               QTextStream& err)
    : commandName_(std::move(commandName)), arguments_(std::move(arguments)), out_(out), err_(err) {
}

StoreAccess& CommandContext::store() {
    // Opened on the first call and kept, so reportNotices can later tell whether any store was
    // used.
    if (!store_)
        store_ = openStoreAccess();
    return *store_;
}

void CommandContext::reportNotices() {
    if (!store_)
        return;
    for (const QString& notice : store_->takeNotices())
        err_ << "tavorin " << commandName_ << ": warning: " << notice << '\n';
    err_.flush();
}

QString optionError(const QCommandLineParser& parser, const QStringList& optionNames) {
    const QStringList unknown = parser.unknownOptionNames();
    // Only a single unknown option gets a suggestion; several unknown options, or other errors,
    // use the parser's own text.
    if (unknown.size() != 1)
        return parser.errorText();
    const QString typed =
        (unknown.front().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) +
        unknown.front();
    return QStringLiteral("unknown option '%1'").arg(typed) + suggestion(typed, optionNames);
}

int CommandContext::fail(const QString& message) {
    // Messages quote names and ids from files and from what was typed.
    QString line = errorSentence(message);
    // Newlines are replaced so the message stays one line even when it quotes multi-line text.
    line.replace(u'\n', u' ');
    err_ << "tavorin " << commandName_ << ": " << printable(line) << '\n';
    err_.flush();
    return kExitFailure;
}

int CommandContext::failUsage(const QString& problem) {
    err_ << "tavorin " << commandName_ << ": " << printable(errorSentence(problem))
         << " (see 'tavorin " << commandName_ << " --help')\n";
    err_.flush();
    return kExitUsage;
}

CommandArguments::CommandArguments(CommandContext& context) : context_(context) {
    // A single dash before a word reads as a long option, so "-json" counts as "--json".
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QList<CommandOption> options = commonCommandOptions();
    // A name missing from the table leaves only the common options, with no description or
    // synopsis.
    if (const Command* command = findCommand(context.commandName())) {
        description_ = command->description;
        synopsis_ = command->synopsis;
        for (const CommandArgument& argument : command->arguments)
            parser_.addPositionalArgument(argument.name, argument.description);
        options += command->options;
    }
    for (const CommandOption& option : options) {
        for (const QString& name : option.names)
            optionNames_ << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        parser_.addOption(QCommandLineOption(option.names, option.description, option.valueName,
                                             option.defaultValue));
    }
}

QString CommandArguments::helpText() const {
    // Qt's usage line names the executable's full path and not the command; write our own.
    QString text = parser_.helpText();
    // The first line, Qt's usage line, is dropped and replaced by one built from the command name
    // and synopsis.
    text = text.mid(text.indexOf(u'\n') + 1);
    QString usage = QStringLiteral("Usage: tavorin %1 [options]").arg(context_.commandName());
    if (!synopsis_.isEmpty())
        usage += u' ' + synopsis_;
    return usage + QStringLiteral("\n") + description_ + QStringLiteral("\n") + text;
}

int CommandArguments::usageError(const QString& problem) {
    context_.err() << "tavorin " << context_.commandName() << ": "
                   << printable(errorSentence(problem)) << " (usage: tavorin "
                   << context_.commandName() << " [options]"
                   << (synopsis_.isEmpty() ? QString() : u' ' + synopsis_) << "; see 'tavorin "
                   << context_.commandName() << " --help')\n";
    context_.err().flush();
    return kExitUsage;
}

std::optional<int> CommandArguments::parse(qsizetype minPositional, qsizetype maxPositional) {
    // QCommandLineParser takes the first element as the program, so a name is put before the
    // command's arguments.
    const QStringList argv = QStringList{QStringLiteral("tavorin")} + context_.arguments();
    if (!parser_.parse(argv)) {
        return usageError(optionError(parser_, optionNames_));
    }
    if (parser_.isSet(QStringLiteral("help"))) {
        context_.out() << helpText();
        context_.out().flush();
        return kExitSuccess;
    }
    if (parser_.isSet(QStringLiteral("verbose")))
        LogSink::instance().setEchoToStandardError(true);
    const qsizetype count = parser_.positionalArguments().size();
    // A maximum of -1 means no upper bound. With parse(1, 1), zero arguments gives "missing
    // argument" and two give "too many arguments".
    if (count < minPositional || (maxPositional >= 0 && count > maxPositional)) {
        return usageError(count < minPositional ? QStringLiteral("missing argument")
                                                : QStringLiteral("too many arguments"));
    }
    return std::nullopt;
}

} // namespace tavorin
