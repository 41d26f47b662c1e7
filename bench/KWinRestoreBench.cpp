// Capturing and restoring on a private headless KWin (Wayland).
#include "CompositorRestoreBench.h"
#include "KWinFixture.h"

#include "platform/kwin/KWinSession.h"

namespace {

// Runs the shared compositor restore bench on a headless KWin through its script session. It waits
// up to 30 s for the windows and prints no per-window misses. spot places window i within x
// 10..2209 and y 10..509, offset by shift.
QRect spot(int i, int shift) {
    return QRect(10 + (i * 97 + shift) % 2200, 10 + (i * 41 + shift) % 500, 201 + (i % 7) * 23,
                 151 + (i % 5) * 19);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tavorin;
    return bench::runCompositorRestoreBench<test::KWinFixture>(
        argc, argv,
        {"KWin bench", "KWin headless", "script loaded, first report", 30000, &spot, false},
        [](QDBusConnection bus, std::unique_ptr<DesktopEntryIndex> entries) {
            return startKWinSession(std::move(bus), std::move(entries));
        });
}
