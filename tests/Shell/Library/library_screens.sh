#!/bin/sh
# Screenshots of the library window under a private X server with a window manager: empty, a few projects, a
# search without matches, each at the first size and at the smallest. For looking at, not compared.
#   tests/Shell/Library/library_screens.sh <build folder> <output folder> [display number]
set -eu
build=$1
out=$2
display=:${3:-94}
program="$build/tests/vorlen_library_preview_window"
mkdir -p "$out"
work=$(mktemp -d)
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 &
sleep 1
mkdir -p "$work/empty" "$work/some"
shot() {
    name=$1
    shift
    DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" "$@" &
    window=$!
    sleep 5
    DISPLAY=$display import -window root "$out/$name.png"
    kill $window
    wait $window 2>/dev/null || true
}
shot empty-980 "$work/empty"
shot empty-640 "$work/empty" --size 640 420
shot some-980 "$work/some" --examples 6
shot some-640 "$work/some" --size 640 420
shot nomatch-980 "$work/some" --search zebra
shot nomatch-640 "$work/some" --search zebra --size 640 420
echo "screens in $out"
