# Sourced by the benches that run Tavorin's own programs: a private desktop of their own
# (Xvfb, openbox, a session bus and a tray host) in a folder `$work` that goes on exit, with
# whatever the bench starts added to `pids` to be stopped then.
#   . bench/private-desktop.sh NAME
work=$(mktemp -d "${TMPDIR:-/tmp}/tavorin-$1-bench.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1600x900x24 -noreset -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 15 number <&"$displayfd"
export DISPLAY=":$number" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")"
trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --expand false >/dev/null 2>&1 &
pids+=($!)
