// `tavorin __generate KIND FILE`, left out of the help: writes the manual page or a shell's
// completion script at build time. Needs no display and no bus.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace tavorin {

inline const QString referenceWriterCommand = QStringLiteral("__generate");

// KIND is manual-page, bash-completion, zsh-completion or fish-completion. Returns the exit
// status.
int writeReference(const QStringList& arguments, QTextStream& err);

} // namespace tavorin
