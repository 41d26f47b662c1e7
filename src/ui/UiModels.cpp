/*
 * Builds the interface's models once from the session's services and owns them for the object's
 * lifetime. Each model that needs the live monitor configuration gets the same lambda, which asks
 * the engine at the moment it is called.
 */
#include "ui/UiModels.h"

#include "engine/LayoutEngine.h"
#include "model/FieldRules.h"
#include "ui/DisplayState.h"
#include "ui/LayoutActions.h"
#include "ui/LayoutListModel.h"
#include "ui/ScheduleEditor.h"

namespace tavorin {

UiModels::UiModels(UiServices services, QObject* parent) : QObject(parent) {
    LayoutEngine& engine = services.engine;
    const auto live = [&engine] { return engine.currentMonitorConfiguration(); };
    layouts_ = std::make_unique<LayoutListModel>(services.store, services.displays, live);
    // This needs the layout list, so layouts_ is made first; the members are declared in this
    // order, so actions_ is also destroyed before it.
    actions_ = std::make_unique<LayoutActions>(services.store, services.engine, *layouts_,
                                               services.hotkeys);
    displays_ = std::make_unique<DisplayState>(services.displays, live);
    menu_ = std::make_unique<MenuState>(services.permissions, std::move(services.transfers),
                                        std::move(services.dialogs));
    schedules_ = std::make_unique<ScheduleEditor>(services.store, std::move(services.schedules));
    settings_ = std::make_unique<SettingsState>(services.preferences, std::move(services.settings));
}

UiModels::~UiModels() = default;

int UiModels::maxNameLength() {
    return int(tavorin::maxNameLength);
}

} // namespace tavorin
