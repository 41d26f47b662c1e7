#!/usr/bin/env bash
# Runs the restore scenario of the real-desktop tests (save; move, resize, minimise, restore,
# restack and quit one application; apply) under each window manager Debian ships that runs on
# Xvfb, and prints per manager the windows restored exactly, those off and by how many pixels,
# and those that failed (missing, or in the wrong minimised state).
#
#   bench/window-managers.sh [BUILD_DIR]
# Installs the window managers it misses with apt-get (root or sudo); they are needed only here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${TAVORIN_BUILD_DIR:-$root/build}}
bench="$build/bench/bench_restore"
[ -x "$bench" ] || { echo "window-managers.sh: build $bench first (scripts/build)" >&2; exit 1; }

# name | Debian package | command line
managers=(
    "openbox|openbox|openbox --sm-disable"
    "icewm|icewm|icewm"
    "xfwm4|xfwm4|dbus-run-session xfwm4 --compositor=off --sm-client-disable"
    "fluxbox|fluxbox|fluxbox"
    "metacity|metacity|metacity --sm-disable"
)

missing=()
for entry in "${managers[@]}"; do
    IFS='|' read -r _ package _ <<<"$entry"
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
        "${missing[@]}" >&2
fi

echo "Restore scenario, 5 windows of 3 applications (one minimised, two with equal titles,"
echo "one application quit and launched again from its desktop entry)"
for entry in "${managers[@]}"; do
    IFS='|' read -r name _ command <<<"$entry"
    # shellcheck disable=SC2086 # the command line is split into words on purpose
    "$bench" wm "$name" $command || true
done
