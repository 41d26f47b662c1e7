/*
 * Turns the screen rectangles reported by KWin's script into named, numbered screens, taking the
 * names from KWin's support information. When the window system signals a screen change, the names
 * are read again over D-Bus, and only then is changed() emitted, so listeners calling screens()
 * see the new names.
 */
#include "platform/kwin/KWinScreenSource.h"

#include <QCoroDBusPendingReply>
#include <QDBusMessage>
#include <QDBusPendingReply>

namespace tavorin {

KWinScreenSource::KWinScreenSource(KWinWindowSystem& windows, QDBusConnection bus, QObject* parent)
    : QObject(parent), windows_(windows), bus_(std::move(bus)) {
    connect(&windows_, &KWinWindowSystem::screensChanged, this,
            [this] { refreshNames().then([this] { Q_EMIT changed(); }); });
}

// FNV-1a over the name's UTF-16 units, so the same connector name gives the same number on every
// run.
quint32 KWinScreenSource::numberFor(const QString& name) {
    quint32 hash = 2166136261u;
    for (QChar ch : name) {
        hash ^= ch.unicode();
        hash *= 16777619u;
    }
    return hash;
}

QCoro::Task<> KWinScreenSource::refreshNames() {
    QDBusPendingReply<QString> reply = bus_.asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"), QStringLiteral("org.kde.KWin"),
        QStringLiteral("supportInformation")));
    co_await reply;
    // On a D-Bus error, the names from the last successful read stay.
    if (!reply.isError())
        outputs_ = parseKWinOutputs(reply.value());
}

std::vector<Screen> KWinScreenSource::screens() {
    const std::vector<QRectF>& areas = windows_.model().screens();
    if (areas.empty())
        return {};
    const QRectF primary = areas.front();
    std::vector<Screen> list;
    for (size_t i = 0; i < areas.size(); ++i) {
        const QRectF area = areas[i];
        Screen screen;
        // The names come from the support information, matched by geometry; index order
        // stands in while they are not yet read.
        for (const KWinOutput& output : outputs_)
            if (output.geometry == area)
                screen.name = output.name;
        // If several outputs share a geometry, the last one wins. Otherwise the name falls back to
        // index order, and with no outputs read the third area is named "Screen-2".
        if (screen.name.isEmpty())
            screen.name =
                i < outputs_.size() ? outputs_[i].name : QStringLiteral("Screen-%1").arg(i);
        screen.number = numberFor(screen.name);
        // Frames are relative to the primary's top-left, with y flipped to count upward from its
        // bottom. Example: with the primary at (0,0,1920,1080), a 1280x1024 screen at (1920,0)
        // gets the frame (1920, 56, 1280, 1024).
        const QRectF topLeft = area.translated(-primary.topLeft());
        screen.frame = QRectF(topLeft.x(), primary.height() - (topLeft.y() + topLeft.height()),
                              topLeft.width(), topLeft.height());
        // Built-in is judged by the connector name's prefix alone.
        screen.builtIn = screen.name.startsWith(QLatin1String("eDP")) ||
                         screen.name.startsWith(QLatin1String("LVDS")) ||
                         screen.name.startsWith(QLatin1String("DSI"));
        list.push_back(screen);
    }
    return list;
}

} // namespace tavorin
