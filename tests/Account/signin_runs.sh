#!/usr/bin/env bash
# The sign-in window driven as a person does (drive_signin.py, with its screen reader beside it) over and over, to
# show a fault that comes once in many runs: prints one line per run, then how many failed, by the failure's line.
# With CPUS (e.g. 0,1) the driver, the program, its X server and the screen reader run on those cores only, and a
# busy loop holds each of them: a loaded desktop on two cores.
#   signin_runs.sh VORLEN WORK RUNS [CPUS]
# WORK is emptied; each run keeps its folder (shots, logs) there while it fails, and only then.
set -uo pipefail
vorlen=${1:?usage: signin_runs.sh VORLEN WORK RUNS [CPUS]}
work=${2:?usage: signin_runs.sh VORLEN WORK RUNS [CPUS]}
runs=${3:?usage: signin_runs.sh VORLEN WORK RUNS [CPUS]}
cpus=${4:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work"
mkdir -p "$work"

busy=()
pin=()
if [ -n "$cpus" ]; then
    pin=(taskset -c "$cpus")
    for cpu in ${cpus//,/ }; do
        taskset -c "$cpu" bash -c 'while :; do :; done' &
        busy+=($!)
    done
fi
stop_busy() {
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap stop_busy EXIT

failed=0
skipped=0
: >"$work/failures"
for ((run = 1; run <= runs; ++run)); do
    folder="$work/run-$run"
    started=$SECONDS
    "${pin[@]}" /usr/bin/python3 "$here/drive_signin.py" "$vorlen" "$folder" >"$work/run.log" 2>&1
    status=$?
    if [ $status = 0 ]; then
        echo "run $run: passed in $((SECONDS - started)) s"
        rm -rf "$folder"
    elif [ $status = 77 ]; then
        skipped=$((skipped + 1))
        echo "run $run: skipped: $(grep -m 1 '^SKIP:' "$work/run.log")"
    else
        failed=$((failed + 1))
        line=$(grep -m 1 '^FAIL:' "$work/run.log" || echo "status $status")
        echo "run $run: FAILED in $((SECONDS - started)) s: $line"
        echo "$line" >>"$work/failures"
        mv "$work/run.log" "$folder.log"
    fi
done
rm -f "$work/run.log"
loaded=${cpus:+ (on cores $cpus, loaded)}
echo "== $((runs - failed - skipped)) of $runs passed, $failed failed, $skipped skipped$loaded"
# The failures by kind: the line up to its first detail in brackets or after a colon.
sed -E 's/^FAIL: //; s/ \(.*//; s/: .*//' "$work/failures" | sort | uniq -c | sort -rn
[ $failed = 0 ] && [ $skipped -lt "$runs" ]
