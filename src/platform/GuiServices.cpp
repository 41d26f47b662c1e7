/*
 * Holds one process-wide GuiServices, empty until setGuiServices replaces it; guiServices reads
 * that same instance.
 */
#include "platform/GuiServices.h"

namespace tavorin {

namespace {

GuiServices& installed() {
    static GuiServices services;
    return services;
}

} // namespace

const GuiServices& guiServices() {
    return installed();
}

void setGuiServices(GuiServices services) {
    installed() = std::move(services);
}

} // namespace tavorin
