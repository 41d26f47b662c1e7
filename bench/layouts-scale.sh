#!/usr/bin/env bash
# Tavorin with many saved layouts (1,000 of 20 windows by default) on a private desktop:
#   - `tavorin layouts` reading the preferences file itself, beside python3 loading the same
#     file and its layouts document (json.load, then json.loads) and printing the names;
#   - `tavorin layouts` answered by a running daemon;
#   - the daemon's resident memory once its start-up steps are done;
#   - the tray application's time from start to its icon, and its resident memory then.
# Runs alternate between the programs compared; each row prints medians of wall time, CPU time
# (user + system, steadier on a busy machine) and peak memory, one line per row:
#   row=NAME key=value ... [peer=NAME peer_key=value ...] [limit_key=value]
#
#   bench/layouts-scale.sh [TAVORIN_BINARY] [RUNS] [LAYOUTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tavorin=${1:-${TAVORIN_BUILD_DIR:-$root/build}/src/app/tavorin}
runs=${2:-7}
count=${3:-1000}
. "$root/bench/private-desktop.sh" layouts

# The layouts, through the command line's import: 20 windows each, a quarter of the titles
# with a character beyond ASCII, a third of the layouts with a hotkey.
python3 - "$work/layouts.json" "$count" <<'PY'
import json, random, sys, uuid
random.seed(7)
def ident():
    return str(uuid.UUID(int=random.getrandbits(128))).upper()
def window(i, z):
    w = {"id": ident(), "appBundleId": "org.example.App%d" % (i % 7), "appName": "App %d" % (i % 7),
         "windowTitle": ("Document %d \u2014 App %d" if z % 4 == 0 else "Document %d - App %d")
         % (z, i % 7), "frame": [[37.5 * z, 21.25 * z], [800 + z, 600 - z]],
         "displayId": 1 + z % 2, "windowIndex": z // 7, "zIndex": z, "isMinimized": z % 9 == 0}
    if z % 5 == 0:
        w["isOtherSpace"] = True
    return w
layouts = []
for k in range(int(sys.argv[2])):
    l = {"id": ident(), "name": "Layout %d" % k, "icon": "rectangle.3.group",
         "createdAt": 786000000.0 + k * 3600.123456, "updatedAt": 786000000.5 + k * 3600.123456,
         "monitorConfig": {"displayCount": 2, "displayIds": [1, 2],
                           "description": "DELL U2720Q + Built-in Display",
                           "displayResolutions": [{"width": 2560, "height": 1440},
                                                  {"width": 1920, "height": 1200}],
                           "displayNames": ["DELL U2720Q", "Built-in Display"]},
         "windows": [window(k + z, z) for z in range(20)]}
    if k % 3 == 0:
        l.update(hotkey="Ctrl+Shift+%d" % (k % 10), hotkeyModifiers=0x60000,
                 hotkeyKeyCode=18 + k % 10)
    layouts.append(l)
json.dump(layouts, open(sys.argv[1], "w"), separators=(",", ":"))
PY
"$tavorin" import "$work/layouts.json" >/dev/null
preferences="$XDG_CONFIG_HOME/tavorin/preferences.json"

# Alternating runs of the named commands (a JSON object of argument lists); prints medians.
compare() {
    python3 - "$runs" "$1" <<'PY'
import json, os, statistics, subprocess, sys, time
runs, commands = int(sys.argv[1]), json.loads(sys.argv[2])
figures = {name: [] for name in commands}
for _ in range(runs):
    for name, argv in commands.items():
        start = time.monotonic()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        if status != 0:
            sys.exit("%s failed" % name)
        figures[name].append(((time.monotonic() - start) * 1000,
                              (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss / 1024))
for name, runs in figures.items():
    print("%s wall_ms=%.1f cpu_ms=%.1f peak_mb=%.1f" % (
        name, *(statistics.median(run[i] for run in runs) for i in range(3))))
PY
}
peer="import json; d = json.load(open('$preferences')); "
peer+="[print(l['name']) for l in json.loads(d['com.brontel.tavorin.layouts']['text'])]"
commands="{\"tavorin\": [\"$tavorin\", \"layouts\"], \"python\": [\"python3\", \"-c\", \"$peer\"]}"
rows=$(compare "$commands")
ours=$(grep '^tavorin ' <<<"$rows" | cut -d' ' -f2-)
theirs=$(grep '^python ' <<<"$rows" | cut -d' ' -f2- | sed 's/\([a-z_]*=\)/peer_\1/g')
echo "row=layouts-command-$count $ours peer=python3-json.load $theirs"

rss() { awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# The daemon: memory once its start-up steps are done, and listings it answers.
memory=()
for _ in $(seq "$runs"); do
    : >"$work/daemon.log"
    "$tavorin" daemon >"$work/daemon.log" 2>&1 &
    pid=$!
    until grep -q "Schedule manager initialized" "$work/daemon.log"; do sleep 0.05; done
    sleep 1
    memory+=("$(rss "$pid")")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
echo "row=daemon-memory-$count rss_mb=$(printf '%s\n' "${memory[@]}" | median) limit_mb=45"

: >"$work/daemon.log"
"$tavorin" daemon >"$work/daemon.log" 2>&1 &
pid=$!
until grep -q "Schedule manager initialized" "$work/daemon.log"; do sleep 0.05; done
rows=$(compare "{\"tavorin\": [\"$tavorin\", \"layouts\"]}")
echo "row=layouts-command-through-daemon-$count $(cut -d' ' -f2- <<<"$rows")"
kill "$pid"
wait "$pid" 2>/dev/null || true

# The tray application: from start to the icon shown, and its memory once idle.
ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
icon=()
memory=()
for _ in $(seq "$runs"); do
    : >"$work/tray.log"
    start=$(date +%s%N)
    QT_QPA_PLATFORM=xcb "$tavorin" >"$work/tray.log" 2>&1 &
    pid=$!
    until grep -q "Tray icon shown" "$work/tray.log"; do sleep 0.005; done
    icon+=("$(ms "$start")")
    until grep -q "Schedule manager initialized" "$work/tray.log"; do sleep 0.05; done
    sleep 1
    memory+=("$(rss "$pid")")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done
echo "row=tray-icon-$count wall_ms=$(printf '%s\n' "${icon[@]}" | median) limit_ms=300"
echo "row=tray-memory-$count rss_mb=$(printf '%s\n' "${memory[@]}" | median)"
