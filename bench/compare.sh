#!/usr/bin/env bash
# Every speed figure in one go, each beside its peer or limit: the command line's start and
# `windows` beside wmctrl, the saved layouts at scale (decoding, `tavorin layouts` beside
# python3, the daemon's memory, the tray's start), and an apply beyond its fixed waits. Each
# bench prints its own table; the summary at the end gathers their `row=` lines. Prints
# figures; asserts nothing. Run on a quiet machine: the figures are medians, but two cores
# shared with a build still move them.
#
#   bench/compare.sh [RUNS]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVORIN_BUILD_DIR:-$root/build}
runs=${1:-11}
rows=$(mktemp "${TMPDIR:-/tmp}/tavorin-compare.XXXXXX")
trap 'rm -f "$rows"' EXIT

"$root/scripts/build" tavorin tavorin-tray bench_command_start bench_layout_json bench_restore \
    bench_map_wait >/dev/null || exit 1

section() {
    printf '\n== %s\n' "$1"
    shift
    "$@" 2>&1 | tee -a "$rows" | grep -v '^row='
}
section "Command start and window listing, beside wmctrl" \
    "$build/bench/bench_command_start" "$runs"
section "Layouts document decoded in process" "$build/bench/bench_layout_json"
section "1,000 saved layouts: commands, daemon, tray" \
    "$root/bench/layouts-scale.sh" "$build/src/app/tavorin"
section "Apply beyond the fixed waits" "$build/bench/bench_restore" apply

printf '\n== Summary\n'
grep '^row=' "$rows" | sed 's/^row=//' | column -t
