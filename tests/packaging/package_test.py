#!/usr/bin/python3
"""The Debian package as a user gets it: built by CPack from this build, unpacked into a
temporary root (dpkg -x) and read by the tools the desktop and the system read it with: the
binary, the desktop entry through GIO on a private desktop, AppStream, man, the three shells'
completion, systemd and lintian.

    package_test.py BUILD_DIR SOURCE_DIR
"""
import glob
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
WORK = tempfile.mkdtemp(prefix="tavorin-package-")
ROOT = os.path.join(WORK, "root")
PROCESSES = []
RESULTS = []


def run(command, env=None, timeout=120, **kwargs):
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout,
                          **kwargs)


def check(name, test):
    try:
        test()
        RESULTS.append((name, True))
        print("PASS   " + name, flush=True)
    except Exception:
        RESULTS.append((name, False))
        print("FAIL   " + name, flush=True)
        traceback.print_exc()


def installed(path):
    return os.path.join(ROOT, path.lstrip("/"))


def wait_for(condition, timeout=30.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def clean_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "JOURNAL_STREAM", "XDG_CURRENT_DESKTOP",
                 "QT_QPA_PLATFORM", "LANGUAGE"):
        env.pop(name, None)
    env.update({
        "HOME": WORK,
        "LC_ALL": "C.UTF-8",
        "XDG_CONFIG_HOME": os.path.join(WORK, "config"),
        "XDG_DATA_HOME": os.path.join(WORK, "data"),
        "XDG_CACHE_HOME": os.path.join(WORK, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(WORK, "runtime"),
        "PATH": installed("/usr/bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


ENV = None
DEB = None
TAVORIN = installed("/usr/bin/tavorin")
# What `tavorin` without a command replaces itself with.
TRAY = installed("/usr/libexec/tavorin/tavorin-tray")


def build_package():
    global DEB
    out = os.path.join(WORK, "package")
    result = run(["cpack", "-G", "DEB", "-B", out, "--config",
                  os.path.join(BUILD, "CPackConfig.cmake")], timeout=600)
    assert result.returncode == 0, result.stdout + result.stderr
    debs = glob.glob(os.path.join(out, "tavorin_*.deb"))
    assert len(debs) == 1, "expected one package in " + out
    DEB = debs[0]
    result = run(["dpkg", "-x", DEB, ROOT])
    assert result.returncode == 0, result.stderr


def control(field):
    return run(["dpkg-deb", "-f", DEB, field]).stdout.strip()


def command_names():
    """The commands as `tavorin --help` lists them."""
    text = run([TAVORIN, "--help"], ENV).stdout
    listing = text.split("\nCommands:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in listing.splitlines() if line.strip()]


def test_version():
    version = run([TAVORIN, "--version"], ENV)
    assert version.returncode == 0, version.stderr
    assert version.stdout.strip() == "tavorin " + control("Version"), version.stdout
    assert "\n" + control("Version") + "\n" in "\n" + open(
        installed("/usr/share/metainfo/com.brontel.Tavorin.metainfo.xml")).read().replace(
        '"', "\n"), "the metainfo's release is not the package's version"


def test_depends():
    depends = [entry.strip().split()[0] for entry in control("Depends").split(",")]
    # From the programs' shared libraries (dpkg-shlibdeps) ...
    # Debian 13 renamed some of them for 64-bit time (libqt6core6t64).
    for package in ("libc6", "libqt6core6", "libqt6gui6", "libqt6quick6", "libxcb1",
                    "libsystemd0"):
        assert package in depends or package + "t64" in depends, \
            package + " missing from Depends: " + control("Depends")
    # ... and the package of every QML module the interface imports, found as dpkg knows it.
    imports = set()
    for path in glob.glob(os.path.join(SOURCE, "src/ui/qml/*.qml")):
        for line in open(path):
            match = re.match(r"import\s+(Qt[\w.]+)", line)
            if match:
                imports.add(match.group(1))
    assert imports, "no QML imports found"
    qml_root = run(["qtpaths6", "--query", "QT_INSTALL_QML"]).stdout.strip()
    for module in sorted(imports):
        # The module's qmldir, not its folder: other modules' packages share the folder
        # (Debian 13's qml6-module-qtquick-dialogs has QtQuick/Dialogs).
        qmldir = os.path.join(qml_root, *module.split("."), "qmldir")
        owner = run(["dpkg", "-S", qmldir]).stdout.split(":")[0]
        assert owner, "no package holds " + qmldir
        assert owner in depends, "%s (for %s) missing from Depends" % (owner, module)


def test_files():
    for path in ("/usr/bin/tavorin",
                 "/usr/libexec/tavorin/tavorin-tray",
                 "/usr/libexec/tavorin/commands/tavorin",
                 "/usr/share/applications/com.brontel.Tavorin.desktop",
                 "/usr/share/icons/hicolor/scalable/apps/com.brontel.Tavorin.svg",
                 "/usr/share/icons/hicolor/symbolic/apps/com.brontel.Tavorin-symbolic.svg",
                 "/usr/share/metainfo/com.brontel.Tavorin.metainfo.xml",
                 "/usr/lib/systemd/user/tavorin.service",
                 "/usr/share/man/man1/tavorin.1.gz",
                 "/usr/share/bash-completion/completions/tavorin",
                 "/usr/share/zsh/vendor-completions/_tavorin",
                 "/usr/share/fish/vendor_completions.d/tavorin.fish",
                 "/usr/share/tavorin/help/session-requirements.html",
                 "/usr/share/doc/tavorin/copyright"):
        assert os.path.isfile(installed(path)), path + " is not in the package"


def test_gnome_shell_extension():
    """The shell finds an extension by the uuid its folder and metadata both name."""
    folder = "/usr/share/gnome-shell/extensions/tavorin@brontel.com/"
    for name in ("metadata.json", "extension.js", "core.js"):
        assert os.path.isfile(installed(folder + name)), folder + name + " is not in the package"
    metadata = json.load(open(installed(folder + "metadata.json")))
    assert metadata["uuid"] == "tavorin@brontel.com", metadata
    assert "43" in metadata["shell-version"] or "45" in metadata["shell-version"], metadata


def test_runs_without_display():
    for arguments in (["--help"], ["layouts"], ["layouts", "--json"], ["config", "get"]):
        result = run([TAVORIN] + arguments, ENV)
        assert result.returncode == 0, "%s: %s" % (arguments, result.stderr)
    assert sorted(command_names()) == sorted(
        ["layouts", "export", "import", "apply", "undo", "hotkey", "schedules", "capture",
         "windows", "displays", "doctor", "profiles", "config", "daemon", "quit"]), command_names()


def test_desktop_entry():
    path = installed("/usr/share/applications/com.brontel.Tavorin.desktop")
    result = run(["desktop-file-validate", path])
    assert result.returncode == 0 and not result.stdout.strip(), result.stdout + result.stderr


def test_metainfo():
    result = run(["appstreamcli", "validate", "--no-net",
                  installed("/usr/share/metainfo/com.brontel.Tavorin.metainfo.xml")])
    assert result.returncode == 0, result.stdout + result.stderr


def test_manual_page():
    page = installed("/usr/share/man/man1/tavorin.1.gz")
    env = dict(ENV, MANWIDTH="80", MAN_KEEP_FORMATTING="0")
    warnings = run(["sh", "-c", 'man --warnings -l "$1" 2>&1 >/dev/null', "sh", page], env)
    assert warnings.stdout == "", "man warned:\n" + warnings.stdout
    text = run(["man", "-l", page], dict(env, MANPAGER="cat", PAGER="cat")).stdout
    # Bold and underline as overstrikes, or as colour sequences (groff 1.23 on Debian 13).
    text = re.sub("\x1b\\[[0-9;]*m", "", re.sub(".\b", "", text))
    for section in ("SYNOPSIS", "OPTIONS", "COMMANDS", "EXIT STATUS", "FILES", "ENVIRONMENT",
                    "D-BUS INTERFACE"):
        assert "\n" + section in text, "no section " + section
    for command in command_names():
        assert re.search(r"tavorin\s+%s\s+\[options\]" % command, text), "no entry for " + command
    for method in ("CaptureLayout", "ApplyLayout", "ShowPopup"):
        assert method in text, "the D-Bus method %s is not described" % method


# What a completion offers for a partly typed line: (typed, words that must all be offered).
COMPLETION_CASES = [
    ("tavorin ", None),  # all commands
    ("tavorin sch", ["schedules"]),
    ("tavorin schedules ", ["list", "add", "remove", "on", "off"]),
    ("tavorin config set ", ["auto-apply", "display-change-delay"]),
    ("tavorin layouts --j", ["--json"]),
    ("tavorin capture --icon ", ["rectangle.3.group", "curlybraces"]),
]


def expected_words(words):
    return command_names() if words is None else words


def test_bash_completion():
    script = installed("/usr/share/bash-completion/completions/tavorin")
    for typed, words in COMPLETION_CASES:
        program = ('source "$1"; COMP_LINE="$2"; COMP_POINT=${#COMP_LINE}; '
                   'read -ra COMP_WORDS <<<"$COMP_LINE"; [[ $COMP_LINE == *" " ]] && '
                   'COMP_WORDS+=(""); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tavorin; '
                   'printf "%s\\n" "${COMPREPLY[@]}"')
        result = run(["bash", "--norc", "-c", program, "bash", script, typed], ENV)
        offered = set(result.stdout.split())
        missing = set(expected_words(words)) - offered
        assert not missing and result.returncode == 0, "%r: missing %s (offered %s) %s" % (
            typed, sorted(missing), sorted(offered), result.stderr)


def test_fish_completion():
    script = installed("/usr/share/fish/vendor_completions.d/tavorin.fish")
    for typed, words in COMPLETION_CASES:
        result = run(["fish", "--no-config", "-c", 'source $argv[1]; complete -C $argv[2]',
                      script, typed], ENV)
        offered = {line.split("\t")[0] for line in result.stdout.splitlines()}
        missing = set(expected_words(words)) - offered
        assert not missing and result.returncode == 0, "%r: missing %s (offered %s) %s" % (
            typed, sorted(missing), sorted(offered), result.stderr)


def zsh_offers(folder, typed):
    """The candidates an interactive zsh lists for a line typed up to Tab, one per line."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe("zsh", ["zsh", "-f", "-i"], dict(ENV, TERM="dumb", COLUMNS="1000"))
    output = b""

    def read_until(marker, timeout=20.0):
        nonlocal output
        deadline = time.monotonic() + timeout
        while marker not in output and time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.1)
            if ready:
                try:
                    output += os.read(fd, 65536)
                except OSError:
                    break
        return marker in output

    try:
        os.write(fd, ("PROMPT=READY%%; fpath=(%s $fpath); autoload -Uz compinit; "
                      "compinit -u -D; LISTMAX=100000; zstyle ':completion:*' list-separator "
                      "'::'; print DONE$((6*7))\n" % folder).encode())
        assert read_until(b"DONE42"), "zsh did not start: %r" % output
        output = b""
        os.write(fd, typed.encode() + b"\t")
        # The listing (or the completed word) comes before zsh redraws the prompt.
        read_until(b"READY%", timeout=3.0)
        read_until(b"\x00", timeout=1.0)
        return output.decode(errors="replace")
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)


def test_zsh_completion():
    folder = os.path.dirname(installed("/usr/share/zsh/vendor-completions/_tavorin"))
    for typed, words in COMPLETION_CASES:
        text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", zsh_offers(folder, typed))
        if words is None:
            # Commands come with their summaries: "name  :: summary".
            offered = set(re.findall(r"(\S+)\s+::", text))
        else:
            offered = set(text.split())
        missing = set(expected_words(words)) - offered
        assert not missing, "%r: missing %s in %r" % (typed, sorted(missing), text)


def test_user_unit():
    if not shutil.which("systemd-analyze"):
        print("       systemd-analyze is not installed: skipped")
        return
    unit = installed("/usr/lib/systemd/user/tavorin.service")
    text = open(unit).read()
    assert "\nExecStart=/usr/bin/tavorin daemon\n" in text, text
    # systemd checks that the program exists, and --root does not go with --user: the copy
    # verified runs the unpacked binary instead.
    copy = os.path.join(WORK, "tavorin.service")
    with open(copy, "w") as out:
        out.write(text.replace("ExecStart=/usr/bin/tavorin", "ExecStart=" + TAVORIN))
    result = run(["systemd-analyze", "--user", "--man=no", "verify", copy], ENV)
    output = (result.stdout + result.stderr).strip()
    assert result.returncode == 0 and not output, output


def test_lintian():
    result = run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", DEB], timeout=300)
    print("       lintian: " + (result.stdout.strip().replace("\n", "\n       ") or "clean"))
    assert result.returncode == 0, result.stdout + result.stderr


def test_apt_resolves():
    """apt resolves everything the package needs from Debian's archive, as on a fresh
    system: the simulation starts from an empty package database."""
    empty = os.path.join(WORK, "empty-status")
    open(empty, "w").close()
    result = run(["apt-get", "install", "--simulate", "-o", "Dir::State::status=" + empty,
                  "-o", "Debug::NoLocking=1", DEB], timeout=300)
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr
    will_install = set(re.findall(r"^Inst (\S+)", result.stdout, re.M))
    for package in ["tavorin"] + [entry.strip().split()[0]
                                  for entry in control("Depends").split(",")]:
        assert package in will_install, package + " would not be installed"


def start(command, env, log_name):
    log = open(os.path.join(WORK, log_name), "wb")
    process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                               start_new_session=True)
    PROCESSES.append(process)
    return process


def private_desktop(tray=True):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                             "-noreset", "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    PROCESSES.append(xvfb)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip().decode()
    env = dict(ENV, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb",
               XDG_DATA_DIRS=installed("/usr/share") + ":/usr/share")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           start_new_session=True)
    PROCESSES.append(bus)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
    start(["openbox", "--sm-disable"], env, "openbox.log")
    wait_for(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                        env).stdout, what="openbox")
    if tray:
        start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
               "--height", "24", "--SetDockType", "true", "--expand", "false"], env,
              "trayer.log")
    return env


def tavorin_processes():
    found = []
    for pid in os.listdir("/proc"):
        try:
            if pid.isdigit() and os.readlink("/proc/%s/exe" % pid) in (TAVORIN, TRAY):
                found.append(int(pid))
        except OSError:
            pass
    return found


def test_gio_launch():
    env = private_desktop()
    entry = installed("/usr/share/applications/com.brontel.Tavorin.desktop")
    # The tray application inherits gio's output: a file, as a pipe would stay open.
    with open(os.path.join(WORK, "gio-launch.log"), "wb") as log:
        launched = subprocess.run(["gio", "launch", entry], env=env, stdout=log,
                                  stderr=subprocess.STDOUT, timeout=60, start_new_session=True)
    assert launched.returncode == 0, open(os.path.join(WORK, "gio-launch.log")).read()
    pids = wait_for(tavorin_processes, what="the installed tavorin to start")
    # It is the tray application: it serves the interface object, whose popup then opens.
    wait_for(lambda: run(["dbus-send", "--session", "--print-reply",
                          "--dest=com.brontel.Tavorin", "/com/brontel/Tavorin/Interface",
                          "com.brontel.Tavorin.Interface.ShowPopup"], env).returncode == 0,
             what="the tray application's interface on the bus")
    wait_for(lambda: run(["xdotool", "search", "--onlyvisible", "--name", "^Tavorin$"],
                         env).stdout.strip(), what="the popup")
    # The entry's Quit action ends it, as its menu in the panel would.
    action = re.search(r"\[Desktop Action Quit\][^\[]*?\nExec=(.*)\n", open(entry).read())
    assert action, "the desktop entry has no Quit action"
    quit_result = run(action.group(1).split(), env, timeout=30)
    assert quit_result.returncode == 0, quit_result.stderr
    assert not [pid for pid in pids if os.path.exists("/proc/%d" % pid) and
                open("/proc/%d/stat" % pid).read().split()[2] != "Z"], "tavorin still runs"


def test_startup_notification():
    """Started with startup notification on a desktop without a tray, where no window of it
    maps, the tray application still tells the launcher it is up."""
    env = private_desktop(tray=False)
    log_path = os.path.join(WORK, "root-messages.log")
    start(["xev", "-root", "-event", "property"], env, "root-messages.log")
    # xev is listening once it reports a property set after it started.
    wait_for(lambda: run(["xprop", "-root", "-f", "_TAVORIN_READY", "8s", "-set",
                          "_TAVORIN_READY", "1"], env) and
             "_TAVORIN_READY" in open(log_path, errors="replace").read(), what="xev")
    start([TAVORIN], dict(env, DESKTOP_STARTUP_ID="tavorin-test_TIME0"), "startup.log")
    wait_for(lambda: "_NET_STARTUP_INFO_BEGIN" in open(log_path, errors="replace").read(),
             what="the startup-notification message")
    wait_for(lambda: run([TAVORIN, "quit"], env).returncode == 0, what="tavorin quit")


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


def main():
    global ENV
    ENV = clean_env()
    started = time.monotonic()
    try:
        check("the package builds and unpacks", build_package)
        if DEB:
            check("tavorin --version is the package's version", test_version)
            check("Depends: shared libraries and the interface's QML modules", test_depends)
            check("files are where the desktop and the system look", test_files)
            check("commands that need no display run", test_runs_without_display)
            check("desktop-file-validate accepts the desktop entry", test_desktop_entry)
            check("appstreamcli validate --no-net accepts the metainfo", test_metainfo)
            check("the manual page renders without warnings", test_manual_page)
            check("bash completes the commands", test_bash_completion)
            check("zsh completes the commands", test_zsh_completion)
            check("fish completes the commands", test_fish_completion)
            check("systemd-analyze --user verify accepts the unit", test_user_unit)
            check("gio launch starts the tray application; Quit ends it", test_gio_launch)
            check("without a tray, startup notification still ends", test_startup_notification)
            check("apt resolves the package on an empty system", test_apt_resolves)
            check("lintian finds no errors", test_lintian)
    finally:
        stop_all()
    print("%.1f s" % (time.monotonic() - started))
    failed = [name for name, ok in RESULTS if not ok]
    if not failed:
        shutil.rmtree(WORK, ignore_errors=True)
    else:
        print("Left for a look: " + WORK)
    return 1 if failed or not RESULTS else 0


if __name__ == "__main__":
    sys.exit(main())
