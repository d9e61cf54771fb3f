#!/usr/bin/env bash
# `vorlen selftest screenshot` on the headless Wayland desktop of scripts/wayland-chain, while a window moves on it:
# the display and area stills come from the desktop's screen sharing at the compositor's size, neither black, and
# the window check, which cannot run there, is skipped with the screenshot tools' reason: the report passes.
#   wayland-selftest-screenshot.sh VORLEN MOVING_WINDOW
set -euo pipefail
vorlen=$1
window=$2
source "$(dirname "${BASH_SOURCE[0]}")/moving-window.sh"
window_pid=
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorlen-wl-shot.XXXXXX")
trap 'kill "$window_pid" 2>/dev/null || true; wait "$window_pid" 2>/dev/null || true; rm -rf -- "$scratch"' EXIT
show_moving_window "$window"
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_CACHE_HOME=$scratch/cache HOME=$scratch

rc=0
"$vorlen" selftest screenshot --out "$scratch/report.json" >/dev/null || rc=$?
cat "$scratch/report.json"; echo
swaymsg -t get_outputs -r >"$scratch/outputs.json"
python3 - "$scratch/report.json" "$scratch/outputs.json" "$rc" <<'CHECK'
import json, sys
report = json.load(open(sys.argv[1]))
mode = json.load(open(sys.argv[2]))[0]["current_mode"]
width, height = mode["width"], mode["height"]
checks = {check["name"]: check for check in report["checks"]}
failures = []
def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: {got!r}, expected {wanted!r}")
expect("check names", [check["name"] for check in report["checks"]],
       ["display size", "display not black", "area size", "area not black"])
for name in ("display size", "display not black", "area size", "area not black"):
    expect(f"{name} passed", checks.get(name, {}).get("passed"), True)
expect("display size detail", checks.get("display size", {}).get("detail"),
       f"{width}x{height} vs {width}x{height}")
expect("display value", report["values"].get("display"), f"{width}x{height} @1.0x")
expect("area value", report["values"].get("area"), "641x401")
expect("skipped", report.get("skipped"),
       [{"name": "window",
         "detail": "This desktop gives Vorlen pictures of whole displays only: take a display or an area screenshot "
                   "instead."}])
expect("window app", report["values"].get("window app"), None)
expect("passed", report["passed"], True)
expect("exit status", sys.argv[3], "0")
if failures:
    sys.exit("\n".join(failures))
CHECK
