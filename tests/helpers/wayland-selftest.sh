#!/usr/bin/env bash
# `vorlen selftest capture` on the headless Wayland desktop of scripts/wayland-chain, while a window moves on it.
#   wayland-selftest.sh VORLEN MOVING_WINDOW [SELFTEST ARGS...]
set -euo pipefail
vorlen=$1
window=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/moving-window.sh"
window_pid=
trap 'kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true' EXIT
show_moving_window "$window"
# The self-test keeps its run folders under the preferences' folder: a private one.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorlen-wl44-selftest.XXXXXX")
watcher_pid=
trap 'kill $watcher_pid "$window_pid" 2>/dev/null || true; wait $watcher_pid "$window_pid" 2>/dev/null || true
      rm -rf -- "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache HOME=$scratch

# Notes in the file it is given each span over 150 ms in which one of the processors this script may use ran
# nothing: a thread pinned to each wakes every 10 ms.
watch_pauses='
import os, sys, threading, time
out = open(sys.argv[1], "a", buffering=1)
def watch(cpu):
    os.sched_setaffinity(0, {cpu})
    before = time.monotonic()
    while True:
        time.sleep(0.01)
        now = time.monotonic()
        if now - before > 0.15:
            out.write(f"{before:.3f} {now:.3f}\n")
        before = now
for cpu in os.sched_getaffinity(0):
    threading.Thread(target=watch, args=(cpu,), daemon=True).start()
threading.Event().wait()
'

# The machine may be stopped from outside (a virtual machine whose host pauses all its processors at once, seen
# for 0.4-2.6 s about every 12 s): nothing paints or takes a picture then, and the self-test rightly counts those
# slots as stalled. A run the machine was stopped in says nothing of the capture, so it is run again.
for attempt in 1 2 3 4 5; do
    : >"$scratch/pauses"
    python3 -c "$watch_pauses" "$scratch/pauses" &
    watcher_pid=$!
    rc=0
    "$vorlen" selftest capture "$@" --out "$scratch/report.json" || rc=$?
    kill "$watcher_pid" 2>/dev/null || true
    wait "$watcher_pid" 2>/dev/null || true
    watcher_pid=
    [ -s "$scratch/pauses" ] || break
    echo "wayland-selftest: the machine was stopped during run $attempt ($(tr '\n' ' ' <"$scratch/pauses")); running it again" >&2
done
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
