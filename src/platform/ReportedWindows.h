// The windows a desktop's own reporter (a compositor script or shell extension) describes under
// ids of its own, valid for one compositor run: each gets a Tavorin window id when first seen,
// and the list keeps the order they were first seen in.
#pragma once

#include "platform/WindowSystem.h"

#include <QHash>
#include <QJsonObject>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

namespace tavorin {

// A rectangle as the reporters write it: x, y, width and height.
inline QRectF reportedRect(const QJsonObject& o) {
    return QRectF(o.value(QLatin1String("x")).toDouble(), o.value(QLatin1String("y")).toDouble(),
                  o.value(QLatin1String("width")).toDouble(),
                  o.value(QLatin1String("height")).toDouble());
}

// `Window` has id, `*ForeignId` (the reporter's id) and seen.
template <class Window, QString Window::*ForeignId> class ReportedWindows {
public:
    // The window the reporter names `foreignId`, made when first seen.
    Window& obtain(const QString& foreignId) {
        WindowId id = ids_.value(foreignId, 0);
        if (id == 0) {
            id = nextId_++;
            ids_.insert(foreignId, id);
            Window fresh;
            fresh.id = id;
            fresh.*ForeignId = foreignId;
            fresh.seen = nextSeen_++;
            windows_.emplace(id, fresh);
        }
        return windows_.at(id);
    }

    // After a full list: the windows missing from it are gone.
    void keepOnly(const QHash<QString, bool>& present) {
        for (auto it = windows_.begin(); it != windows_.end();) {
            if (!present.contains(it->second.*ForeignId)) {
                ids_.remove(it->second.*ForeignId);
                it = windows_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Returns the id the window had, if it was known.
    std::optional<WindowId> remove(const QString& foreignId) {
        const auto id = idOf(foreignId);
        if (!id)
            return std::nullopt;
        windows_.erase(*id);
        ids_.remove(foreignId);
        return id;
    }

    Window* find(WindowId id) {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : &it->second;
    }
    const Window* window(WindowId id) const {
        auto it = windows_.find(id);
        return it == windows_.end() ? nullptr : &it->second;
    }
    std::optional<WindowId> idOf(const QString& foreignId) const {
        const WindowId id = ids_.value(foreignId, 0);
        return id == 0 ? std::nullopt : std::optional<WindowId>(id);
    }
    // Oldest first.
    std::vector<const Window*> windows() const {
        std::vector<const Window*> list;
        for (const auto& [id, w] : windows_)
            list.push_back(&w);
        std::sort(list.begin(), list.end(),
                  [](const Window* a, const Window* b) { return a->seen < b->seen; });
        return list;
    }

private:
    std::map<WindowId, Window> windows_;
    QHash<QString, WindowId> ids_;
    WindowId nextId_ = 1;
    quint64 nextSeen_ = 1;
};

// A read of one reported window; unreadable when the window is not (or no longer) there.
template <class Window, class Read>
auto readReported(const Window* window, Read read)
    -> WindowRead<std::decay_t<decltype(read(*window))>> {
    if (window)
        return {WindowFailure::None, read(*window)};
    return {WindowFailure::Unreadable, {}};
}

} // namespace tavorin
