#!/usr/bin/python3
# What the GNOME tests do to the shell from outside, as a user or the hardware would, through
# Mutter's own interfaces: press keys (RemoteDesktop), unplug or plug monitors (DisplayConfig)
# and click (RemoteDesktop). Usage: press KEYSYM... | monitors CONNECTOR... (the monitors to
# keep on, left to right, the first one primary) | click HEIGHT (the height of the left-most
# monitor; prints "ready" once the remote session runs, which adds an icon to the top bar, then
# clicks at each "X Y" line of standard input).
import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION)

REMOTE = 'org.gnome.Mutter.RemoteDesktop'
SESSION = REMOTE + '.Session'
LEFT_BUTTON = 0x110  # BTN_LEFT


def call(name, path, interface, method, parameters=None, reply=None):
    return bus.call_sync(name, path, interface, method, parameters,
                         GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE,
                         20000, None)


def remote_session():
    (path,) = call(REMOTE, '/org/gnome/Mutter/RemoteDesktop', REMOTE, 'CreateSession',
                   reply='(o)').unpack()
    call(REMOTE, path, SESSION, 'Start')
    return path


def press(keysyms):
    path = remote_session()
    for keysym in keysyms:
        call(REMOTE, path, SESSION, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (keysym, True)))
    for keysym in reversed(keysyms):
        call(REMOTE, path, SESSION, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (keysym, False)))
    call(REMOTE, path, SESSION, 'Stop')


def click(bottom):
    path = remote_session()
    print('ready', flush=True)
    for line in sys.stdin:
        x, y = (float(value) for value in line.split())
        # Absolute motion needs a screen-cast stream: go to the bottom-left corner (the
        # top-left one is the shell's hot corner, whose barrier holds the pointer), then across.
        call(REMOTE, path, SESSION, 'NotifyPointerMotionRelative',
             GLib.Variant('(dd)', (-1e5, 1e5)))
        call(REMOTE, path, SESSION, 'NotifyPointerMotionRelative',
             GLib.Variant('(dd)', (x, y - (bottom - 1))))
        for pressed in (True, False):
            call(REMOTE, path, SESSION, 'NotifyPointerButton',
                 GLib.Variant('(ib)', (LEFT_BUTTON, pressed)))


def monitors(connectors):
    config = 'org.gnome.Mutter.DisplayConfig'
    path = '/org/gnome/Mutter/DisplayConfig'
    serial, physical, _logical, _props = call(config, path, config, 'GetCurrentState').unpack()
    modes = {}
    for (spec, monitor_modes, _properties) in physical:
        # The preferred mode, else the first.
        chosen = monitor_modes[0]
        for mode in monitor_modes:
            if mode[6].get('is-preferred'):
                chosen = mode
        modes[spec[0]] = chosen
    logical = []
    x = 0
    for index, connector in enumerate(connectors):
        mode = modes[connector]
        logical.append((x, 0, 1.0, 0, index == 0, [(connector, mode[0], {})]))
        x += mode[1]
    call(config, path, config, 'ApplyMonitorsConfig',
         GLib.Variant('(uua(iiduba(ssa{sv}))a{sv})', (serial, 1, logical, {})))


if sys.argv[1] == 'press':
    press([int(k, 0) for k in sys.argv[2:]])
elif sys.argv[1] == 'click':
    click(float(sys.argv[2]))
elif sys.argv[1] == 'monitors':
    monitors(sys.argv[2:])
