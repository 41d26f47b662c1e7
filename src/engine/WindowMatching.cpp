// Pairs an application's saved windows with the windows it has open now: by exact title,
// then by nearness of frame, then by position in the application's window list.
#include "engine/LayoutEngine.h"

#include "engine/EngineLogText.h"

#include "support/Log.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tavorin {

namespace {

constexpr double proximityThreshold = 200.0;
constexpr double otherSpaceProximityThreshold = 50.0;

struct LiveWindow {
    WindowId element;
    std::optional<QString> title;
    QRectF frame;
    qint64 index;
};

double frameDistance(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()) + std::abs(a.width() - b.width()) +
           std::abs(a.height() - b.height());
}

bool isOtherSpace(const WindowInfo& window) {
    return window.isOtherSpace.value_or(false);
}

using engineLog::titleOrUntitled;

QString appPrefix(const WindowInfo& window) {
    return engineLog::appTag(window.appName);
}

} // namespace

std::map<QUuid, WindowId> LayoutEngine::matchWindows(const std::vector<WindowInfo>& saved,
                                                     const std::vector<WindowId>& live,
                                                     MatchLog log) {
    const auto say = [log](const QString& line) {
        if (log == MatchLog::Logged)
            tavorin::logLine(line);
    };
    std::vector<LiveWindow> candidates;
    candidates.reserve(live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        const WindowRead<QString> title = platform_.windows->windowTitle(live[i]);
        candidates.push_back({live[i], title.ok() ? title.value : std::nullopt,
                              readWindowFrame(live[i]), static_cast<qint64>(i)});
    }

    std::map<QUuid, WindowId> pairs;
    std::set<qint64> claimed;
    auto claim = [&](const WindowInfo& window, const LiveWindow& candidate) {
        pairs[window.id] = candidate.element;
        claimed.insert(candidate.index);
    };
    auto isPaired = [&](const WindowInfo& window) { return pairs.count(window.id) > 0; };

    for (const WindowInfo& window : saved) {
        if (!window.windowTitle || window.windowTitle->isEmpty())
            continue;
        for (const LiveWindow& candidate : candidates) {
            if (claimed.count(candidate.index) || candidate.title != window.windowTitle)
                continue;
            claim(window, candidate);
            say(appPrefix(window) + QStringLiteral("Matched '") + *window.windowTitle +
                QStringLiteral("' by exact title at index ") + QString::number(candidate.index));
            break;
        }
    }

    std::vector<const WindowInfo*> unpaired;
    for (const WindowInfo& window : saved) {
        if (!isPaired(window))
            unpaired.push_back(&window);
    }
    std::stable_partition(unpaired.begin(), unpaired.end(),
                          [](const WindowInfo* window) { return !isOtherSpace(*window); });
    for (const WindowInfo* window : unpaired) {
        const LiveWindow* best = nullptr;
        double bestDistance = 0;
        for (const LiveWindow& candidate : candidates) {
            if (claimed.count(candidate.index))
                continue;
            const double distance = frameDistance(window->frame, candidate.frame);
            if (!best || distance < bestDistance) {
                best = &candidate;
                bestDistance = distance;
            }
        }
        const double threshold =
            isOtherSpace(*window) ? otherSpaceProximityThreshold : proximityThreshold;
        if (!best || !(bestDistance < threshold))
            continue;
        claim(*window, *best);
        say(appPrefix(*window) + QStringLiteral("Matched '") + titleOrUntitled(*window) +
            QStringLiteral("' by proximity (distance: ") +
            QString::number(static_cast<qint64>(bestDistance)) + QStringLiteral(") at index ") +
            QString::number(best->index));
    }

    for (const WindowInfo& window : saved) {
        if (isPaired(window) || isOtherSpace(window))
            continue;
        const qint64 index = window.windowIndex;
        if (index >= 0 && index < static_cast<qint64>(candidates.size()) && !claimed.count(index)) {
            claim(window, candidates[static_cast<std::size_t>(index)]);
            say(appPrefix(window) + QStringLiteral("Matched '") + titleOrUntitled(window) +
                QStringLiteral("' by index fallback at ") + QString::number(index));
        } else {
            say(appPrefix(window) + QStringLiteral("No match found for '") +
                titleOrUntitled(window) + QStringLiteral("' (index ") + QString::number(index) +
                QStringLiteral(") - window may not exist"));
        }
    }
    return pairs;
}

} // namespace tavorin
