#!/usr/bin/python3
"""The quick switcher as a person meets it, on a private X server with openbox: the real
Super+Shift+L from another application's focused window summons it with the search field
taking the keys, typing filters, Return (or the arrow keys, or a click on a row) applies a
layout to real windows and the panel goes half a second after the run; Escape, the combination
again and the window manager's close each leave no panel behind.

    switcher_end_to_end.py TAVORIN_BINARY
"""
import os
import sys
import time

from desktop import (WORK, Accessibility, check, geometry, run, run_checks, start,
                     start_desktop, wait_for, window_ids)

TAVORIN = os.path.abspath(sys.argv[1])
# A laptop's short screen: the panel must still sit clear of the top edge.
SCREEN = (1366, 768)


def panel_window(env):
    ids = window_ids(env, "--onlyvisible", "--name", "^Quick Switcher$")
    return ids[0] if ids else None


def main():
    env = start_desktop(SCREEN)
    start(["xterm", "-T", "Editor", "-geometry", "80x24+60+80", "-e", "sleep", "100000"], env,
          "editor.log")
    start(["xterm", "-T", "Notes", "-geometry", "60x20+700+300", "-e", "sleep", "100000"], env,
          "notes.log")
    editor = wait_for(lambda: (window_ids(env, "--onlyvisible", "--name", "^Editor$") or [None])[0],
                      what="the editor window")
    notes = wait_for(lambda: (window_ids(env, "--onlyvisible", "--name", "^Notes$") or [None])[0],
                     what="the notes window")
    tavorin = start([TAVORIN, "--verbose"], env, "tavorin.log")
    log = lambda: open(os.path.join(WORK, "tavorin.log"), errors="replace").read()
    wait_for(lambda: "Registered Quick Switcher hotkey" in log(), 30, "the switcher's hotkey")
    access = Accessibility(env, tavorin.pid)

    # Two layouts: "Desk" with the windows where they are now, "Reading" with them moved.
    desk = {editor: geometry(env, editor), notes: geometry(env, notes)}
    assert run([TAVORIN, "capture", "Desk"], env).returncode == 0
    run(["xdotool", "windowmove", editor, "300", "350"], env)
    run(["xdotool", "windowmove", notes, "20", "40"], env)
    wait_for(lambda: geometry(env, editor)[:2] != desk[editor][:2], 30, "the editor to move")
    reading = {editor: geometry(env, editor), notes: geometry(env, notes)}
    assert run([TAVORIN, "capture", "Reading"], env).returncode == 0

    def scramble():
        run(["xdotool", "windowmove", editor, "500", "120"], env)
        run(["xdotool", "windowmove", notes, "400", "420"], env)
        wait_for(lambda: geometry(env, notes)[:2] not in (desk[notes][:2], reading[notes][:2]),
                 30, "the windows to move away")

    def summon():
        """From another application's focused window, as a person would."""
        wait_for(lambda: panel_window(env) is None, 10, "no panel before summoning")
        run(["xdotool", "windowactivate", "--sync", notes], env)
        run(["xdotool", "key", "super+shift+l"], env)
        panel = wait_for(lambda: panel_window(env), 30, "the quick switcher")
        wait_for(lambda: run(["xdotool", "getactivewindow"], env).stdout.strip() == panel, 30,
                 "the panel to take the keyboard")
        wait_for(lambda: access.find(access.pyatspi.ROLE_LIST_ITEM, "Desk") or
                 access.find(access.pyatspi.ROLE_LIST_ITEM, "Reading"), 30, "the rows")
        return panel

    def rows():
        app = access.application()
        found = []
        if app is None:
            return found
        showing = access.pyatspi.STATE_SHOWING
        access.pyatspi.findAllDescendants(
            app, lambda node: node is not None and node.getRole() == access.pyatspi.ROLE_LIST_ITEM
            and node.getState().contains(showing) and found.append(node.name))
        return found

    def applied(layout):
        return lambda: all(geometry(env, w) == layout[w] for w in layout)

    def key_summons_panel_typing_filters_return_applies():
        scramble()
        panel = summon()
        x, y, w, h = geometry(env, panel)
        assert (w, h) == (340, 420), (w, h)
        assert x == (SCREEN[0] - 340) // 2, x
        assert y == SCREEN[1] // 5 and y + h <= SCREEN[1], (y, h)
        run(["xdotool", "type", "--delay", "30", "desk"], env)
        wait_for(lambda: rows() == ["Desk"], 30, "only Desk listed (rows: %s)" % rows())
        run(["xdotool", "key", "Return"], env)
        wait_for(applied(desk), 30, "the windows back where Desk has them")
        finished = time.monotonic()
        wait_for(lambda: panel_window(env) is None, 30, "the panel to go")
        gone_after = time.monotonic() - finished
        assert gone_after < 5, gone_after
    check("Super+Shift+L from another window summons the switcher; typing filters; Return "
          "applies and the panel goes", key_summons_panel_typing_filters_return_applies)

    def arrows_choose_the_row():
        scramble()
        summon()
        run(["xdotool", "key", "Down", "Return"], env)
        wait_for(applied(reading), 30, "the windows where Reading has them")
        wait_for(lambda: panel_window(env) is None, 30, "the panel to go")
    check("Down then Return applies the second layout", arrows_choose_the_row)

    def clicking_a_row_applies_it():
        scramble()
        summon()
        row = wait_for(lambda: access.find(access.pyatspi.ROLE_PUSH_BUTTON, "Desk"), 30,
                       "the Desk row")
        extents = row.queryComponent().getExtents(access.pyatspi.DESKTOP_COORDS)
        run(["xdotool", "mousemove", str(extents.x + extents.width // 2),
             str(extents.y + extents.height // 2), "click", "1"], env)
        wait_for(applied(desk), 30, "the windows back where Desk has them")
        wait_for(lambda: panel_window(env) is None, 30, "the panel to go")
    check("a click on a row applies its layout", clicking_a_row_applies_it)

    def escape_closes():
        summon()
        run(["xdotool", "key", "Escape"], env)
        wait_for(lambda: panel_window(env) is None, 30, "the panel to go")
    check("Escape closes the switcher", escape_closes)

    def stays_when_another_window_is_active():
        panel = summon()
        run(["xdotool", "windowactivate", "--sync", editor], env)
        time.sleep(0.3)  # a panel that hid on losing the focus would be gone by now
        assert panel_window(env) == panel
        run(["xdotool", "key", "super+shift+l"], env)
        wait_for(lambda: panel_window(env) is None, 30, "the combination to hide the panel")
    check("the panel stays when another window is activated; the combination hides it",
          stays_when_another_window_is_active)

    def toggle_shows_fresh_panel():
        summon()
        run(["xdotool", "type", "--delay", "30", "read"], env)
        wait_for(lambda: rows() == ["Reading"], 30, "only Reading listed")
        run(["xdotool", "key", "super+shift+l"], env)
        wait_for(lambda: panel_window(env) is None, 30, "the panel to go")
        summon()
        wait_for(lambda: rows() == ["Desk", "Reading"], 30,
                 "every layout listed again (rows: %s)" % rows())
        run(["xdotool", "key", "Escape"], env)
    check("the combination hides the panel, and the next one shows a fresh one",
          toggle_shows_fresh_panel)

    def window_manager_close_leaves_no_panel():
        panel = summon()
        run(["wmctrl", "-i", "-c", hex(int(panel))], env)
        wait_for(lambda: panel_window(env) is None, 30, "the panel to close")
        summon()
        run(["xdotool", "key", "Escape"], env)
        wait_for(lambda: panel_window(env) is None, 30, "the panel to go")
        assert tavorin.poll() is None, "Tavorin ended"
    check("closed by the window manager, it leaves no panel and comes back on the next press",
          window_manager_close_leaves_no_panel)


run_checks(main)
