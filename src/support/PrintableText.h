// Text from outside (file contents, window titles, what the user typed) on its way to a
// terminal, a log line or a JSON reader. Control characters (C0, C1, DEL), bidirectional
// overrides and line or paragraph separators would move the cursor, retitle the terminal,
// reorder what follows or start a forged line; each of these helpers neutralises them.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavorin {

// Whether `c` must never reach a terminal or a log line as it is.
bool isUnsafeForDisplay(char16_t c);

// For messages and tables: every unsafe character becomes U+FFFD.
QString printable(QString text);

// For log lines: every unsafe character becomes a visible escape ("\n", "\x1b", "\u202e"),
// so a text with a newline stays on its one line and can still be told apart.
QString escapedForLog(const QString& text);

// For JSON text: unsafe characters that JSON writers leave raw (DEL, C1, bidirectional
// controls, U+2028, U+2029) become \uXXXX escapes, which every JSON reader turns back into
// the same text.
QByteArray jsonPrintable(const QByteArray& json);

} // namespace tavorin
