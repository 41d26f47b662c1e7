/*
 * Shows the top-bar icon through the bridge and turns the extension's indicator activations into
 * toggle, open and quit signals. Each click position is kept as a 1×1 anchor rectangle.
 */
#include "platform/gnome/GnomePanelIcon.h"

namespace tavorin {

namespace {

constexpr int showTimeoutMs = 5000;

} // namespace

GnomePanelIcon::GnomePanelIcon(GnomeShellBridge& bridge, QObject* parent)
    : QObject(parent), bridge_(bridge) {
    connect(&bridge_, &GnomeShellBridge::indicatorActivated, this,
            [this](const QString& what, int x, int y) {
                // The anchor is updated for every activation, even one whose kind is not
                // recognised and is then ignored.
                anchor_ = QRect(x, y, 1, 1);
                if (what == QLatin1String("popup"))
                    Q_EMIT toggleRequested(anchor_);
                else if (what == QLatin1String("open"))
                    Q_EMIT openRequested(anchor_);
                else if (what == QLatin1String("quit"))
                    Q_EMIT quitRequested();
            });
}

bool GnomePanelIcon::show(const QString& openLabel, const QString& quitLabel) {
    // Blocks for up to five seconds; any reply that is not an error counts as shown.
    const QDBusMessage reply = bridge_.callBlocking(QStringLiteral("ShowIndicator"),
                                                    {true, openLabel, quitLabel}, showTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace tavorin
