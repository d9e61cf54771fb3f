#!/usr/bin/env bash
# `vorlen selftest capture` on the headless Wayland desktop of scripts/wayland-chain, while a window moves on it.
#   wayland-selftest.sh VORLEN MOVING_WINDOW [SELFTEST ARGS...]
set -euo pipefail
vorlen=$1
window=$2
shift 2
# One move every WAYLAND_SELFTEST_STEP_MS milliseconds (250 unless set), each a new picture to encode.
QT_QPA_PLATFORM=wayland "$window" "${WAYLAND_SELFTEST_STEP_MS:-250}" &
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
"$vorlen" selftest capture "$@"
