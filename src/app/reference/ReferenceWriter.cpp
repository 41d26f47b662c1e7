/*
 * Maps the KIND argument to a generator and writes that generator's UTF-8 text to FILE through
 * QSaveFile, so FILE is replaced only when the whole write commits. The manual page is refused
 * while any bus method lacks a description.
 */
#include "app/reference/ReferenceWriter.h"

#include "app/commands/Command.h"
#include "app/reference/ManualPage.h"
#include "app/reference/ShellCompletions.h"

#include <QSaveFile>

#include <functional>
#include <map>

namespace tavorin {

int writeReference(const QStringList& arguments, QTextStream& err) {
    static const std::map<QString, std::function<QString()>> writers = {
        {QStringLiteral("manual-page"), &manualPage},
        {QStringLiteral("bash-completion"), &bashCompletion},
        {QStringLiteral("zsh-completion"), &zshCompletion},
        {QStringLiteral("fish-completion"), &fishCompletion},
    };
    // Exactly two arguments are required; any other count is treated like an unknown kind and gets
    // the usage line.
    const auto writer = arguments.size() == 2 ? writers.find(arguments.at(0)) : writers.end();
    if (writer == writers.end()) {
        err << "tavorin " << referenceWriterCommand
            << ": usage: tavorin __generate manual-page|bash-completion|zsh-completion|"
               "fish-completion FILE\n";
        return kExitUsage;
    }
    // The check runs before the file is opened, so a refused manual page writes nothing.
    if (arguments.at(0) == QLatin1String("manual-page")) {
        if (const QStringList missing = undocumentedBusMethods(); !missing.isEmpty()) {
            err << "tavorin " << referenceWriterCommand
                << ": the manual page describes no D-Bus method "
                << missing.join(QStringLiteral(", ")) << " (see reference/ManualPage.cpp)\n";
            return kExitFailure;
        }
    }
    QSaveFile file(arguments.at(1));
    // A failed open, write or commit leaves an existing FILE as it was and reports QSaveFile's
    // error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(writer->second().toUtf8()) < 0 ||
        !file.commit()) {
        err << "tavorin " << referenceWriterCommand << ": cannot write " << arguments.at(1) << " - "
            << file.errorString() << '\n';
        return kExitFailure;
    }
    return kExitSuccess;
}

} // namespace tavorin
