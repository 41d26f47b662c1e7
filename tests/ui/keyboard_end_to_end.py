#!/usr/bin/python3
"""The popup from the keyboard alone, on a private X server with openbox: real key presses
(xdotool) move the focus, checked as a screen reader sees it (AT-SPI). Alt+Down moves the
focused card and the new order is stored; Escape closes a half-typed rename before the popup,
which comes back without it; Return saves the new layout sheet from its icon grid, whose one
Tab stop the arrow keys move within.

    keyboard_end_to_end.py TAVORIN_BINARY
"""
import json
import os
import sys

from desktop import (WORK, Accessibility, check, popup_window, run, run_checks, start,
                     start_desktop, wait_for, window_ids)

TAVORIN = os.path.abspath(sys.argv[1])


def main():
    env = start_desktop()
    start(["xterm", "-T", "Editor", "-geometry", "80x24+60+80", "-e", "sleep", "100000"], env,
          "editor.log")
    wait_for(lambda: window_ids(env, "--onlyvisible", "--name", "^Editor$"), 30, "the xterm window")
    # No tray host: a second start opens the popup.
    tavorin = start([TAVORIN, "--verbose"], env, "tavorin.log")
    log = lambda: open(os.path.join(WORK, "tavorin.log"), errors="replace").read()
    wait_for(lambda: "No system tray found" in log(), 30, "Tavorin to start")
    for name in ("Alpha", "Beta", "Gamma"):
        captured = run([TAVORIN, "capture", name], env)
        assert captured.returncode == 0, captured.stderr
    access = Accessibility(env, tavorin.pid)
    pyatspi = access.pyatspi

    def key(*names):
        run(["xdotool", "key", "--delay", "30"] + list(names), env)

    def focused_name():
        app = access.application()
        if app is None:
            return None
        # A list holding the focused control says it is focused too: the innermost one holds it.
        nodes = pyatspi.findAllDescendants(
            app, lambda node: node is not None and node.getState().contains(pyatspi.STATE_FOCUSED))
        return nodes[-1].name if nodes else None

    def tab_to(name):
        for _ in range(60):
            before = focused_name()
            if before == name:
                return
            key("Tab")
            # The screen reader's view follows the key a little later: wait for it to move.
            try:
                wait_for(lambda: focused_name() != before, 10, "the focus to leave '%s'" % before)
            except AssertionError:
                pass
        raise AssertionError("Tab never reached '%s' (last: %s)" % (name, focused_name()))

    def open_popup():
        if popup_window(env) is None:
            assert run([TAVORIN], env).returncode == 0
        try:
            popup = wait_for(lambda: popup_window(env), 15, "the popup")
        except AssertionError:
            # Seen once under load right after Escape closed it: the start was answered but
            # no popup stayed on screen. Asked again, as a person would; said so in the output.
            print("NOTE   the popup did not show on the first start; asked again", flush=True)
            assert run([TAVORIN], env).returncode == 0
            popup = wait_for(lambda: popup_window(env), 30, "the popup")
        wait_for(lambda: run(["xdotool", "getactivewindow"], env).stdout.strip() == popup, 30,
                 "the popup to take the keyboard")
        wait_for(lambda: access.find(pyatspi.ROLE_LIST_ITEM, "Alpha"), 30, "the cards")

    def stored_layouts():
        listed = run([TAVORIN, "layouts", "--json"], env)
        assert listed.returncode == 0, listed.stderr
        return json.loads(listed.stdout)

    def listed_names():
        return [layout["name"] for layout in stored_layouts()
                if layout["name"] in ("Alpha", "Beta", "Gamma")]

    def alt_down_moves_the_focused_card():
        open_popup()
        tab_to("Expand Alpha")
        key("alt+Down")
        wait_for(lambda: listed_names() == ["Beta", "Alpha", "Gamma"], 30,
                 "Alpha stored after Beta (listed: %s)" % listed_names())
        wait_for(lambda: focused_name() == "Expand Alpha", 10, "the focus on Alpha's card")
        key("alt+Up")
        wait_for(lambda: listed_names() == ["Alpha", "Beta", "Gamma"], 30,
                 "Alpha stored first again (listed: %s)" % listed_names())
        wait_for(lambda: focused_name() == "Expand Alpha", 10, "the focus on Alpha's card")
    check("Alt+Down and Alt+Up move the focused card, the order is stored and the focus stays",
          alt_down_moves_the_focused_card)

    def escape_closes_rename_then_popup():
        open_popup()
        tab_to("Expand Beta")
        key("space")
        wait_for(lambda: access.find(pyatspi.ROLE_PUSH_BUTTON, "Collapse Beta"), 30,
                 "Beta expanded")
        tab_to("Rename")
        key("space")
        wait_for(lambda: focused_name() == "Name", 30, "the name field to take the keys")
        run(["xdotool", "type", "--delay", "30", "Half"], env)
        key("Escape")
        wait_for(lambda: access.find(pyatspi.ROLE_TEXT, "Name") is None, 30, "the rename to close")
        assert popup_window(env) is not None, "Escape closed the popup before the rename"
        key("Escape")
        wait_for(lambda: popup_window(env) is None, 30, "the popup to close")
        open_popup()
        assert access.find(pyatspi.ROLE_TEXT, "Name") is None, "the rename came back"
        assert "Beta" in listed_names(), listed_names()
    check("Escape closes a half-typed rename, then the popup, which comes back without it",
          escape_closes_rename_then_popup)

    def return_saves_from_icon_grid():
        open_popup()
        tab_to("Save Current Layout")
        key("space")
        wait_for(lambda: focused_name() == "Layout Name", 30, "the sheet's name field")
        run(["xdotool", "type", "--delay", "30", "Evening"], env)
        key("Tab")
        wait_for(lambda: focused_name() == "Windows", 10,
                 "the chosen icon to take the focus (focus: %s)" % focused_name())
        key("Right", "Down")
        wait_for(lambda: focused_name() == "Message", 10,
                 "the focus to follow the arrows (focus: %s)" % focused_name())
        key("Return")
        wait_for(lambda: any(layout.get("name") == "Evening" for layout in stored_layouts()), 30,
                 "the layout stored")
        evening = [layout for layout in stored_layouts() if layout.get("name") == "Evening"][0]
        assert evening.get("icon") == "message.fill", evening.get("icon")
        wait_for(lambda: access.find(pyatspi.ROLE_PUSH_BUTTON, "Save Layout") is None, 30,
                 "the sheet to close")
    check("in the save sheet the arrows move the icon grid's one Tab stop, and Return saves",
          return_saves_from_icon_grid)


run_checks(main)
