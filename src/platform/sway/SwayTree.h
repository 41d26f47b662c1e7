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
    // Outer frame in the compositor's layout coordinates: borders and title bar included
    // (the tree's rect leaves the title bar out, as i3's does).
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

// Nothing when the reply is not a tree at all; nodes of the wrong shape are passed over.
std::optional<SwayTree> parseSwayTree(const QJsonObject& root);

} // namespace tavorin
