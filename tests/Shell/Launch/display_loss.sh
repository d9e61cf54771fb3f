#!/usr/bin/env bash
# The desktop session's end as it comes to the real program: its display goes (the X server is killed under it),
# and SIGTERM, SIGHUP or SIGINT follows 0–50 ms later; with an editor open, and with a display take running. Each
# run has its own X server with a window manager and its own home. A run fails when the program dies of a signal of
# its own (SIGSEGV, SIGABRT, ...) or reports freed memory, a double free or a corrupted heap; it must end within a
# minute; and with a take running, when the take is not saved as a signal alone saves it: one project bundle with
# the finished movie (every frame decodes), its events (cursor samples within the take) and a project.json counting
# the movie's frames, and nothing left for recovery. A core file in the program's working folder or a fault line of
# one of its threads in the kernel's log fails the run too (the summary says when the log cannot be read).
# Prints one line per run and a count per case. Several of these may run side by side: each has its own X servers.
#   display_loss.sh VORLEN RUNS [editor|take ...]
# VORLEN is the `vorlen` launcher; RUNS the runs of each signal in each case (the delays spread over 0–50 ms).
# SIGNALS names the signals to send (TERM HUP INT when unset; "none" sends none after the display's loss). Exits 77
# (skipped) without Xvfb, openbox, xdotool, ffprobe or python3.
set -uo pipefail
# Job control: each program started in a process group of its own, as from a desktop (a script's background job
# would ignore SIGINT, and what one of them sends to its group would reach the others).
set -m
vorlen=${1:?usage: display_loss.sh VORLEN RUNS [editor|take ...]}
runs=${2:?usage: display_loss.sh VORLEN RUNS [editor|take ...]}
shift 2
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(editor take)
for tool in Xvfb openbox xdotool ffprobe python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "display_loss: $tool is missing (scripts/setup)"; exit 77; }
done

work=$(mktemp -d)
# A crash leaves its core where the program runs (its run's home), when the kernel writes plain files.
ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)" 2>/dev/null
core_pattern=$(cat /proc/sys/kernel/core_pattern 2>/dev/null)
kernel_log=0
dmesg >/dev/null 2>&1 && kernel_log=1
xvfb=
app=
wm=
# Ends what a run left running.
stop_all() {
    for pid in $app $wm $xvfb; do
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    app=
    wm=
    xvfb=
}
cleanup() {
    # Under job control a job's shell, signalled before it starts its program, runs this trap too.
    [ "$BASHPID" = "$$" ] || return
    stop_all
    rm -rf "$work"
}
trap cleanup EXIT

# The demo project, made once by the program itself; each run opens a copy of its own.
"$vorlen" make-sample "$work/sample" >/dev/null 2>"$work/sample.log" || { cat "$work/sample.log"; exit 1; }
pristine=$(ls -d "$work"/sample/*.vorlen)

# Waits up to $2 seconds for the command $1 to succeed.
wait_for() {
    local deadline=$((SECONDS + $2))
    while [ $SECONDS -lt $deadline ]; do
        eval "$1" && return 0
        sleep 0.05
    done
    return 1
}

# The screen movie of the running take has grown past what its opening wrote.
take_grows() {
    local movie first
    wait_for "[ -n \"\$(find '$home/VorlenProjects/.vorlen-takes' -name screen.mov -size +0 2>/dev/null)\" ]" 60 ||
        return 1
    movie=$(find "$home/VorlenProjects/.vorlen-takes" -name screen.mov -size +0 | head -n 1)
    first=$(stat -c %s "$movie")
    wait_for "[ \$(stat -c %s '$movie') -gt $first ]" 60
}

# Whether the take was saved in $home as a signal alone saves it; says what is missing when it was not.
take_saved() {
    local projects="$home/VorlenProjects" bundles bundle frames
    bundles=$(find "$projects" -mindepth 1 -maxdepth 1 -name '*.vorlen' | wc -l)
    if [ "$bundles" != 1 ]; then
        echo "$bundles project bundles"
        return 1
    fi
    if [ -n "$(find "$projects/.vorlen-takes" -mindepth 1 -maxdepth 1 2>/dev/null)" ]; then
        echo "a take left for recovery"
        return 1
    fi
    bundle=$(find "$projects" -mindepth 1 -maxdepth 1 -name '*.vorlen')
    for file in screen.mov events.json project.json; do
        [ -s "$bundle/$file" ] || {
            echo "no $file in the bundle"
            return 1
        }
    done
    # The movie plays: every frame decodes, as many as project.json counts.
    frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 \
        "$bundle/screen.mov" 2>/dev/null)
    python3 - "$bundle/project.json" "${frames:-0}" "$bundle/events.json" <<'CHECK'
import json, sys
recording = json.load(open(sys.argv[1])).get("recording") or {}
frames = int(sys.argv[2]) if sys.argv[2].isdigit() else 0
count = recording.get("frameCount")
duration = recording.get("duration", 0)
if frames <= 0 or count != frames or not duration > 0 or recording.get("screenFile") != "screen.mov" \
        or recording.get("eventsFile") != "events.json":
    print(f"the movie has {frames} frames, project.json's recording {json.dumps(recording)}")
    sys.exit(1)
# The pointer is sampled all through a take: the events hold its samples, none past the take's end.
try:
    cursor = json.load(open(sys.argv[3])).get("cursor")
except ValueError as error:
    print(f"events.json does not read: {error}")
    sys.exit(1)
times = [sample.get("t") for sample in cursor or [] if isinstance(sample, dict)]
if not times or any(not isinstance(t, (int, float)) or t < 0 or t > duration + 0.1 for t in times):
    print(f"events.json's cursor samples ({len(times)}, last at {times[-1] if times else None} s) do not fit a take "
          f"of {duration} s")
    sys.exit(1)
CHECK
}

# The program's threads as the kernel names them in its log: the ids now running, added to $threads.
note_threads() {
    local task
    for task in /proc/"$app"/task/*; do
        case " $threads " in *" ${task##*/} "*) ;; *) [ -d "$task" ] && threads+=" ${task##*/}" ;; esac
    done
}

# The time of the kernel's last log line (its log is a ring: a count of lines says nothing once it is full).
kernel_time() {
    dmesg 2>/dev/null | tail -n 1 | sed -nE 's/^\[ *([0-9]+\.[0-9]+)\].*/\1/p'
}

# Fault lines of the program's threads the kernel logged after the time $1.
kernel_faults() {
    [ $kernel_log = 1 ] || return 0
    local line id
    dmesg 2>/dev/null | awk -v after="${1:-0}" '{ time = $0; sub(/^\[ */, "", time); sub(/\].*/, "", time) }
        time + 0 > after + 0' |
        grep -E '\[[0-9]+\]:? .*(segfault|general protection|trap|invalid opcode)' | while read -r line; do
        id=$(sed -E 's/^[^]]*\][^[]*\[([0-9]+)\].*/\1/' <<<"$line")
        case " $threads " in *" $id "*) echo "$line" ;; esac
    done
}

# Starts the run's X server and sets $display. Without -noreset a server starts over whenever its last client
# leaves (a look with xdotool before the program connected) and refuses whoever connects meanwhile. A server of
# another program ending as this one takes its number may remove the new one's socket: a server that does not
# answer is left for another.
start_display() {
    local displayfd
    for _ in 1 2 3; do
        exec {displayfd}>"$work/display"
        Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        xvfb=$!
        exec {displayfd}>&-
        if wait_for "[ -s '$work/display' ]" 60; then
            display=":$(head -n 1 "$work/display")"
            DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        fi
        kill -KILL "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
        xvfb=
    done
    return 1
}

failures=0
home="$work/home"
# One run: case $1, signal $2, delay $3 ms. Prints its outcome; returns 1 when it failed.
run_once() {
    local kind=$1 signal=$2 delay=$3
    stop_all
    rm -rf "$home"
    home="$work/home-$kind-$signal-$delay-$RANDOM"
    mkdir -p "$home/config/vorlen"
    chmod 700 "$home"
    # Display takes at once, from a hot key.
    echo '{"recording.countdown": 0, "shortcut.global.recordCurrentScreen": "opt+cmd+r"}' \
        >"$home/config/vorlen/preferences.json"
    local display
    if ! start_display; then
        echo "$kind $signal ${delay}ms: no X server answered"
        return 1
    fi
    env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u VORLEN_AGENT_SOCKET DISPLAY="$display" HOME="$home" \
        openbox >/dev/null 2>&1 &
    wm=$!
    local environment=(env -C "$home" -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u VORLEN_AGENT_SOCKET
        -u QT_MESSAGE_PATTERN DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$home" XDG_RUNTIME_DIR="$home"
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
        ASAN_OPTIONS=detect_leaks=0 QT_LOGGING_RULES=vorlen.launch.info=true)
    local ready threads="" logged=0
    [ $kernel_log = 1 ] && logged=$(kernel_time)
    # Emptied here, not by the redirection in the program's job: that one may come after the first look at it.
    : >"$work/err"
    if [ "$kind" = editor ]; then
        local sample
        sample="$home/$(basename "$pristine")"
        cp -r "$pristine" "$sample"
        "${environment[@]}" "$vorlen" "$sample" >"$work/out" 2>"$work/err" &
        app=$!
        ready="grep -q 'preview painted its first frame' '$work/err'"
    else
        "${environment[@]}" "$vorlen" >"$work/out" 2>"$work/err" &
        app=$!
        ready="DISPLAY=$display xdotool search --onlyvisible --name '^Recording toolbar\$' >/dev/null 2>&1"
    fi
    if ! wait_for "$ready" 120; then
        local server="its X server $display still ran"
        kill -0 "$xvfb" 2>/dev/null || server="its X server $display had ended"
        echo "$kind $signal ${delay}ms: the program never showed ($server)"
        tail -n 20 "$work/err"
        return 1
    fi
    if [ "$kind" = take ]; then
        # The hot key is grabbed a moment after the toolbar shows.
        local tries=0
        until [ -d "$home/VorlenProjects/.vorlen-takes" ] || [ $tries -ge 20 ]; do
            DISPLAY=$display xdotool key ctrl+alt+r
            wait_for "[ -d '$home/VorlenProjects/.vorlen-takes' ]" 3
            tries=$((tries + 1))
        done
        if ! take_grows; then
            echo "$kind $signal ${delay}ms: the take never recorded"
            tail -n 20 "$work/err"
            return 1
        fi
    fi
    note_threads
    kill -KILL "$xvfb"
    [ "$delay" -gt 0 ] && sleep "$(printf '0.%03d' "$delay")"
    [ "$signal" = none ] || kill "-$signal" "$app" 2>/dev/null
    local status=0 ended=0
    for _ in $(seq 600); do
        if ! kill -0 "$app" 2>/dev/null; then
            ended=1
            break
        fi
        # Threads the ending starts (a take's save) are named in a fault line too.
        note_threads
        sleep 0.1
    done
    if [ $ended = 0 ]; then
        echo "$kind $signal ${delay}ms: still running a minute after the signal"
        kill -KILL "$app"
        wait "$app" 2>/dev/null
        app=
        return 1
    fi
    wait "$app"
    status=$?
    app=
    kill -KILL "$wm" 2>/dev/null
    wait "$wm" "$xvfb" 2>/dev/null
    wm=
    xvfb=
    local outcome="status $status"
    if [ $status -gt 128 ]; then
        outcome="killed by signal $((status - 128))"
    fi
    local saved="" unsaved=0 missing
    if [ "$kind" = take ]; then
        if missing=$(take_saved 2>&1); then
            saved=", the take saved"
        else
            saved=", the take NOT SAVED: $missing"
            unsaved=1
        fi
    fi
    local own=0
    case $status in
    $((128 + 4)) | $((128 + 5)) | $((128 + 6)) | $((128 + 7)) | $((128 + 8)) | $((128 + 11)) | $((128 + 31))) own=1 ;;
    esac
    local cores faults
    cores=$(find "$home" -maxdepth 1 -name 'core*' -type f 2>/dev/null)
    faults=$(kernel_faults "$logged")
    if [ $own = 1 ] || [ -n "$cores" ] || [ -n "$faults" ] ||
        grep -qE 'Sanitizer|runtime error|double free|malloc\(\)|corrupted|terminate called' "$work/err"; then
        echo "$kind $signal ${delay}ms: CRASH ($outcome$saved)"
        [ -z "$cores" ] || echo "core files: $cores"
        [ -z "$faults" ] || echo "the kernel's log: $faults"
        # A sanitizer's report from its start (its stack's top frames say where), else the log's end.
        grep -m 1 -A 60 -E 'Sanitizer|runtime error' "$work/err" || tail -n 40 "$work/err"
        return 1
    fi
    echo "$kind $signal ${delay}ms: $outcome$saved"
    if [ $unsaved = 1 ]; then
        tail -n 20 "$work/err"
        return 1
    fi
}

for kind in "${cases[@]}"; do
    verdict="ended without a crash"
    [ "$kind" = take ] && verdict+=" and saved the take"
    for signal in ${SIGNALS:-TERM HUP INT}; do
        failed=0
        for ((run = 0; run < runs; ++run)); do
            # Spread over 0–50 ms, the ends included.
            delay=$((runs > 1 ? run * 50 / (runs - 1) : 0))
            if ! run_once "$kind" "$signal" "$delay"; then
                failed=$((failed + 1))
            fi
        done
        echo "== $kind SIG$signal: $((runs - failed)) of $runs $verdict"
        failures=$((failures + failed))
    done
done
total=0
for _ in ${SIGNALS:-TERM HUP INT}; do total=$((total + ${#cases[@]} * runs)); done
[ $kernel_log = 1 ] || echo "the kernel's log could not be read (dmesg): its fault lines were not looked at"
case $core_pattern in
/* | \|*) echo "the kernel writes cores to $core_pattern, not where the program runs: they were not looked at" ;;
esac
echo "$((total - failures)) passed, $failures failed"
[ $failures = 0 ]
