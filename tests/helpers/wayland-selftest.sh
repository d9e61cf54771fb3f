#!/usr/bin/env bash
# `vorlen selftest capture` on the headless Wayland desktop of scripts/wayland-chain, while a window moves on it.
#   wayland-selftest.sh VORLEN MOVING_WINDOW [SELFTEST ARGS...]
set -euo pipefail
vorlen=$1
window=$2
shift 2
# One step of the window's clock every 16 ms: every slot has a new picture to take and encode.
QT_QPA_PLATFORM=wayland "$window" 16 &
window_pid=$!
trap 'kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 200); do
    swaymsg -t get_tree | grep -q '"app_id": "vorlen-moving-window"' && break
    sleep 0.05
done
swaymsg -t get_tree | grep -q '"app_id": "vorlen-moving-window"' || { echo "the moving window did not show" >&2; exit 1; }
# The self-test keeps its run folders under the preferences' folder: a private one.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorlen-wl44-selftest.XXXXXX")
trap 'kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true; rm -rf -- "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache HOME=$scratch
rc=0
"$vorlen" selftest capture "$@" --out "$scratch/report.json" || rc=$?
cat "$scratch/report.json"
[ "$rc" = 0 ] || exit "$rc"
# The self-test holds the movie to its frame count; a take that kept the window's first picture and repeated it
# would pass that too: nearly every slot must have brought a new picture.
python3 - "$scratch/report.json" <<'CHECK'
import json, sys
report = json.load(open(sys.argv[1]))
slots = report["stream"]["complete"] + report["stream"]["idle"] + report["stream"]["missedSlots"]
if report["stream"]["complete"] < 0.8 * slots:
    sys.exit(f"only {report['stream']['complete']} new pictures in {slots} slots of a screen that changed in every one")
CHECK
