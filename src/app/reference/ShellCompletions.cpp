/*
 * Builds a completion script for each of bash, zsh and fish as one string, read from commands(),
 * globalOptions() and commonCommandOptions(). The bash and zsh scripts have the same shape. A
 * fixed prologue finds the command word and counts the words after it. Then comes one case arm per
 * command that sets its options, its value-taking options and their values, its files flag and its
 * fixed words. A fixed epilogue picks which of these lists to offer. Fish instead gets one guarded
 * `complete` line per option, command, word position and file case. Table text goes through
 * singleQuoted or fishQuoted, so a quote in it cannot end the shell string early.
 */
#include "app/reference/ShellCompletions.h"

#include "app/commands/Commands.h"

#include <QStringList>

namespace tavorin {

namespace {

// Starts with `#`, so it is a comment in all three shells; each script puts it after its own first
// line, which for zsh must stay `#compdef`.
const QString generatedNote =
    QStringLiteral("# Written by `tavorin __generate` from the table behind `tavorin --help`.\n");

// One-character names get one dash and longer names two: names {"v", "verbose"} give "-v
// --verbose".
QStringList spellings(const CommandOption& option) {
    QStringList result;
    for (const QString& name : option.names)
        result << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    return result;
}

// Every option's spellings in table order, as one flat list for `compgen -W` or a word list.
QStringList optionWords(const QList<CommandOption>& options) {
    QStringList words;
    for (const CommandOption& option : options)
        words << spellings(option);
    return words;
}

// The command names in table order, offered while no command word has been typed.
QStringList commandNames() {
    QStringList names;
    for (const Command& command : commands())
        names << command.name;
    return names;
}

// Text inside single quotes in all three shells: a quote closes, is escaped and reopens.
QString singleQuoted(const QString& text) {
    QString quoted = text;
    // Example: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// The same for fish, which escapes a quote inside single quotes with a backslash.
QString fishQuoted(const QString& text) {
    QString quoted = text;
    // Backslashes are doubled first, so the backslashes the next line adds before quotes are not
    // doubled again: a\b's becomes 'a\\b\'s'.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

// The first line of a help text, as shells show one line per candidate.
QString firstLine(const QString& text) {
    // With no newline this is the whole text; an empty text gives an empty line.
    return text.section(u'\n', 0, 0);
}

} // namespace

// After the prologue, the epilogue offers, in this order: the values of the option just before the
// cursor, the options when the current word starts with a dash, the fixed words for the current
// position, file names when the command takes files, and otherwise nothing. With no command word
// yet, the global options and the command names are offered together.
QString bashCompletion() {
    QString script = QStringLiteral("# bash completion for tavorin\n") + generatedNote +
                     QStringLiteral(R"(
_tavorin() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local command="" position=0 i word
    local options="" valued="" words="" files=0 values=""
    # The command and how many arguments follow it, leaving out options and their values.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=$word
                elif [[ " $valued " != *" ${COMP_WORDS[i-1]} "* ]]; then
                    ((position++))
                fi
                ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W ")") +
                     optionWords(globalOptions()).join(u' ') + u' ' + commandNames().join(u' ') +
                     QStringLiteral(R"(" -- "$cur"))
        return
    fi
    case $command in
)");
    // One case arm per command, so each variable the epilogue reads is set only for the command
    // actually typed.
    for (const Command& command : commands()) {
        QStringList valued;
        QString valueCases;
        for (const CommandOption& option : command.options) {
            // Only an option with a value name takes a value; flags never enter `valued`.
            if (option.valueName.isEmpty())
                continue;
            valued << spellings(option);
            // Names {"l", "layout"} with values {a, b} give `-l|--layout) values='a b' ;;`. An
            // option that lists no values gets values='', so nothing is offered after it.
            valueCases += QStringLiteral("                ") + spellings(option).join(u'|') +
                          QStringLiteral(") values=") + singleQuoted(option.values.join(u' ')) +
                          QStringLiteral(" ;;\n");
        }
        script += QStringLiteral("        ") + command.name + QStringLiteral(")\n");
        // The options shared by all commands come before the command's own options.
        script += QStringLiteral("            options=") +
                  singleQuoted(optionWords(commonCommandOptions() + command.options).join(u' ')) +
                  u'\n';
        // With no value-taking option, $valued stays empty, and the epilogue's first test does not
        // match a non-empty previous word.
        if (!valued.isEmpty()) {
            script +=
                QStringLiteral("            valued=") + singleQuoted(valued.join(u' ')) + u'\n';
            script += QStringLiteral("            case $prev in\n") + valueCases +
                      QStringLiteral("            esac\n");
        }
        if (command.takesFiles)
            script += QStringLiteral("            files=1\n");
        // Position 0 is the first counted word after the command. Words {{add, remove}} give `0)
        // words='add remove' ;;`. A position past the last one has no arm, so words stays empty
        // and the epilogue falls through to files or to nothing.
        if (!command.words.isEmpty()) {
            script += QStringLiteral("            case $position in\n");
            for (qsizetype p = 0; p < command.words.size(); ++p)
                script += QStringLiteral("                %1) words=").arg(p) +
                          singleQuoted(command.words.at(p).join(u' ')) + QStringLiteral(" ;;\n");
            script += QStringLiteral("            esac\n");
        }
        script += QStringLiteral("            ;;\n");
    }
    // Errors from compopt are discarded, so the file list is still produced if that call fails.
    script += QStringLiteral(R"(    esac
    if [[ " $valued " == *" $prev "* ]]; then
        COMPREPLY=($(compgen -W "$values" -- "$cur"))
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ -n $words ]]; then
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
    elif ((files)); then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
    else
        COMPREPLY=()
    fi
}
complete -F _tavorin tavorin
)");
    return script;
}

QString zshCompletion() {
    auto describedOptions = [](const QList<CommandOption>& options) {
        QStringList specs;
        for (const CommandOption& option : options) {
            QString description = firstLine(option.description);
            description.replace(u':', QStringLiteral("\\:"));
            for (const QString& spelling : spellings(option))
                specs << singleQuoted(spelling + u':' + description);
        }
        return specs.join(QStringLiteral("\n        "));
    };
    QStringList commandSpecs;
    for (const Command& command : commands()) {
        // The same colon escaping as for options, applied to the whole summary.
        QString summary = command.summary;
        summary.replace(u':', QStringLiteral("\\:"));
        commandSpecs << singleQuoted(command.name + u':' + summary);
    }
    // zsh's `words` array starts at 1 with the program name, so the scan starts at 2, and CURRENT
    // is the index of the word being completed.
    QString script = QStringLiteral("#compdef tavorin\n") + generatedNote + QStringLiteral(R"(
_tavorin() {
    local -a commands options values
    local command="" valued="" choices="" files=0
    local -i position=0 i
    commands=(
        )") + commandSpecs.join(QStringLiteral("\n        ")) +
                     QStringLiteral(R"(
    )
    # The command and how many arguments follow it, leaving out options and their values.
    for ((i = 2; i < CURRENT; i++)); do
        case ${words[i]} in
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                elif [[ " $valued " != *" ${words[i-1]} "* ]]; then
                    ((position++))
                fi
                ;;
        esac
    done
    if [[ -z $command ]]; then
        options=(
        )") + describedOptions(globalOptions()) +
                     QStringLiteral(R"(
        )
        if [[ $PREFIX == -* ]]; then
            _describe -t options 'option' options
        else
            _describe -t commands 'tavorin command' commands
        fi
        return
    fi
    case $command in
)");
    for (const Command& command : commands()) {
        QStringList valued;
        QString valueCases;
        for (const CommandOption& option : command.options) {
            if (option.valueName.isEmpty())
                continue;
            valued << spellings(option);
            // Values are written unquoted inside `( )`, so zsh makes each space-separated word one
            // array element.
            valueCases += QStringLiteral("                ") + spellings(option).join(u'|') +
                          QStringLiteral(") values=(") + option.values.join(u' ') +
                          QStringLiteral(") ;;\n");
        }
        script += QStringLiteral("        ") + command.name + QStringLiteral(")\n");
        script += QStringLiteral("            options=(\n                ") +
                  describedOptions(commonCommandOptions() + command.options)
                      .replace(QStringLiteral("\n        "), QStringLiteral("\n                ")) +
                  QStringLiteral("\n            )\n");
        if (!valued.isEmpty()) {
            script +=
                QStringLiteral("            valued=") + singleQuoted(valued.join(u' ')) + u'\n';
            // words[CURRENT-1] is the word before the cursor, which is what $prev is in the bash
            // script.
            script += QStringLiteral("            case ${words[CURRENT-1]} in\n") + valueCases +
                      QStringLiteral("            esac\n");
        }
        if (command.takesFiles)
            script += QStringLiteral("            files=1\n");
        if (!command.words.isEmpty()) {
            script += QStringLiteral("            case $position in\n");
            // The epilogue expands choices with ${=choices}, which splits it on spaces into
            // separate candidates.
            for (qsizetype p = 0; p < command.words.size(); ++p)
                script += QStringLiteral("                %1) choices=").arg(p) +
                          singleQuoted(command.words.at(p).join(u' ')) + QStringLiteral(" ;;\n");
            script += QStringLiteral("            esac\n");
        }
        script += QStringLiteral("            ;;\n");
    }
    // When zsh autoloads the file from its function path, the file body is itself the function and
    // completes at once; when the file is sourced, it registers _tavorin with compdef instead.
    script += QStringLiteral(R"(    esac
    if [[ -n $valued && " $valued " == *" ${words[CURRENT-1]} "* ]]; then
        (( ${#values} )) && compadd -a values
    elif [[ $PREFIX == -* ]]; then
        _describe -t options 'option' options
    elif [[ -n $choices ]]; then
        compadd ${=choices}
    elif (( files )); then
        _files
    fi
}

if [[ $zsh_eval_context[-1] == loadautofunc ]]; then
    _tavorin "$@"
else
    compdef _tavorin tavorin
fi
)");
    return script;
}

// `-f` turns off file names for every case; they come back only through the `-F` line of a command
// that takes files.
QString fishCompletion() {
    const QString all = commandNames().join(u' ');
    QString script = QStringLiteral("# fish completion for tavorin\n") + generatedNote +
                     QStringLiteral("complete -c tavorin -f\n");
    // This condition holds until any command name appears on the line, so global options and
    // command names are offered only before a command.
    const QString noCommand = QStringLiteral("not __fish_seen_subcommand_from ") + all;
    // `-s` marks short names and `-l` long ones. `-x` marks the option as taking a value with no
    // file names, and `-a` lists the values when the table has any.
    auto optionLine = [](const QString& condition, const CommandOption& option) {
        QString line = QStringLiteral("complete -c tavorin -n ") + fishQuoted(condition);
        for (const QString& name : option.names)
            line += (name.size() == 1 ? QStringLiteral(" -s ") : QStringLiteral(" -l ")) + name;
        if (!option.valueName.isEmpty()) {
            line += QStringLiteral(" -x");
            if (!option.values.isEmpty())
                line += QStringLiteral(" -a ") + fishQuoted(option.values.join(u' '));
        }
        return line + QStringLiteral(" -d ") + fishQuoted(firstLine(option.description)) + u'\n';
    };
    for (const CommandOption& option : globalOptions())
        script += optionLine(noCommand, option);
    for (const Command& command : commands())
        script += QStringLiteral("complete -c tavorin -n ") + fishQuoted(noCommand) +
                  QStringLiteral(" -a ") + command.name + QStringLiteral(" -d ") +
                  fishQuoted(command.summary) + u'\n';
    // Each command's options, words and files are guarded by that command's name having been
    // typed.
    for (const Command& command : commands()) {
        const QString seen = QStringLiteral("__fish_seen_subcommand_from ") + command.name;
        for (const CommandOption& option : commonCommandOptions() + command.options)
            script += optionLine(seen, option);
        // Each position's words once those of the position before are there.
        for (qsizetype p = 0; p < command.words.size(); ++p) {
            // For schedules with words {{add, remove}, {daily, weekly}}, position 0 gets
            // "__fish_seen_subcommand_from schedules; and not __fish_seen_subcommand_from add
            // remove". Position 1 adds "; and __fish_seen_subcommand_from add remove" before its
            // own negated daily weekly test.
            QString condition = seen;
            if (p > 0)
                condition += QStringLiteral("; and __fish_seen_subcommand_from ") +
                             command.words.at(p - 1).join(u' ');
            condition += QStringLiteral("; and not __fish_seen_subcommand_from ") +
                         command.words.at(p).join(u' ');
            script += QStringLiteral("complete -c tavorin -n ") + fishQuoted(condition) +
                      QStringLiteral(" -a ") + fishQuoted(command.words.at(p).join(u' ')) + u'\n';
        }
        // `-F` brings file names back for this command only, overriding the script-wide `-f`.
        if (command.takesFiles)
            script += QStringLiteral("complete -c tavorin -n ") + fishQuoted(seen) +
                      QStringLiteral(" -F\n");
    }
    return script;
}

} // namespace tavorin
