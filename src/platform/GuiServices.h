// What only a process with a graphical application object offers: Qt's view of the screens,
// the application becoming active, the desktop's way of opening an address, and its bell. The
// tray application fills these in before anything else starts; the command line and the daemon
// link no graphical library and leave them empty, and each caller then keeps its own fallback.
#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace tavorin {

struct GuiServices {
    // Calls `changed`, for as long as `context` lives, whenever a screen is added, removed,
    // resized or moved, or another becomes the primary one.
    std::function<void(QObject* context, std::function<void()> changed)> watchScreens;
    // Calls `activated`, for as long as `context` lives, whenever the application becomes the
    // active one.
    std::function<void(QObject* context, std::function<void()> activated)> watchActivation;
    std::function<void(const QUrl& url)> openUrl;
    std::function<void()> beep;
};

const GuiServices& guiServices();
void setGuiServices(GuiServices services);

} // namespace tavorin
