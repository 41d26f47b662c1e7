// A saved layout of one editor window, for the daemon tests.
#pragma once

#include "model/Layout.h"
#include "support/Clock.h"

#include <QTimeZone>
#include <QUuid>

inline tavorin::Layout makeEditorLayout(const QString& name) {
    tavorin::ManualClock clock(QDateTime(QDate(2026, 2, 3), QTime(4, 5), QTimeZone::utc()));
    tavorin::WindowInfo w;
    w.id = QUuid::createUuid();
    w.appBundleId = QStringLiteral("org.example.Editor");
    w.appName = QStringLiteral("Editor");
    w.frame = QRectF(10, 20, 800, 600);
    return tavorin::Layout::make(name, QStringLiteral("star"), {}, {w}, clock);
}
