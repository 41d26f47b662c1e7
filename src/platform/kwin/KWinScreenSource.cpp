#include "platform/kwin/KWinScreenSource.h"

#include <QCoroDBusPendingReply>
#include <QDBusMessage>
#include <QDBusPendingReply>

#include <map>

namespace tavorin {

KWinScreenSource::KWinScreenSource(KWinWindowSystem& windows, QDBusConnection bus, QObject* parent)
    : QObject(parent), windows_(windows), bus_(std::move(bus)) {
    connect(&windows_, &KWinWindowSystem::screensChanged, this,
            [this] { refreshNames().then([this] { Q_EMIT changed(); }); });
}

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
        if (screen.name.isEmpty())
            screen.name =
                i < outputs_.size() ? outputs_[i].name : QStringLiteral("Screen-%1").arg(i);
        screen.number = numberFor(screen.name);
        const QRectF topLeft = area.translated(-primary.topLeft());
        screen.frame = QRectF(topLeft.x(), primary.height() - (topLeft.y() + topLeft.height()),
                              topLeft.width(), topLeft.height());
        screen.builtIn = screen.name.startsWith(QLatin1String("eDP")) ||
                         screen.name.startsWith(QLatin1String("LVDS")) ||
                         screen.name.startsWith(QLatin1String("DSI"));
        list.push_back(screen);
    }
    return list;
}

KWinDisplayEvents::KWinDisplayEvents(KWinScreenSource& screens, QObject* parent)
    : DisplayEvents(parent), screens_(screens), last_(screens.screens()) {
    connect(&screens_, &KWinScreenSource::changed, this, &KWinDisplayEvents::compare);
}

int KWinDisplayEvents::registerReconfigurationCallback() {
    reporting_ = true;
    last_ = screens_.screens();
    return 0;
}

void KWinDisplayEvents::removeReconfigurationCallback() {
    reporting_ = false;
}

void KWinDisplayEvents::compare() {
    const std::vector<Screen> now = screens_.screens();
    if (reporting_) {
        std::map<quint32, QRectF> before;
        for (const Screen& s : last_)
            before[*s.number] = s.frame;
        for (const Screen& s : now) {
            auto it = before.find(*s.number);
            if (it == before.end())
                Q_EMIT displayReconfigured(*s.number, Added);
            else if (it->second.topLeft() != s.frame.topLeft())
                Q_EMIT displayReconfigured(*s.number, Moved);
            if (it != before.end())
                before.erase(it);
        }
        for (const auto& [number, frame] : before)
            Q_EMIT displayReconfigured(number, Removed);
    }
    last_ = now;
    Q_EMIT screenParametersChanged();
}

} // namespace tavorin
