/*
 * Walks a get_tree JSON reply depth-first and collects every view as a SwayWindow. TreeWalk passes
 * a Place down the recursion, filling in the output, workspace, scratchpad and floating flags as
 * it passes those nodes, so each window records where it sits. Children are visited in their
 * parent's focus order, which leaves windows front-most first. Numbers go through integer and
 * rect, which reject values that are not whole or are out of range, and a malformed node is
 * skipped without failing the whole parse.
 */
#include "platform/sway/SwayTree.h"

#include <QJsonArray>

#include <unordered_map>

namespace tavorin {

namespace {

// Bounds the recursion: a node at depth 65 and everything under it are ignored.
constexpr int maxDepth = 64; // deeper nesting is not a real layout

std::optional<QString> nonEmptyString(const QJsonValue& value) {
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> integer(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Accepts only whole numbers: 3.0 gives 3, while 3.5 gives nullopt because the round trip
    // through qint64 yields 3.
    if (number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

std::optional<QRect> rect(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const auto x = integer(object.value(QLatin1String("x")));
    const auto y = integer(object.value(QLatin1String("y")));
    const auto width = integer(object.value(QLatin1String("width")));
    const auto height = integer(object.value(QLatin1String("height")));
    constexpr qint64 limit = 1 << 24;
    // Unlike output rects, a zero width or height is accepted here; coordinates and sizes stay
    // within 2^24.
    if (!x || !y || !width || !height || std::abs(*x) > limit || std::abs(*y) > limit ||
        *width < 0 || *height < 0 || *width > limit || *height > limit)
        return std::nullopt;
    return QRect(int(*x), int(*y), int(*width), int(*height));
}

// A view: a container that shows a client's window (sway names its shell, i3 its X window).
bool isView(const QJsonObject& node) {
    // Either key makes a node a view: a shell key, or an integral window id.
    return node.contains(QLatin1String("shell")) ||
           integer(node.value(QLatin1String("window"))).has_value();
}

struct Place {
    QString workspace;
    std::optional<int> workspaceNumber;
    QString output;
    bool scratchpad = false;
    bool floating = false;
};

class TreeWalk {
public:
    explicit TreeWalk(TitleBarPlacement titleBar) : titleBar_(titleBar) {}

    std::vector<SwayWindow> windows;

    void visit(const QJsonObject& node, Place place, int depth) {
        if (depth > maxDepth)
            return;
        const QString type = node.value(QLatin1String("type")).toString();
        const QString name = node.value(QLatin1String("name")).toString();
        // A dock area's whole subtree is skipped.
        if (type == QLatin1String("dockarea"))
            return;
        if (type == QLatin1String("output"))
            place.output = name;
        if (type == QLatin1String("workspace")) {
            place.workspace = name;
            place.scratchpad = name == QLatin1String("__i3_scratch");
            const auto number = integer(node.value(QLatin1String("num")));
            // A num that is missing, not whole, negative or above INT_MAX leaves the workspace
            // with only its name.
            place.workspaceNumber = number && *number >= 0 && *number <= INT_MAX
                                        ? std::optional<int>(int(*number))
                                        : std::nullopt;
        }
        if (type == QLatin1String("floating_con"))
            place.floating = true;
        // A view ends the descent, so nodes beneath it are not visited.
        if ((type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
            isView(node)) {
            addView(node, place);
            return;
        }
        // Children in focus order, the most recently focused first; any not listed follow.
        std::unordered_map<qint64, QJsonObject> children;
        std::vector<qint64> order;
        // Tiled nodes are gathered before floating ones. A child without an integral id is
        // dropped, and for a repeated id only the first is kept.
        for (const char* key : {"nodes", "floating_nodes"}) {
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) {
                const auto id = integer(child.toObject().value(QLatin1String("id")));
                if (!id || children.count(*id))
                    continue;
                children.emplace(*id, child.toObject());
                order.push_back(*id);
            }
        }
        std::vector<qint64> focusOrder;
        // Ids in focus that name no gathered child are ignored.
        for (const QJsonValue& id : node.value(QLatin1String("focus")).toArray()) {
            const auto value = integer(id);
            if (value && children.count(*value))
                focusOrder.push_back(*value);
        }
        // Children missing from focus are appended in gathered order. For example, nodes [1,2,3]
        // with focus [3,1] are visited as 3, 1, 2.
        for (qint64 id : order)
            if (std::find(focusOrder.begin(), focusOrder.end(), id) == focusOrder.end())
                focusOrder.push_back(id);
        for (qint64 id : focusOrder) {
            auto it = children.find(id);
            if (it == children.end())
                continue;
            const QJsonObject child = it->second;
            children.erase(it); // listed twice in "focus": visited once
            Place childPlace = place;
            // Children of a workspace start non-floating, so a floating flag set higher up does
            // not carry into tiled windows; a floating_con sets it again for its own subtree.
            if (type == QLatin1String("workspace"))
                childPlace.floating = false;
            visit(child, childPlace, depth + 1);
        }
    }

private:
    TitleBarPlacement titleBar_;

    void addView(const QJsonObject& node, const Place& place) {
        const auto id = integer(node.value(QLatin1String("id")));
        const auto box = rect(node.value(QLatin1String("rect")));
        // A view without an integral id or a valid rect is left out.
        if (!id || !box)
            return;
        SwayWindow window;
        window.id = *id;
        // A pid that is missing, zero, negative or above INT_MAX leaves pid unset.
        if (const auto pid = integer(node.value(QLatin1String("pid")));
            pid && *pid > 0 && *pid <= INT_MAX)
            window.pid = qint32(*pid);
        window.appId = nonEmptyString(node.value(QLatin1String("app_id")));
        const QJsonObject properties = node.value(QLatin1String("window_properties")).toObject();
        window.x11Class = nonEmptyString(properties.value(QLatin1String("class")));
        window.x11Instance = nonEmptyString(properties.value(QLatin1String("instance")));
        window.title = nonEmptyString(node.value(QLatin1String("name")));
        // The title bar is drawn above the rect; its height is the decoration's.
        const auto decoration = rect(node.value(QLatin1String("deco_rect")));
        // With AboveRect the frame grows upward by the decoration height: a rect at y=100 with
        // height 500 and a 24-high deco_rect gives y=76 and height 524. With InsideRect the frame
        // equals the rect.
        const int titleBar =
            decoration && titleBar_ == TitleBarPlacement::AboveRect ? decoration->height() : 0;
        window.frame = QRect(box->x(), box->y() - titleBar, box->width(), box->height() + titleBar);
        window.floating = place.floating || node.value(QLatin1String("type")).toString() ==
                                                QLatin1String("floating_con");
        window.visible = node.value(QLatin1String("visible")).toBool(false);
        window.focused = node.value(QLatin1String("focused")).toBool(false);
        // Any non-zero mode counts as fullscreen; a missing or non-integral mode counts as 0.
        window.fullscreen = integer(node.value(QLatin1String("fullscreen_mode"))).value_or(0) != 0;
        window.sticky = node.value(QLatin1String("sticky")).toBool(false);
        window.inScratchpad = place.scratchpad;
        window.workspace = place.workspace;
        window.workspaceNumber = place.workspaceNumber;
        window.output = place.output;
        windows.push_back(std::move(window));
    }
};

} // namespace

const SwayWindow* SwayTree::window(qint64 id) const {
    // A linear scan that returns the first window with a matching id.
    for (const SwayWindow& w : windows)
        if (w.id == id)
            return &w;
    return nullptr;
}

std::optional<SwayTree> parseSwayTree(const QJsonObject& root, TitleBarPlacement titleBar) {
    // Only a node of type root is accepted; anything else gives nullopt rather than an empty tree.
    if (root.value(QLatin1String("type")).toString() != QLatin1String("root"))
        return std::nullopt;
    TreeWalk walk(titleBar);
    // The walk starts from an empty Place at depth 0.
    walk.visit(root, {}, 0);
    return SwayTree{std::move(walk.windows)};
}

} // namespace tavorin
