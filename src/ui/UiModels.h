// Everything the interface's QML sees of the running Tavorin, made once per session over its
// managers: the layout list, the layout actions, the displays and the rest of the menu.
#pragma once

#include "ui/MenuState.h"
#include "ui/SettingsState.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavorin {

class AppState;
class DisplayProfileManager;
class DisplayState;
class HotkeyManager;
class LayoutActions;
class LayoutEngine;
class LayoutListModel;
class PermissionsManager;
class Preferences;
class ScheduleEditor;
class ScheduleManager;

struct UiServices {
    AppState& store;
    LayoutEngine& engine;
    PermissionsManager& permissions;
    DisplayProfileManager& displays;
    Preferences& preferences;
    // Null until hotkeys exist, and where the session has none.
    std::function<HotkeyManager*()> hotkeys;
    // Null until schedules start (two seconds in), and where the session has none.
    std::function<ScheduleManager*()> schedules;
    MenuTransfers transfers;
    MenuDialogs dialogs;
    SettingsServices settings;
};

class UiModels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The interface's models come from the running Tavorin.")
    Q_PROPERTY(tavorin::LayoutListModel* layouts READ layouts CONSTANT)
    Q_PROPERTY(tavorin::LayoutActions* actions READ actions CONSTANT)
    Q_PROPERTY(tavorin::DisplayState* displays READ displays CONSTANT)
    Q_PROPERTY(tavorin::MenuState* menu READ menu CONSTANT)
    Q_PROPERTY(tavorin::ScheduleEditor* schedules READ schedules CONSTANT)
    Q_PROPERTY(tavorin::SettingsState* settings READ settings CONSTANT)
    // The longest name the stored lists can read back; the name fields stop there.
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)

public:
    explicit UiModels(UiServices services, QObject* parent = nullptr);
    ~UiModels() override;

    LayoutListModel* layouts() const { return layouts_.get(); }
    LayoutActions* actions() const { return actions_.get(); }
    DisplayState* displays() const { return displays_.get(); }
    MenuState* menu() const { return menu_.get(); }
    ScheduleEditor* schedules() const { return schedules_.get(); }
    SettingsState* settings() const { return settings_.get(); }
    static int maxNameLength();

private:
    std::unique_ptr<LayoutListModel> layouts_;
    std::unique_ptr<LayoutActions> actions_;
    std::unique_ptr<DisplayState> displays_;
    std::unique_ptr<MenuState> menu_;
    std::unique_ptr<ScheduleEditor> schedules_;
    std::unique_ptr<SettingsState> settings_;
};

} // namespace tavorin
