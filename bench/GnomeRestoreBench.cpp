// Capturing and restoring on a private headless GNOME Shell through Tavorin's extension, with
// GTK4 windows (Wayland).
#include "CompositorRestoreBench.h"
#include "GnomeShellFixture.h"

#include "platform/gnome/GnomeSession.h"

namespace {

// Inside the primary monitor below the top bar, or inside the second one: Mutter pulls back
// frames that cross a monitor edge.
QRect spot(int i, int shift) {
    const int x = (i % 2 ? 1290 : 10) + (i * 97 + shift) % 600;
    return QRect(x, 50 + (i * 41 + shift) % 400, 201 + (i % 7) * 23, 151 + (i % 5) * 19);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tavorin;
    return bench::runCompositorRestoreBench<test::GnomeShellFixture>(
        argc, argv,
        {"GNOME bench", "GNOME Shell headless", "extension greeted, first state", 120000, &spot,
         true},
        [](QDBusConnection bus, std::unique_ptr<DesktopEntryIndex> entries) {
            return startGnomeSession(std::move(bus), std::move(entries));
        });
}
