// How the command line words its errors: every message starts with a capital letter, and a
// mistyped command or option is answered with the nearest one that exists.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tavorin {

// The message with its first letter in capitals; messages starting with a quote or a digit
// stay as they are.
QString errorSentence(const QString& message);

// The candidate closest to what was typed when it is close enough to be what was meant: a few
// letters wrong, missing, extra or swapped (more for longer words), or the start of exactly
// one candidate. Case is ignored. Nothing when no candidate is close.
std::optional<QString> nearestName(const QString& typed, const QStringList& candidates);

// "; did you mean 'NAME'?" for the nearest candidate, or empty.
QString suggestion(const QString& typed, const QStringList& candidates);

} // namespace tavorin
