# Sourced by the Wayland helper scripts: show_moving_window WINDOW starts the moving window (one step of its clock
# every 16 ms, so every slot has a new picture: the desktop sends pictures only when the screen changes), sets
# window_pid, and returns once sway shows it (exits 1 when it does not).
show_moving_window() {
    QT_QPA_PLATFORM=wayland "$1" 16 >/dev/null &
    window_pid=$!
    for _ in $(seq 1 200); do
        swaymsg -t get_tree | grep -q '"app_id": "vorlen-moving-window"' && return 0
        sleep 0.05
    done
    echo "the moving window did not show" >&2
    exit 1
}
