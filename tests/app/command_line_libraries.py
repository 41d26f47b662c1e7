#!/usr/bin/python3
"""Every program loads only what it needs: `tavorin`, the front program, answers the version
and the window list on X11 with QtCore and XCB alone; the command line it hands over to links
D-Bus but none of the interface's libraries, which the tray application links instead.
Without the program it hands over to beside it, `tavorin` says so and fails.

    command_line_libraries.py TAVORIN TAVORIN_COMMANDS TAVORIN_TRAY
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TAVORIN = os.path.abspath(sys.argv[1])
COMMANDS = os.path.abspath(sys.argv[2])
TRAY = os.path.abspath(sys.argv[3])
INTERFACE = ["Gui", "Widgets", "Qml", "Quick", "QuickControls2", "Svg", "Network", "OpenGL"]

# (binary, libraries it must not load, libraries it must load): Qt's by module name, others
# by their file's name.
CASES = [
    (TAVORIN, INTERFACE + ["DBus", "libgio-2.0", "libdbus-1", "libsystemd"], ["Core"]),
    (COMMANDS, INTERFACE, ["Core", "DBus", "libgio-2.0"]),
    (TRAY, [], ["Core", "DBus", "Gui", "Widgets", "Quick"]),
]


def libraries(binary):
    result = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True)
    return (set(re.findall(r"libQt6(\w+)\.so", result.stdout)) |
            set(re.findall(r"(lib[\w+-]+?(?:-[\d.]+)?)\.so", result.stdout)))


def main():
    failures = []
    for binary, absent, present in CASES:
        loaded = libraries(binary)
        for name in absent:
            if name in loaded:
                failures.append("%s loads %s" % (os.path.basename(binary), name))
        for name in present:
            if name not in loaded:
                failures.append("%s does not load %s" % (os.path.basename(binary), name))
    with tempfile.TemporaryDirectory() as folder:
        lonely = os.path.join(folder, "tavorin")
        shutil.copy(TAVORIN, lonely)
        for arguments, program in [([], "the tray application"),
                                   (["layouts"], "the command line")]:
            result = subprocess.run([lonely] + arguments, capture_output=True, text=True,
                                    timeout=60)
            if result.returncode != 1 or ("cannot start " + program) not in result.stderr:
                failures.append("without %s: status %d, %r" %
                                (program, result.returncode, result.stderr))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
