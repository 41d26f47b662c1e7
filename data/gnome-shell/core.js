// Tavorin's extension core, shared by the GNOME 43/44 and 45+ entry files: it serves Tavorin's
// own processes a small versioned D-Bus interface to read and place windows, watch monitors,
// hold global shortcuts and show Tavorin's top-bar icon. Every outside module arrives in `gi`
// and `shell`, so this file imports nothing and loads under both module systems.

const BUS_NAME = 'org.tavorin.Shell';
const OBJECT_PATH = '/org/tavorin/Shell';
const INTERFACE = 'org.tavorin.Shell1';
// Raised when a call or a document changes incompatibly.
const INTERFACE_VERSION = 1;

const INTERFACE_XML = `
<node>
  <interface name="${INTERFACE}">
    <method name="Hello"><arg type="u" direction="out" name="version"/></method>
    <method name="GetState"><arg type="s" direction="out" name="state"/></method>
    <method name="PlaceWindow">
      <arg type="s" direction="in" name="id"/>
      <arg type="i" direction="in" name="x"/><arg type="i" direction="in" name="y"/>
      <arg type="i" direction="in" name="width"/><arg type="i" direction="in" name="height"/>
      <arg type="s" direction="out" name="window"/>
    </method>
    <method name="SetMinimized">
      <arg type="s" direction="in" name="id"/><arg type="b" direction="in" name="minimized"/>
      <arg type="s" direction="out" name="window"/>
    </method>
    <method name="Activate">
      <arg type="s" direction="in" name="id"/><arg type="s" direction="out" name="window"/>
    </method>
    <method name="MoveToWorkspace">
      <arg type="s" direction="in" name="id"/><arg type="i" direction="in" name="workspace"/>
      <arg type="s" direction="out" name="window"/>
    </method>
    <method name="MoveToWorkspaces">
      <arg type="s" direction="in" name="moves"/><arg type="s" direction="out" name="windows"/>
    </method>
    <method name="GrabAccelerator">
      <arg type="s" direction="in" name="accelerator"/><arg type="u" direction="out" name="action"/>
    </method>
    <method name="UngrabAccelerator"><arg type="u" direction="in" name="action"/></method>
    <method name="ShowIndicator">
      <arg type="b" direction="in" name="shown"/>
      <arg type="s" direction="in" name="openLabel"/><arg type="s" direction="in" name="quitLabel"/>
    </method>
    <signal name="StateChanged"><arg type="s" name="state"/></signal>
    <signal name="MonitorsChanged"><arg type="s" name="state"/></signal>
    <signal name="AcceleratorActivated"><arg type="u" name="action"/></signal>
    <signal name="IndicatorActivated">
      <arg type="s" name="what"/><arg type="i" name="x"/><arg type="i" name="y"/>
    </signal>
  </interface>
</node>`;

// A placed frame is answered once it has landed; Mutter moves Wayland windows when the client
// has drawn at the new size, and keeps some frames elsewhere (then the wait runs out).
const LANDING_TIMEOUT_MS = 1500;
// A brand-new Wayland window is placed by Mutter when first shown; a move before that is undone.
const SHOWN_TIMEOUT_MS = 3000;
const CONNECTORS_TIMEOUT_MS = 5000;
// The shell removes empty dynamic workspaces before its next redraw; headless, that may wait.
const WORKSPACE_CHECK_TIMEOUT_MS = 1000;

function makeCore(gi, shell) {
    const {Gio, GLib, Meta, Shell, St, Clutter} = gi;
    const {Main, PanelMenu, PopupMenu} = shell;

    function shellUid() {
        return Gio.File.new_for_path('/proc/self')
            .query_info('unix::uid', Gio.FileQueryInfoFlags.NONE, null)
            .get_attribute_uint32('unix::uid');
    }

    function executableOf(pid) {
        try {
            return GLib.file_read_link(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, '');
        } catch (e) {
            return null;
        }
    }

    // Tavorin's resident and command line are the binary named tavorin, its tray application
    // tavorin-tray. A test harness that starts the shell itself may name further executables
    // in the shell's own environment.
    function trustedExecutable(path) {
        if (!path)
            return false;
        if (['tavorin', 'tavorin-tray'].includes(GLib.path_get_basename(path)))
            return true;
        const extra = GLib.getenv('TAVORIN_SHELL_TRUSTED_EXECUTABLES');
        return !!extra && extra.split(':').includes(path);
    }

    function windowTypeName(window) {
        switch (window.get_window_type()) {
        case Meta.WindowType.NORMAL: return 'normal';
        case Meta.WindowType.DIALOG:
        case Meta.WindowType.MODAL_DIALOG: return 'dialog';
        case Meta.WindowType.UTILITY: return 'utility';
        default: return 'other';
        }
    }

    function describeWindow(window, stacking) {
        const frame = window.get_frame_rect();
        const app = Shell.WindowTracker.get_default().get_window_app(window);
        const workspace = window.get_workspace();
        return {
            id: String(window.get_id()),
            title: window.get_title() || '',
            pid: window.get_pid(),
            appId: app ? app.get_id() : '',
            appName: app ? app.get_name() : '',
            gtkAppId: window.get_gtk_application_id() || '',
            sandboxedAppId: window.get_sandboxed_app_id() || '',
            wmClass: window.get_wm_class() || '',
            wmInstance: window.get_wm_class_instance() || '',
            x11: window.get_client_type() === Meta.WindowClientType.X11,
            x: frame.x, y: frame.y, width: frame.width, height: frame.height,
            minimized: window.minimized,
            maximized: window.get_maximized() !== 0,
            fullscreen: window.is_fullscreen(),
            workspace: window.is_on_all_workspaces() || !workspace ? -1 : workspace.index(),
            monitor: window.get_monitor(),
            type: windowTypeName(window),
            skipTaskbar: window.is_skip_taskbar(),
            stacking,
        };
    }

    return class TavorinCore {
        constructor() {
            this._trusted = new Map(); // sender -> Promise<bool>
            this._subscribers = new Set();
            this._watches = new Map(); // sender -> name watch id
            this._grabs = new Map(); // action -> sender
            this._indicatorOwners = new Set();
            this._connections = [];
            this._windowConnections = new Map(); // window -> [ids]
            this._unshown = new Set(); // Wayland windows Mutter has not placed yet
            this._connectors = [];
            this._stateIdle = 0;
            this._indicator = null;
            // The icon's menu has a manager of its own: in the panel's, beside the placeholder
            // menu the icon's button registers there with the same source, GNOME Shell 48
            // opened it as soon as the pointer came over the icon, and its grab took the click
            // meant to open Tavorin. Made once, as on GNOME 43 a manager keeps a stage handler.
            this._indicatorMenus = new PopupMenu.PopupMenuManager(Main.panel);
            // The first document waits (a little) for the connector names, so monitors do not
            // change names under Tavorin right after it starts.
            this._connectorsKnown = new Promise(resolve => {
                this._connectorsArrived = resolve;
                this._connectorsTimeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT,
                    CONNECTORS_TIMEOUT_MS, () => {
                        this._connectorsTimeout = 0;
                        resolve();
                        return GLib.SOURCE_REMOVE;
                    });
            });
        }

        enable() {
            this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
            this._dbus.export(Gio.DBus.session, OBJECT_PATH);
            this._ownerId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
                Gio.BusNameOwnerFlags.NONE, null, null);
            const display = global.display;
            this._connect(display, 'window-created', (_d, window) => this._track(window, true));
            this._connect(display, 'restacked', () => this._stateChanged());
            this._connect(display, 'accelerator-activated',
                (_d, action) => this._acceleratorActivated(action));
            this._connect(global.workspace_manager, 'notify::n-workspaces',
                () => this._stateChanged());
            this._connect(global.workspace_manager, 'active-workspace-changed',
                () => this._stateChanged());
            this._connect(Main.layoutManager, 'monitors-changed', () => this._monitorsChanged());
            for (const actor of global.get_window_actors())
                this._track(actor.meta_window, false);
            // Mutter's display configuration reaches the bus after extensions are enabled.
            this._displayConfigWatch = Gio.bus_watch_name_on_connection(Gio.DBus.session,
                'org.gnome.Mutter.DisplayConfig', Gio.BusNameWatcherFlags.NONE,
                () => this._monitorsChanged(), null);
        }

        disable() {
            if (this._stateIdle)
                GLib.source_remove(this._stateIdle);
            this._stateIdle = 0;
            if (this._connectorsTimeout)
                GLib.source_remove(this._connectorsTimeout);
            this._connectorsTimeout = 0;
            Gio.bus_unwatch_name(this._displayConfigWatch);
            for (const [action] of this._grabs)
                this._ungrab(action);
            for (const [, id] of this._watches)
                Gio.bus_unwatch_name(id);
            this._watches.clear();
            for (const [object, id] of this._connections)
                object.disconnect(id);
            this._connections = [];
            for (const [window, ids] of this._windowConnections)
                ids.forEach(id => window.disconnect(id));
            this._windowConnections.clear();
            this._destroyIndicator();
            Gio.bus_unown_name(this._ownerId);
            this._dbus.unexport();
            this._dbus = null;
        }

        _connect(object, signal, handler) {
            this._connections.push([object, object.connect(signal, handler)]);
        }

        _track(window, fresh) {
            if (!window || this._windowConnections.has(window) || window.is_override_redirect())
                return;
            const ids = [];
            const changed = () => this._stateChanged();
            for (const signal of ['position-changed', 'size-changed', 'workspace-changed',
                'notify::minimized', 'notify::title', 'notify::maximized-horizontally',
                'notify::maximized-vertically', 'notify::fullscreen'])
                ids.push(window.connect(signal, changed));
            ids.push(window.connect('unmanaged', () => {
                this._windowConnections.delete(window);
                this._unshown.delete(window);
                this._stateChanged();
            }));
            if (fresh && window.get_client_type() === Meta.WindowClientType.WAYLAND) {
                this._unshown.add(window);
                const shownId = window.connect('shown', () => {
                    window.disconnect(shownId);
                    this._unshown.delete(window);
                    this._stateChanged();
                });
            }
            this._windowConnections.set(window, ids);
            this._stateChanged();
        }

        _windows() {
            const windows = global.get_window_actors()
                .map(actor => actor.meta_window)
                .filter(window => window && !window.is_override_redirect());
            // Front-most last in Mutter's order.
            return global.display.sort_windows_by_stacking(windows);
        }

        _monitors() {
            const primary = Main.layoutManager.primaryIndex;
            return Main.layoutManager.monitors.map((monitor, index) => {
                const named = this._connectors.find(c => c.x === monitor.x && c.y === monitor.y);
                return {
                    index, x: monitor.x, y: monitor.y, width: monitor.width,
                    height: monitor.height, primary: index === primary,
                    connector: named ? named.connector : '',
                    builtIn: named ? named.builtIn : false,
                };
            });
        }

        _state() {
            const windows = this._windows().map((window, index) => describeWindow(window, index));
            const manager = global.workspace_manager;
            return JSON.stringify({
                version: INTERFACE_VERSION,
                windows,
                monitors: this._monitors(),
                workspaces: manager.n_workspaces,
                currentWorkspace: manager.get_active_workspace_index(),
                dynamicWorkspaces: Meta.prefs_get_dynamic_workspaces(),
                workspacesOnlyOnPrimary: Meta.prefs_get_workspaces_only_on_primary(),
                indicator: this._indicatorFrame(),
            });
        }

        // Many changes come in bursts (a move is a position and a size change, a restack
        // touches every window): one document per burst.
        _stateChanged() {
            if (this._stateIdle || this._subscribers.size === 0)
                return;
            // At the default priority: a low one waits behind the shell's drawing.
            this._stateIdle = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
                this._stateIdle = 0;
                this._emit('StateChanged', new GLib.Variant('(s)', [this._state()]));
                return GLib.SOURCE_REMOVE;
            });
        }

        _monitorsChanged() {
            this._readConnectors().then(() => {
                this._emit('MonitorsChanged', new GLib.Variant('(s)', [this._state()]));
            });
        }

        // Connector names come from Mutter's display configuration; layoutManager knows only
        // geometry.
        _readConnectors() {
            return new Promise(resolve => {
                Gio.DBus.session.call('org.gnome.Mutter.DisplayConfig',
                    '/org/gnome/Mutter/DisplayConfig', 'org.gnome.Mutter.DisplayConfig',
                    'GetCurrentState', null, null, Gio.DBusCallFlags.NONE, -1, null,
                    (connection, result) => {
                        try {
                            const [, monitors, logical] =
                                connection.call_finish(result).deepUnpack();
                            const builtIn = new Map();
                            for (const [spec, , properties] of monitors) {
                                const flag = properties['is-builtin'];
                                builtIn.set(spec[0], flag ? flag.deepUnpack() : false);
                            }
                            this._connectors = logical.map(([x, y, , , , specs]) => ({
                                x, y, connector: specs.length ? specs[0][0] : '',
                                builtIn: specs.length ? !!builtIn.get(specs[0][0]) : false,
                            }));
                        } catch (e) {
                            log(`Tavorin: cannot read the display configuration: ${e.message}`);
                        }
                        this._connectorsArrived();
                        resolve();
                    });
            });
        }

        _emit(name, parameters) {
            for (const subscriber of this._subscribers) {
                Gio.DBus.session.emit_signal(subscriber, OBJECT_PATH, INTERFACE, name,
                    parameters);
            }
        }

        // Whether the caller is one of Tavorin's own processes; answered once per connection.
        _callerTrusted(sender) {
            let known = this._trusted.get(sender);
            if (known)
                return known;
            known = new Promise(resolve => {
                Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
                    'org.freedesktop.DBus', 'GetConnectionCredentials',
                    new GLib.Variant('(s)', [sender]), null, Gio.DBusCallFlags.NONE, -1, null,
                    (connection, result) => {
                        try {
                            const [credentials] = connection.call_finish(result).deepUnpack();
                            const uid = credentials.UnixUserID?.deepUnpack();
                            const pid = credentials.ProcessID?.deepUnpack();
                            resolve(uid === shellUid() && trustedExecutable(executableOf(pid)));
                        } catch (e) {
                            resolve(false);
                        }
                    });
            });
            this._trusted.set(sender, known);
            this._watch(sender);
            return known;
        }

        // A caller that leaves the bus loses its grabs, its icon and its signals.
        _watch(sender) {
            if (this._watches.has(sender))
                return;
            const id = Gio.bus_watch_name_on_connection(Gio.DBus.session, sender,
                Gio.BusNameWatcherFlags.NONE, null, () => this._forget(sender));
            this._watches.set(sender, id);
        }

        _forget(sender) {
            const id = this._watches.get(sender);
            if (id !== undefined)
                Gio.bus_unwatch_name(id);
            this._watches.delete(sender);
            this._trusted.delete(sender);
            this._subscribers.delete(sender);
            for (const [action, owner] of [...this._grabs])
                if (owner === sender)
                    this._ungrab(action);
            if (this._indicatorOwners.delete(sender) && this._indicatorOwners.size === 0)
                this._destroyIndicator();
        }

        _serve(invocation, work) {
            const sender = invocation.get_sender();
            this._callerTrusted(sender).then(trusted => {
                if (!trusted) {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                        'This interface serves Tavorin alone');
                    return;
                }
                this._subscribers.add(sender);
                Promise.resolve().then(() => work(sender)).then(answer => {
                    invocation.return_value(answer ?? null);
                }).catch(e => {
                    invocation.return_dbus_error('org.tavorin.Shell1.Error.Failed',
                        e.message || String(e));
                });
            });
        }

        _window(id) {
            const window = this._windows().find(w => String(w.get_id()) === id);
            if (!window)
                throw new Error(`no window ${id}`);
            return window;
        }

        _windowAnswer(window) {
            const windows = this._windows();
            return new GLib.Variant('(s)',
                [JSON.stringify(describeWindow(window, windows.indexOf(window)))]);
        }

        HelloAsync(_parameters, invocation) {
            this._serve(invocation, () => new GLib.Variant('(u)', [INTERFACE_VERSION]));
        }

        GetStateAsync(_parameters, invocation) {
            this._serve(invocation, async () => {
                await this._connectorsKnown;
                return new GLib.Variant('(s)', [this._state()]);
            });
        }

        PlaceWindowAsync([id, x, y, width, height], invocation) {
            this._serve(invocation, async () => {
                const window = this._window(id);
                if (this._unshown.has(window))
                    await this._whenShown(window);
                if (window.is_fullscreen())
                    window.unmake_fullscreen();
                if (window.get_maximized())
                    window.unmaximize(Meta.MaximizeFlags.BOTH);
                await this._moveAndLand(window, {x, y, width, height});
                return this._windowAnswer(window);
            });
        }

        _whenShown(window) {
            return new Promise(resolve => {
                let timeout = 0;
                const id = window.connect('shown', () => finish());
                const finish = () => {
                    window.disconnect(id);
                    if (timeout)
                        GLib.source_remove(timeout);
                    timeout = 0;
                    this._unshown.delete(window);
                    resolve();
                };
                timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, SHOWN_TIMEOUT_MS, () => {
                    timeout = 0;
                    finish();
                    return GLib.SOURCE_REMOVE;
                });
            });
        }

        // Answers once the frame has landed, or once Mutter has shown where it keeps the window
        // instead: each part that had to change (position, size) has changed. X11 frames are
        // set at once, so their answer waits only for the shell's next idle moment.
        _moveAndLand(window, target) {
            const frame = () => window.get_frame_rect();
            const start = frame();
            const needPosition = start.x !== target.x || start.y !== target.y;
            const needSize = start.width !== target.width || start.height !== target.height;
            const landed = () => {
                const f = frame();
                return f.x === target.x && f.y === target.y && f.width === target.width &&
                    f.height === target.height;
            };
            return new Promise(resolve => {
                const ids = [];
                let timeout = 0;
                let idle = 0;
                let sawPosition = false;
                let sawSize = false;
                let done = false;
                const finish = () => {
                    if (done)
                        return;
                    done = true;
                    ids.forEach(i => window.disconnect(i));
                    if (timeout)
                        GLib.source_remove(timeout);
                    if (idle)
                        GLib.source_remove(idle);
                    resolve();
                };
                const check = () => {
                    if (landed() || ((!needPosition || sawPosition) && (!needSize || sawSize)))
                        finish();
                };
                ids.push(window.connect('position-changed', () => {
                    sawPosition = true;
                    check();
                }));
                ids.push(window.connect('size-changed', () => {
                    sawSize = true;
                    check();
                }));
                ids.push(window.connect('unmanaged', finish));
                timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, LANDING_TIMEOUT_MS, () => {
                    timeout = 0;
                    finish();
                    return GLib.SOURCE_REMOVE;
                });
                if (window.get_client_type() === Meta.WindowClientType.X11) {
                    idle = GLib.idle_add(GLib.PRIORITY_LOW, () => {
                        idle = 0;
                        finish();
                        return GLib.SOURCE_REMOVE;
                    });
                }
                window.move_resize_frame(false, target.x, target.y, target.width,
                    target.height);
                if (!needPosition && !needSize)
                    finish();
            });
        }

        SetMinimizedAsync([id, minimized], invocation) {
            this._serve(invocation, () => {
                const window = this._window(id);
                if (minimized)
                    window.minimize();
                else
                    window.unminimize();
                return this._windowAnswer(window);
            });
        }

        // A minimised window stays minimised: only SetMinimized changes that, so raising an
        // application's windows right after minimising one of them cannot undo it.
        ActivateAsync([id], invocation) {
            this._serve(invocation, () => {
                const window = this._window(id);
                if (!window.minimized)
                    Main.activateWindow(window);
                return this._windowAnswer(window);
            });
        }

        // Creates the workspaces up to the wanted one first; under dynamic workspaces Mutter
        // may still drop an empty one in between, so the answer says where the window is.
        MoveToWorkspaceAsync([id, index], invocation) {
            this._serve(invocation, () => {
                const window = this._window(id);
                const manager = global.workspace_manager;
                if (index < 0) {
                    // With workspaces on the primary monitor only, a window on another monitor
                    // is on every workspace by that setting, not by its own: the frame placed
                    // next puts it there, and sticking it would keep it on every workspace
                    // once moved back to the primary.
                    const bySetting = Meta.prefs_get_workspaces_only_on_primary() &&
                        global.display.get_n_monitors() > 1;
                    if (!bySetting)
                        window.stick();
                } else {
                    if (window.is_on_all_workspaces())
                        window.unstick();
                    while (manager.n_workspaces <= index)
                        manager.append_new_workspace(false, global.get_current_time());
                    window.change_workspace_by_index(index, false);
                }
                return this._windowAnswer(window);
            });
        }

        // Makes the workspaces the moves need, then fills them in ascending order, all before
        // the shell next removes empty dynamic workspaces (a later before the redraw, queued
        // when a workspace or window changes); answers where each window is once that ran.
        MoveToWorkspacesAsync([moves], invocation) {
            this._serve(invocation, async () => {
                const windows = this._windows();
                const asked = JSON.parse(moves)
                    .map(([id, index]) => [windows.find(w => String(w.get_id()) === id), index])
                    .filter(([window, index]) => window && index >= 0)
                    .sort((a, b) => a[1] - b[1]);
                const manager = global.workspace_manager;
                const highest = asked.reduce((most, [, index]) => Math.max(most, index), -1);
                while (manager.n_workspaces <= highest)
                    manager.append_new_workspace(false, global.get_current_time());
                for (const [window, index] of asked) {
                    if (window.is_on_all_workspaces())
                        window.unstick();
                    window.change_workspace_by_index(index, false);
                }
                await this._afterWorkspaceCheck();
                const now = this._windows();
                const answer = {};
                for (const [window] of asked)
                    answer[String(window.get_id())] = describeWindow(window, now.indexOf(window));
                return new GLib.Variant('(s)', [JSON.stringify(answer)]);
            });
        }

        _afterWorkspaceCheck() {
            return new Promise(resolve => {
                let timeout = 0;
                const finish = () => {
                    if (timeout) {
                        GLib.source_remove(timeout);
                        timeout = 0;
                        resolve();
                    }
                    return GLib.SOURCE_REMOVE;
                };
                timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, WORKSPACE_CHECK_TIMEOUT_MS,
                    () => {
                        timeout = 0;
                        resolve();
                        return GLib.SOURCE_REMOVE;
                    });
                const laters = global.compositor?.get_laters?.();
                if (laters)
                    laters.add(Meta.LaterType.BEFORE_REDRAW, finish);
                else
                    Meta.later_add(Meta.LaterType.BEFORE_REDRAW, finish);
            });
        }

        GrabAcceleratorAsync([accelerator], invocation) {
            this._serve(invocation, sender => {
                const action = global.display.grab_accelerator(accelerator,
                    Meta.KeyBindingFlags.NONE);
                if (action !== Meta.KeyBindingAction.NONE) {
                    Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
                        Shell.ActionMode.ALL);
                    this._grabs.set(action, sender);
                }
                return new GLib.Variant('(u)', [action]);
            });
        }

        UngrabAcceleratorAsync([action], invocation) {
            this._serve(invocation, sender => {
                if (this._grabs.get(action) === sender)
                    this._ungrab(action);
                return null;
            });
        }

        _ungrab(action) {
            this._grabs.delete(action);
            global.display.ungrab_accelerator(action);
            Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
                Shell.ActionMode.NONE);
        }

        _acceleratorActivated(action) {
            const owner = this._grabs.get(action);
            if (owner) {
                Gio.DBus.session.emit_signal(owner, OBJECT_PATH, INTERFACE,
                    'AcceleratorActivated', new GLib.Variant('(u)', [action]));
            }
        }

        // The menu's labels come from Tavorin, translated there.
        ShowIndicatorAsync([shown, openLabel, quitLabel], invocation) {
            this._serve(invocation, sender => {
                if (shown)
                    this._indicatorOwners.add(sender);
                else
                    this._indicatorOwners.delete(sender);
                if (this._indicatorOwners.size > 0)
                    this._createIndicator(openLabel, quitLabel);
                else
                    this._destroyIndicator();
                return null;
            });
        }

        _indicatorFrame() {
            if (!this._indicator || !this._indicator.mapped)
                return null;
            const [x, y] = this._indicator.get_transformed_position();
            const [width, height] = this._indicator.get_transformed_size();
            return {x: Math.round(x), y: Math.round(y), width: Math.round(width),
                height: Math.round(height)};
        }

        _indicatorEvent(what) {
            const [x, y] = this._indicator.get_transformed_position();
            const [width, height] = this._indicator.get_transformed_size();
            const answer = new GLib.Variant('(sii)',
                [what, Math.round(x + width / 2), Math.round(y + height)]);
            for (const owner of this._indicatorOwners)
                Gio.DBus.session.emit_signal(owner, OBJECT_PATH, INTERFACE,
                    'IndicatorActivated', answer);
        }

        // A left click opens Tavorin's own popup; the right button opens the icon's menu.
        _createIndicator(openLabel, quitLabel) {
            if (this._indicator)
                return;
            const button = new PanelMenu.Button(0.5, 'Tavorin', true);
            const icon = new St.Icon({style_class: 'system-status-icon'});
            icon.gicon = Gio.ThemedIcon.new_with_default_fallbacks('com.brontel.Tavorin-symbolic');
            button.add_child(icon);
            const menu = new PopupMenu.PopupMenu(button, 0.5, St.Side.TOP);
            menu.actor.hide();
            Main.uiGroup.add_child(menu.actor);
            this._indicatorMenus.addMenu(menu);
            menu.addAction(openLabel, () => this._indicatorEvent('open'));
            menu.addAction(quitLabel, () => this._indicatorEvent('quit'));
            // On release, as buttons act: a press right after a pointer appears can be lost.
            button.connect('event', (_actor, event) => {
                if (event.type() !== Clutter.EventType.BUTTON_RELEASE)
                    return Clutter.EVENT_PROPAGATE;
                if (event.get_button() === Clutter.BUTTON_SECONDARY)
                    menu.toggle();
                else
                    this._indicatorEvent('popup');
                return Clutter.EVENT_STOP;
            });
            this._indicator = button;
            this._indicatorMenu = menu;
            Main.panel.addToStatusArea('tavorin', button);
            this._stateChanged();
        }

        _destroyIndicator() {
            if (!this._indicator)
                return;
            this._indicatorMenu.destroy();
            this._indicator.destroy();
            this._indicator = null;
            this._indicatorMenu = null;
        }
    };
}
