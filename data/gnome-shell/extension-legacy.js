// GNOME Shell 43 and 44: the older module system, with the core loaded from this folder.
/* exported init */
const {Gio, GLib, Meta, Shell, St, Clutter} = imports.gi;
const Main = imports.ui.main;
const PanelMenu = imports.ui.panelMenu;
const PopupMenu = imports.ui.popupMenu;
const Me = imports.misc.extensionUtils.getCurrentExtension();

class TavorinExtension {
    enable() {
        const Core = Me.imports.core.makeCore({Gio, GLib, Meta, Shell, St, Clutter},
            {Main, PanelMenu, PopupMenu});
        this._core = new Core();
        this._core.enable();
    }

    disable() {
        this._core.disable();
        this._core = null;
    }
}

function init() {
    return new TavorinExtension();
}
