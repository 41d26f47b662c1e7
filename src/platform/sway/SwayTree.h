// The windows of a get_tree reply, as sway and i3 describe them.
#pragma once

#include <QJsonObject>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace tavorin {

struct SwayWindow {
    qint64 id = 0; // the container id: stable for the window's life, growing with creation
    std::optional<qint32> pid;
    std::optional<QString> appId;       // Wayland app_id
    std::optional<QString> x11Class;    // XWayland (or i3) WM_CLASS class
    std::optional<QString> x11Instance; // and instance
    std::optional<QString> title;
    // Outer frame in the compositor's layout coordinates: borders and title bar included.
    QRect frame;
    bool floating = false;
    bool visible = false;
    bool focused = false;
    bool fullscreen = false;
    bool sticky = false; // shown on every workspace of its output
    bool inScratchpad = false;
    QString workspace;                  // the workspace's name
    std::optional<int> workspaceNumber; // its number, for numbered workspaces
    QString output;
};

struct SwayTree {
    // Front-most first: each container's children in the order they last had the focus.
    std::vector<SwayWindow> windows;

    const SwayWindow* window(qint64 id) const;
};

// Where the compositor reports a window's title bar: sway leaves it out of the rect (above
// it), i3 counts it in.
enum class TitleBarPlacement { AboveRect, InsideRect };

// Nothing when the reply is not a tree at all; nodes of the wrong shape are passed over.
// Dock areas (i3's bars) hold no windows of the desktop.
std::optional<SwayTree> parseSwayTree(const QJsonObject& root,
                                      TitleBarPlacement titleBar = TitleBarPlacement::AboveRect);

} // namespace tavorin
