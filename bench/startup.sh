#!/usr/bin/env bash
# Start-up benchmark: from starting the program to the front end's first IPC call (seen in the log
# file), median of 10 starts under Xvfb, and the UI process's peak resident memory at idle.
# Targets on the reference machine: median <= 450 ms, peak RSS <= 200 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/halvorn_kav}
runs=${RUNS:-10}
[[ -x $bin ]] || { echo "build the program first ($bin)" >&2; exit 1; }

display=""
for n in $(seq 150 199); do
    [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]] && { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
export DISPLAY=$display NO_AT_BRIDGE=1

# Polling must not compete with the program for the CPU: no process is started while it waits
# (bash builtins only: reading the log and a timed read on a pipe that never delivers).
exec {nap}<> <(:)
seen() {
    [[ -f $1 ]] || return 1
    local line
    while IFS= read -r line; do
        [[ $line == *"first call from the page"* ]] && return 0
    done < "$1"
    return 1
}
now_us() { echo "${EPOCHREALTIME/./}"; }

times=()
rss=()
for i in $(seq "$runs"); do
    root=$(mktemp -d)
    mkdir -p "$root/data" "$root/run" -m 0700
    log="$root/data/HALVORN.KAV/logs/halvorn.log"
    start=$(now_us)
    XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run" HOME="$root" "$bin" >/dev/null 2>&1 &
    pid=$!
    until seen "$log"; do
        read -r -t 0.005 -u "$nap" || true
        if (( $(now_us) - start > 20000000 )); then echo "run $i: no IPC call within 20 s" >&2; break; fi
    done
    end=$(now_us)
    times+=($(( (end - start) / 1000 )))
    if [[ $i -eq 1 ]]; then
        sleep 3
        rss+=($(awk '/VmHWM/ {print int($2/1024)}' /proc/$pid/status))
    fi
    kill $pid; wait $pid 2>/dev/null || true
    rm -rf "$root"
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( runs / 2 ))]}
echo "start to first IPC call (ms), $runs runs: ${times[*]}"
echo "median: ${median} ms (target <= 450)"
echo "UI process peak RSS at idle: ${rss[0]} MB (target <= 200)"
