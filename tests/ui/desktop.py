"""A private desktop for the interface tests: Xvfb on a free display, openbox, a session bus
and the accessibility bus, with the X tools and a screen reader's view (AT-SPI) to drive and
check the interface, and a small record of named checks."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

WORK = tempfile.mkdtemp(prefix="tavorin-desktop-")
PROCESSES = []


def start(command, env, log_name, **kwargs):
    log = open(os.path.join(WORK, log_name), "wb")
    process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                               start_new_session=True, **kwargs)
    PROCESSES.append(process)
    return process


def stop_all():
    for process in reversed(PROCESSES):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    for process in reversed(PROCESSES):
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)


def wait_for(condition, timeout=30.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def run(command, env, **kwargs):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60, **kwargs)


def start_desktop(screen=(1280, 800)):
    """Xvfb on a free display, openbox, a session bus and the accessibility bus."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "%dx%dx24" % screen,
                             "-noreset", "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    PROCESSES.append(xvfb)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip()
    env = dict(os.environ)
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GTK_THEME", "QT_QPA_PLATFORMTHEME",
                 "QT_SCALE_FACTOR", "SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    env.update({
        "DISPLAY": ":" + number.decode(),
        "HOME": WORK,
        "XDG_CONFIG_HOME": os.path.join(WORK, "config"),
        "XDG_DATA_HOME": os.path.join(WORK, "data"),
        "XDG_CACHE_HOME": os.path.join(WORK, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(WORK, "runtime"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "NO_AT_BRIDGE": "0",
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           start_new_session=True)
    PROCESSES.append(bus)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
    start(["openbox", "--sm-disable"], env, "openbox.log")
    wait_for(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env).stdout,
             what="openbox")
    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately", "--a11y=1"], env,
          "at-spi.log")
    # Toolkits look for the accessibility bus as they start and may block until it answers
    # (a tray panel was seen to stay hidden for 30 s under load): have it up first.
    wait_for(lambda: "org.a11y.Bus" in run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], env).stdout,
        what="the accessibility bus")
    return env


def window_ids(env, *criteria):
    result = run(["xdotool", "search"] + list(criteria), env)
    return [line for line in result.stdout.split() if line]


def geometry(env, window):
    """The client's root position and size, read with the X tools rather than Tavorin."""
    info = run(["xwininfo", "-id", window], env).stdout
    value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height"))


def popup_window(env):
    ids = window_ids(env, "--onlyvisible", "--name", "^Tavorin$")
    return ids[0] if ids else None


class Accessibility:
    """The interface as a screen reader sees it."""

    def __init__(self, env, pid):
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = env["DISPLAY"]
        import pyatspi  # after the bus address is set: it connects on import
        self.pyatspi = pyatspi
        self.pid = pid

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    def find(self, role, name):
        app = self.application()
        if app is None:
            return None
        showing = self.pyatspi.STATE_SHOWING

        def matches(node):
            return (node is not None and node.getRole() == role and node.name == name
                    and node.getState().contains(showing))
        return self.pyatspi.findDescendant(app, matches)

    def press(self, name, timeout=30.0):
        button = wait_for(lambda: self.find(self.pyatspi.ROLE_PUSH_BUTTON, name), timeout,
                          "button '%s'" % name)
        action = button.queryAction()
        for index in range(action.nActions):
            if action.getName(index).lower() == "press":
                action.doAction(index)
                return
        action.doAction(0)


RESULTS = []


def check(name, test):
    try:
        test()
        RESULTS.append((name, True))
        print("PASS   " + name, flush=True)
    except Exception:
        RESULTS.append((name, False))
        print("FAIL   " + name, flush=True)
        traceback.print_exc()




def finish(log_name="tavorin.log"):
    """Stops everything, prints the log on failure and exits with the outcome."""
    stop_all()
    failed = sum(1 for _, ok in RESULTS if not ok)
    if failed:
        # Tavorin's log in full measure, and the end of every other program's.
        for name in [log_name] + sorted(set(os.listdir(WORK)) - {log_name}):
            path = os.path.join(WORK, name)
            if not os.path.isfile(path):
                continue
            print("--- %s ---" % name)
            print(open(path, errors="replace").read()[-6000 if name == log_name else -1500:])
    shutil.rmtree(WORK, ignore_errors=True)
    print("%d passed, %d failed" % (len(RESULTS) - failed, failed))
    sys.exit(1 if failed else 0)


def run_checks(main):
    try:
        main()
    except Exception:
        traceback.print_exc()
        RESULTS.append(("setting up the desktop", False))
    finally:
        finish()
