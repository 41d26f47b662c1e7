// GNOME Shell 45 and later: ES modules, with the same core.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import St from 'gi://St';
import Clutter from 'gi://Clutter';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import * as PanelMenu from 'resource:///org/gnome/shell/ui/panelMenu.js';
import * as PopupMenu from 'resource:///org/gnome/shell/ui/popupMenu.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
import {makeCore} from './core.js';

export default class TavorinExtension extends Extension {
    enable() {
        const Core = makeCore({Gio, GLib, Meta, Shell, St, Clutter}, {Main, PanelMenu, PopupMenu});
        this._core = new Core();
        this._core.enable();
    }

    disable() {
        this._core.disable();
        this._core = null;
    }
}
