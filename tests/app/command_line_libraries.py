#!/usr/bin/python3
"""Every command loads only what commands need: the `tavorin` binary links none of the
interface's libraries, which the tray application, a program of its own, links instead.
Without its tray application beside it, `tavorin` with no command says so and fails.

    command_line_libraries.py TAVORIN TAVORIN_TRAY
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TAVORIN = os.path.abspath(sys.argv[1])
TRAY = os.path.abspath(sys.argv[2])
INTERFACE = ["Gui", "Widgets", "Qml", "Quick", "QuickControls2", "Svg", "Network", "OpenGL"]

# (binary, Qt libraries it must not load, Qt libraries it must load)
CASES = [
    (TAVORIN, INTERFACE, ["Core", "DBus"]),
    (TRAY, [], ["Core", "DBus", "Gui", "Widgets", "Quick"]),
]


def qt_libraries(binary):
    result = subprocess.run(["ldd", binary], capture_output=True, text=True, check=True)
    return set(re.findall(r"libQt6(\w+)\.so", result.stdout))


def main():
    failures = []
    for binary, absent, present in CASES:
        loaded = qt_libraries(binary)
        for name in absent:
            if name in loaded:
                failures.append("%s loads Qt %s" % (os.path.basename(binary), name))
        for name in present:
            if name not in loaded:
                failures.append("%s does not load Qt %s" % (os.path.basename(binary), name))
    with tempfile.TemporaryDirectory() as folder:
        lonely = os.path.join(folder, "tavorin")
        shutil.copy(TAVORIN, lonely)
        result = subprocess.run([lonely], capture_output=True, text=True, timeout=60)
        if result.returncode != 1 or "cannot start the tray application" not in result.stderr:
            failures.append("without the tray application: status %d, %r" %
                            (result.returncode, result.stderr))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
