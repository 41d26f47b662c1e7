#!/usr/bin/env bash
# The tray application's own figures on a private desktop with a tray host (trayer): time from
# start to the icon shown, resident memory with 50 layouts before and after the popup has been
# shown once, and the times from a click on the icon to the popup's map event and from the
# quick switcher's key press to its panel's (the input sent and the event read by one small X
# client, bench_map_wait, so no polling process is timed). Prints figures; asserts nothing.
#
#   bench/tray.sh [TAVORIN_BINARY] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tavorin=${1:-${TAVORIN_BUILD_DIR:-$root/build}/src/app/tavorin}
runs=${2:-5}
# Times from the input to the window's map event, taken at the X server (bench_map_wait).
map_wait=$(dirname "$tavorin")/../../bench/bench_map_wait
. "$root/bench/private-desktop.sh" tray
# A window to click on, so the popup loses activation as on a real desktop.
xterm -geometry 80x24+100+400 -e sleep 100000 >/dev/null 2>&1 &
pids+=($!)
sleep 1

# 50 layouts of 6 windows each, through the command line's import.
python3 - "$work/layouts.json" <<'PY'
import json, sys, uuid
def window(i, z):
    return {"id": str(uuid.uuid4()).upper(), "appBundleId": "org.example.App%d" % (i % 7),
            "appName": "App %d" % (i % 7), "windowTitle": "Window %d" % i,
            "frame": [[40 * z, 30 * z], [800, 600]], "displayId": 1, "windowIndex": 0,
            "zIndex": z, "isMinimized": False}
layouts = [{"id": str(uuid.uuid4()).upper(), "name": "Layout %d" % n, "icon": "rectangle.3.group",
            "createdAt": 700000000.0, "updatedAt": 700000000.0,
            "monitorConfig": {"displayCount": 1, "displayIds": [1], "description": "Screen"},
            "windows": [window(n + z, z) for z in range(6)]} for n in range(50)]
json.dump(layouts, open(sys.argv[1], "w"))
PY
"$tavorin" import "$work/layouts.json" >/dev/null

rss() { awk '/VmRSS/ {print int($2 / 1024)}' "/proc/$1/status"; }
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
for run in $(seq "$runs"); do
    start=$(date +%s%N)
    QT_QPA_PLATFORM=xcb "$tavorin" >"$work/tray.log" 2>&1 &
    pid=$!
    until grep -q "Tray icon shown" "$work/tray.log"; do sleep 0.005; done
    icon=$(ms "$start")
    sleep 3 # start-up steps done, idle
    before=$(rss "$pid")
    tray=$(xdotool search --onlyvisible --class trayer | head -1)
    eval "$(xdotool getwindowgeometry --shell "$tray")"
    icon_at="$((X + WIDTH / 2)),$((Y + HEIGHT / 2))"
    first=$("$map_wait" map Tavorin --click "$icon_at")
    sleep 1
    "$map_wait" unmap Tavorin --click 300,550 >/dev/null
    sleep 0.5
    second=$("$map_wait" map Tavorin --click "$icon_at")
    sleep 2
    after=$(rss "$pid")
    "$map_wait" unmap Tavorin --click 300,550 >/dev/null
    # The quick switcher from the real key press, twice (the second panel is made after the
    # first hides).
    switcher=()
    for _ in 1 2; do
        sleep 0.5
        switcher+=("$("$map_wait" map 'Quick Switcher' --key super+shift+l)")
        "$map_wait" unmap 'Quick Switcher' --key escape >/dev/null
    done
    echo "run $run: icon after ${icon} ms; popup on screen after a click: first ${first} ms, again ${second} ms; quick switcher on screen after the key press: ${switcher[0]} ms, again ${switcher[1]} ms; resident memory ${before} MB idle before the popup, ${after} MB after"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
