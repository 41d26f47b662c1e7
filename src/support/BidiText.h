// Outside text (a name from a file, another program or a display) set into the interface's
// own sentences. Right-to-left letters or a direction override left open in it would reorder
// the words around it; isolated, it keeps its own order and leaves theirs alone.
#pragma once

#include <QString>
#include <QStringList>

namespace tavorin {

// `text` inside a first-strong isolate, with direction isolates it opens closed and closings
// it has no opening for dropped. Text without right-to-left letters or direction marks, which
// cannot reorder anything, comes back as it is.
QString isolatedText(const QString& text);

// Each text isolated, then joined.
QString joinIsolated(const QStringList& texts, const QString& separator);

} // namespace tavorin
