#!/usr/bin/python3
"""The tray application as a person meets it, on a private X server with a real window
manager (openbox), a real tray host (trayer, XEmbed) and the accessibility bus: the icon
appears, a click opens the popup at the icon, a click elsewhere closes it, a second start opens
it, and a screen reader (AT-SPI) applies a layout from its card, which moves a real window,
and saves a new layout through the sheet. A stand-in desktop portal switches the desktop to
dark and back, and the popup follows.

    tray_end_to_end.py TAVORIN_BINARY [xembed|sni]

With "sni" the tray host is a StatusNotifierItem one (status-notifier-watcher and
gtk-sni-tray-standalone) and only the icon and popup checks run.
"""
import os
import re
import subprocess
import signal
import sys
import time

from desktop import (PROCESSES, WORK, Accessibility, check, geometry, popup_window, run,
                     run_checks, start, start_desktop, wait_for, window_ids)

TAVORIN = os.path.abspath(sys.argv[1])
HOST = sys.argv[2] if len(sys.argv) > 2 else "xembed"


def main():
    env = start_desktop()
    if HOST == "sni":
        start(["status-notifier-watcher"], env, "watcher.log")
        wait_for(lambda: "org.kde.StatusNotifierWatcher" in run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], env).stdout,
            what="the StatusNotifierItem watcher")
        host = ["gtk-sni-tray-standalone", "--top"]
        host_class = "gtk-sni-tray-standalone"
    else:
        host = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                "--height", "24", "--SetDockType", "true", "--expand", "false"]
        host_class = "trayer"
    shown = lambda: window_ids(env, "--onlyvisible", "--class", host_class)
    # A panel that ends before it shows (once in many loaded runs) is started again, as the
    # session would; its first log is kept for the failure report.
    for attempt in range(2):
        panel = start(host, env, "%s-%d.log" % (host_class, attempt))
        wait_for(lambda: shown() or panel.poll() is not None, 30, "the tray host")
        if shown():
            break
    wait_for(shown, 30, "the tray host")
    xterm = start(["xterm", "-T", "Editor", "-geometry", "80x24+60+80", "-e", "sleep", "100000"],
                  env, "xterm.log")
    editor = wait_for(lambda: (window_ids(env, "--onlyvisible", "--name", "^Editor$") or [None])[0],
                      what="the xterm window")
    portal = None
    if HOST != "sni":
        portal = start(["/usr/bin/python3", os.path.join(os.path.dirname(__file__),
                                                        "fake_portal.py"), "0"],
                       env, "portal.log", stdin=subprocess.PIPE)
        wait_for(lambda: "org.freedesktop.portal.Desktop" in run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], env).stdout,
            what="the desktop portal")
    tavorin = start([TAVORIN, "--verbose"], env, "tavorin.log")
    log = lambda: open(os.path.join(WORK, "tavorin.log"), errors="replace").read()

    def icon_shown():
        wait_for(lambda: "Tavorin: Tray icon shown" in log(), 30, "the tray icon")
        tray = window_ids(env, "--onlyvisible", "--class", host_class)[0]
        x, y, w, h = geometry(env, tray)
        assert w > 0 and h > 0
        # trayer is as wide as its one icon; the StatusNotifierItem panel spans the screen
        # with the icon first.
        icon_shown.center = (x + w // 2, y + h // 2) if HOST != "sni" else (x + h // 2, y + h // 2)
    check("the icon appears in the tray", icon_shown)

    def click_opens_popup_at_icon():
        cx, cy = icon_shown.center
        # The StatusNotifierItem panel maps before it has drawn the item: a click that lands
        # on the empty panel is made again, as a person would.
        attempts = 1 if HOST != "sni" else 10
        for attempt in range(attempts):
            run(["xdotool", "mousemove", str(cx), str(cy), "click", "1"], env)
            try:
                popup = wait_for(lambda: popup_window(env), 30 // attempts, "the popup")
                break
            except AssertionError:
                if attempt == attempts - 1:
                    raise
        x, y, w, h = geometry(env, popup)
        assert (w, h) == (350, 340), (w, h)
        assert y >= cy, "below the icon in a top panel: %d < %d" % (y, cy)
        assert x <= cx <= x + w or x + w == 1280, (x, cx)
    check("a click on the icon opens the popup at the icon", click_opens_popup_at_icon)

    def click_elsewhere_closes():
        # The editor's lower right corner, clear of a popup at either end of the panel.
        x, y, w, h = geometry(env, editor)
        run(["xdotool", "mousemove", str(x + w - 10), str(y + h - 10), "click", "1"], env)
        wait_for(lambda: popup_window(env) is None, 30, "the popup to close")
    check("a click elsewhere closes the popup", click_elsewhere_closes)

    def second_start_opens():
        second = run([TAVORIN], env)
        assert second.returncode == 0, second.stderr
        wait_for(lambda: popup_window(env), 30, "the popup")
    check("a second start opens the popup", second_start_opens)

    def icon_click_closes_open_popup():
        cx, cy = icon_shown.center
        run(["xdotool", "mousemove", str(cx), str(cy), "click", "1"], env)
        wait_for(lambda: popup_window(env) is None, 30, "the popup to close")
        time.sleep(0.5)  # a reopen would show within this
        assert popup_window(env) is None, "the click on the icon opened the popup again"
    check("a click on the icon closes the open popup", icon_click_closes_open_popup)

    if HOST == "sni":
        return

    def daemon_refused_while_tray_runs():
        daemon = run([TAVORIN, "daemon"], env)
        assert daemon.returncode == 1 and "already running" in daemon.stderr, daemon.stderr
    check("tavorin daemon is refused while the tray application runs",
          daemon_refused_while_tray_runs)

    access = Accessibility(env, tavorin.pid)

    def screen_reader_applies_layout():
        saved = geometry(env, editor)
        capture = run([TAVORIN, "capture", "Desk"], env)
        assert capture.returncode == 0, capture.stderr
        run(["xdotool", "windowmove", editor, "500", "400"], env)
        wait_for(lambda: geometry(env, editor)[:2] != saved[:2], 30, "the window to move away")
        run([TAVORIN], env)
        wait_for(lambda: popup_window(env), 30, "the popup")
        access.press("Apply Desk")
        wait_for(lambda: geometry(env, editor) == saved, 30, "the window back at %s" % (saved,))
        # The restored window takes the focus; the popup stays until its card confirmed the
        # run, then closes as it would have.
        applied = lambda: any(button.description == "Applied!" for button in [
            access.find(access.pyatspi.ROLE_PUSH_BUTTON, "Apply Desk")] if button is not None)
        wait_for(lambda: popup_window(env) and applied(), 30, "'Applied!' on the open popup")
        wait_for(lambda: popup_window(env) is None, 30, "the popup to close after the run")
    check("a screen reader applies a layout from its card", screen_reader_applies_layout)

    def open_popup():
        # Applying raises the layout's windows, which takes the focus from the popup and so
        # closes it: let that happen first, then open it again.
        try:
            wait_for(lambda: popup_window(env) is None, 10, "the popup to close")
        except AssertionError:
            pass
        run([TAVORIN], env)
        wait_for(lambda: popup_window(env), 30, "the popup")

    def screen_reader_saves_new_layout():
        wait_for(lambda: "FINISHED APPLYING LAYOUT 'Desk'" in log(), 30, "the end of the run")
        open_popup()
        access.press("Save Current Layout")
        wait_for(lambda: access.find(access.pyatspi.ROLE_PUSH_BUTTON, "Save Layout"), 30,
                 "the new layout sheet")
        run(["xdotool", "type", "--delay", "20", "Evening"], env)
        access.press("Save Layout")
        wait_for(lambda: access.find(access.pyatspi.ROLE_LIST_ITEM, "Evening"), 30,
                 "the card of the new layout")
    check("a screen reader saves a new layout through the sheet", screen_reader_saves_new_layout)

    def screen_reader_switches_launch_at_login():
        if popup_window(env) is None:
            open_popup()
        access.press("Settings")
        switch = wait_for(lambda: access.find(access.pyatspi.ROLE_CHECK_BOX, "Launch at Login"),
                          30, "the Launch at Login switch")
        # The page says which desktop Tavorin works with and how the hotkeys are bound, below
        # the switches: scrolled into view as a person would, since only what shows is read.
        x, y, w, h = geometry(env, popup_window(env))
        run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2),
             "click", "--repeat", "10", "5"], env)
        wait_for(lambda: access.find(access.pyatspi.ROLE_LABEL,
                                     "Hotkeys: bindable (grabbed from the X server)"),
                 30, "the line on the desktop")
        if os.environ.get("TAVORIN_SHOTS"):  # a picture of the page for whoever looks
            subprocess.run(["import", "-window", "root",
                            os.path.join(os.environ["TAVORIN_SHOTS"], "settings.png")], env=env)
        entry = os.path.join(env["XDG_CONFIG_HOME"], "autostart", "tavorin.desktop")
        for turned_on in (True, False):
            action = switch.queryAction()
            names = [action.getName(index).lower() for index in range(action.nActions)]
            action.doAction(names.index("toggle") if "toggle" in names else 0)
            if turned_on:
                wait_for(lambda: os.path.exists(entry), 30, "the autostart entry")
                assert 'Exec="%s"' % os.path.realpath(TAVORIN) in open(entry).read()
                assert "SettingsPopupView: Registered for launch at login" in log()
            else:
                wait_for(lambda: not os.path.exists(entry), 30, "the autostart entry to go")
                assert "SettingsPopupView: Unregistered from launch at login" in log()
        access.press("Back")
    check("a screen reader switches launch at login on and off from the settings page",
          screen_reader_switches_launch_at_login)

    def screen_reader_adds_a_schedule():
        if popup_window(env) is None:
            open_popup()
        access.press("Schedule")
        switch = wait_for(lambda: access.find(access.pyatspi.ROLE_CHECK_BOX, "Auto-Switch Layouts"),
                          30, "the Auto-Switch Layouts switch")
        action = switch.queryAction()
        names = [action.getName(index).lower() for index in range(action.nActions)]
        action.doAction(names.index("toggle") if "toggle" in names else 0)
        access.press("Add Schedule")
        field = wait_for(lambda: access.find(access.pyatspi.ROLE_TEXT, "Name"), 30,
                         "the schedule's name field")
        field.queryComponent().grabFocus()
        run(["xdotool", "type", "--delay", "20", "Weekend reading"], env)
        # Weekends only: a schedule open now would apply its layout and close the popup.
        access.press("Weekends")
        access.press("Add")
        wait_for(lambda: access.find(access.pyatspi.ROLE_LIST_ITEM, "Weekend reading"), 30,
                 "the new schedule's row")
        listed = wait_for(lambda: (lambda out: "Weekend reading" in out and out)(
            run([TAVORIN, "schedules"], env).stdout), 30, "the schedule stored")
        assert "Weekends" in listed, listed
        access.press("Back")
    check("a screen reader switches schedules on and adds one from the scheduling page",
          screen_reader_adds_a_schedule)

    def popup_lightness():
        grab = run(["import", "-window", popup_window(env), "-crop", "1x1+6+6", "txt:-"], env)
        colour = re.search(r"#([0-9A-Fa-f]{6})", grab.stdout).group(1)
        return max(int(colour[i:i + 2], 16) for i in (0, 2, 4))

    def popup_follows_dark_setting():
        if popup_window(env) is None:
            open_popup()
        wait_for(lambda: popup_lightness() > 128, 30, "a light popup")
        portal.stdin.write(b"1\n")
        portal.stdin.flush()
        wait_for(lambda: popup_lightness() < 128, 30, "the popup to turn dark")
        if os.environ.get("TAVORIN_SHOTS"):
            subprocess.run(["import", "-window", "root",
                            os.path.join(os.environ["TAVORIN_SHOTS"], "popup-dark.png")], env=env)
        assert "Tavorin: The desktop prefers dark colours; using a dark palette" in log()
        portal.stdin.write(b"0\n")
        portal.stdin.flush()
        wait_for(lambda: popup_lightness() > 128, 30, "the popup to turn light again")
    check("the popup turns dark and back as the desktop's setting changes",
          popup_follows_dark_setting)

    def quit_saves():
        if popup_window(env) is None:
            open_popup()
        access.press("Quit")
        tavorin.wait(timeout=15)
        assert tavorin.returncode == 0, tavorin.returncode
        stored = open(os.path.join(env["XDG_CONFIG_HOME"], "tavorin", "preferences.json")).read()
        assert "Evening" in stored and "Desk" in stored
    check("Quit ends Tavorin with everything stored", quit_saves)

    def tray_refused_while_daemon_runs():
        daemon = start([TAVORIN, "daemon"], env, "daemon.log")
        daemon_log = lambda: open(os.path.join(WORK, "daemon.log"), errors="replace").read()
        wait_for(lambda: "Tavorin: Schedule manager initialized" in daemon_log(), 30, "the daemon")
        tray = run([TAVORIN], env)
        assert tray.returncode == 1 and "without an interface" in tray.stderr, tray.stderr
        daemon.terminate()
        daemon.wait(timeout=15)
    check("the tray application is refused while tavorin daemon runs",
          tray_refused_while_daemon_runs)

    def no_tray_host():
        for process in PROCESSES:
            if process.args[0] == "trayer":
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=5)
        wait_for(lambda: not window_ids(env, "--onlyvisible", "--class", "trayer"), 30,
                 "the tray host to go")
        lonely = start([TAVORIN], env, "lonely.log")
        lonely_log = lambda: open(os.path.join(WORK, "lonely.log"), errors="replace").read()
        wait_for(lambda: "No system tray found" in lonely_log(), 30, "the missing tray noted")
        second = run([TAVORIN], env)
        assert second.returncode == 0, second.stderr
        wait_for(lambda: popup_window(env), 30, "the popup")
        lonely.terminate()
        lonely.wait(timeout=15)
        assert lonely.returncode == 0, lonely.returncode
    check("without a tray host it runs on, and a second start opens the popup", no_tray_host)


run_checks(main)
