#!/usr/bin/env bash
# Start-up benchmark under Xvfb, as the user sees it: from launch to the first usable frame, the
# first frame after which the screen stays as it ends (bench/xframes records the screen on every
# damage event), RUNS rounds (default 7), medians:
#  - the anchor: our minimal GTK3 + WebKitGTK program (bench/startup/minimal_webview.c), drawing
#    as the program draws (on the CPU without a GPU), to its first painted page (a frame of its
#    page's own colour: its empty window does not count), plus the 500 ms the front end waits
#    before it shows the window;
#  - the program for a user with 0, 1,000 and 5,000 programs in the light theme, with 0 and
#    5,000 in the dark theme, and with a database file that cannot be read (the start shows the
#    database failure dialog: "broken"); a dark user of 5,000 programs under a reparenting window
#    manager (openbox: "-wm") and under load (six busy loops: "-load", held against the anchor
#    under the same load, "anchor-load"); every frame before the last is checked for a main colour
#    far from the final one (a dark-theme user shown a light window first, a black window) and for
#    a blank frame (one colour alone: a window's background) before a final frame that is not;
#  - the UI process's peak resident memory at idle.
# Each round starts the anchor and every case one after the other, in alternating order, so a
# busy moment of the machine falls on all of them alike.
# Targets: first usable frame <= anchor + 150 ms (the anchor holds the 500 ms wait) in every case,
# under load <= 1.5 x the anchor under load, and no frame of another colour first; peak RSS <= 200 MB.
# CPU=1 samples the CPU time of the web and UI processes (bench/startup/cpu_sampler.py): the
# program's before its first frame on the screen, the anchor's over its whole start.
# DUMP=folder keeps the first round's frames of every case there as PNG files.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/halvorn_kav}
runs=${RUNS:-7}
quiet=${QUIET:-1500}
[[ -x $bin ]] || { echo "build the program first ($bin)" >&2; exit 1; }

work=$(mktemp -d)
cc -O2 -o "$work/minimal_webview" bench/startup/minimal_webview.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1 egl)
cc -O2 -o "$work/xframes" bench/xframes/xframes.c $(pkg-config --cflags --libs x11 xext xdamage xtst)
for items in 1000 5000; do
    for theme in light dark; do
        mkdir -p "$work/$items-$theme"
        node --input-type=module -e "
            import { fillStore } from './bench/fill_store.mjs'
            fillStore('$work/$items-$theme/store.db', { items: $items, settings: { theme: '$theme' } })"
    done
done
mkdir -p "$work/0-dark" "$work/broken"
# A database file that is not one: the start shows the database failure dialog.
head -c 65536 /dev/urandom >"$work/broken/store.db"
node --input-type=module -e "
    import { fillStore } from './bench/fill_store.mjs'
    fillStore('$work/0-dark/store.db', { settings: { theme: 'dark' } })"

fifo=$work/display
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>"${XVFB_LOG:-/dev/null}" &
xvfb=$!
trap 'end_conditions; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
read -r -t 20 number <"$fifo" || { echo "bench: Xvfb did not start" >&2; exit 1; }
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$number ]] && break; sleep 0.05; done
export DISPLAY=:$number NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
# The program asks the maker's site at start; as in the end-to-end runs its requests go to a
# loopback address where nothing listens, so they fail at once and never leave the machine.
export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 \
    no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
# The socket can appear before the server takes clients.
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The anchor page's own colour (bench/startup/minimal_webview.c): its first painted page.
anchor_colour='#fcfbf0'

# One watched start: $1 the case's name, then the command. Sets `settled` (ms) and `off` (the
# frames before the last whose main colour is far from the final one, or blank where the final one
# is not, as "ms:#colour").
watch() {
    local name=$1 out dump=() until=()
    shift
    if [[ -n ${DUMP:-} && $round == 1 ]]; then dump=(--dump "$work/dump-$name"); fi
    [[ $name == anchor* ]] && until=(--until-colour "$anchor_colour")
    # Every start begins on an empty screen: the last one's windows go with its process, which a
    # busy machine ends some time after xframes has signalled it (a window manager started for the
    # next case would take them in, and xframes watch them).
    for _ in $(seq 200); do [[ -z $(xdotool search --onlyvisible --name '.' 2>/dev/null) ]] && break; sleep 0.1; done
    local sampler=""
    if [[ -n ${CPU:-} ]]; then
        : >"$work/cpu"
        python3 bench/startup/cpu_sampler.py "$work/cpu" &
        sampler=$!
        for _ in $(seq 200); do [[ -s $work/cpu ]] && break; sleep 0.01; done
    fi
    out=$("$work/xframes" --quiet "$quiet" --timeout "${TIMEOUT:-180000}" --frames "${until[@]}" "${dump[@]}" -- "$@")
    settled=$(awk '$1 == "settled" { printf "%d", $2 }' <<<"$out")
    if [[ -n $sampler ]]; then
        kill "$sampler"; wait "$sampler" 2>/dev/null || true
        # The program's web process up to its first frame on the screen (the show); the anchor's
        # over its whole start, to its settled page.
        local upto first
        first=$(awk '$1 == "frame" { printf "%d", $2; exit }' <<<"$out")
        if [[ $name == anchor* ]]; then upto=$settled; else upto=${first:-$settled}; fi
        cpu_web=$(awk -v t="$upto" '$1 <= t { w = $2; u = $3 } END { printf "%d/%d", w, u }' "$work/cpu")
    fi
    off=""
    local ms=() colours=() lum=() shares=() tag ts c share i last
    while read -r tag ts c share _; do
        [[ $tag == frame ]] || continue
        ms+=("${ts%.*}") colours+=("$c") shares+=("${share%\%}")
        lum+=($(( 30 * 16#${c:1:2} + 59 * 16#${c:3:2} + 11 * 16#${c:5:2} )))
    done <<<"$out"
    last=$(( ${#lum[@]} - 1 ))
    for (( i = 0; i < last; i++ )); do
        d=$(( lum[i] - lum[last] ))
        if (( d > 3000 || d < -3000 )); then
            off+="${ms[i]}:${colours[i]} "
        elif (( shares[i] >= 100 && shares[last] < 100 )); then
            off+="${ms[i]}:${colours[i]}(blank) "
        fi
    done
    if [[ ${#dump[@]} -gt 0 ]]; then
        mkdir -p "$DUMP/$name"
        for f in "$work/dump-$name"/*.ppm; do [[ -e $f ]] && convert "$f" "$DUMP/$name/$(basename "${f%.ppm}").png"; done
        rm -rf "$work/dump-$name"
    fi
}

# Around one start: a reparenting window manager on the display, or six busy loops on the machine
# (each ends by itself after two minutes should this script be killed).
busy=()
openbox_pid=""
begin_conditions() {
    if [[ $1 == *-wm || $1 == *-wm-* ]]; then
        openbox --sm-disable >/dev/null 2>&1 &
        openbox_pid=$!
        for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
    fi
    if [[ $1 == *-load ]]; then
        for _ in 1 2 3 4 5 6; do timeout 120 sh -c 'while :; do :; done' & busy+=($!); done
    fi
}
end_conditions() {
    if [[ -n $openbox_pid ]]; then kill "$openbox_pid" 2>/dev/null || true; wait "$openbox_pid" 2>/dev/null || true; fi
    openbox_pid=""
    # `timeout` makes each loop a process group of its own; the group is ended whole, since the
    # loop outlives a `timeout` killed alone.
    if [[ ${#busy[@]} -gt 0 ]]; then
        for p in "${busy[@]}"; do kill -- "-$p" 2>/dev/null || kill "$p" 2>/dev/null || true; done
        wait "${busy[@]}" 2>/dev/null || true
    fi
    busy=()
}

# One start of the program for a new user; $1: the case, $2 a database to start from ("" for none).
# A case holding "-gl" keeps WebKit on OpenGL whatever the program would choose, one holding "-ac"
# keeps WebKit's compositor; one holding "-base" starts the build named by BASE instead (an earlier
# build, for a before-and-after in the same rounds); "-wm" and "-load" as above.
program() {
    local root set=() b=$bin
    root=$(mktemp -d)
    mkdir -p "$root/data/HALVORN.KAV" "$root/run" -m 0700
    [[ -n $2 ]] && cp "$2" "$root/data/HALVORN.KAV/store.db"
    [[ $1 == *-gl* ]] && set+=(WEBKIT_SKIA_ENABLE_CPU_RENDERING=0)
    [[ $1 == *-ac* ]] && set+=(WEBKIT_DISABLE_COMPOSITING_MODE=0 WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)
    [[ $1 == *-base* ]] && b=${BASE:?BASE names the other build}
    begin_conditions "$1"
    watch "$1" env "${set[@]}" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run" HOME="$root" "$b"
    end_conditions
    rm -rf "$root"
}

# CASES="0-light 0-light-gl" compares two ways in the same rounds.
read -r -a cases <<<"${CASES:-0-light 1000-light 5000-light 0-dark 5000-dark broken 5000-dark-wm 5000-dark-load}"
declare -A times offs cpus
anchors=() loaded_anchors=()
under_load=0
for c in "${cases[@]}"; do [[ $c == *-load ]] && under_load=1; done
for round in $(seq "$runs"); do
    order=("${cases[@]}")
    if (( round % 2 == 0 )); then order=($(printf '%s\n' "${cases[@]}" | tac)); fi
    watch anchor "$work/minimal_webview" --stay
    anchors+=($(( settled + 500 )))
    [[ -n ${CPU:-} ]] && cpus[anchor]+="$cpu_web "
    if (( under_load )); then
        begin_conditions anchor-load
        watch anchor-load "$work/minimal_webview" --stay
        end_conditions
        loaded_anchors+=($(( settled + 500 )))
    fi
    for c in "${order[@]}"; do
        db=""
        k=$c
        for suffix in -gl -ac -base -wm -load; do k=${k//$suffix/}; done
        [[ $k != 0-light ]] && db="$work/$k/store.db"
        program "$c" "$db"
        times[$c]+="$settled "
        [[ -n ${CPU:-} ]] && cpus[$c]+="$cpu_web "
        [[ -n $off ]] && offs[$c]+="round $round: $off; "
    done
    echo "round $round: anchor ${anchors[-1]} ms;${loaded_anchors:+ under load ${loaded_anchors[-1]} ms;} $(for c in "${cases[@]}"; do t=(${times[$c]}); printf '%s %s ' "$c" "${t[-1]}"; done)" >&2
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
a=$(median "${anchors[@]}")
limit=$(( a + 150 ))
met=1
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "anchor, minimal program to its first painted page + 500 ms (ms): ${anchors[*]}"
(( under_load )) && echo "anchor under six busy loops (ms): ${loaded_anchors[*]}"
for c in "${cases[@]}"; do echo "$c, launch to first usable frame (ms): ${times[$c]}"; done
if [[ -n ${CPU:-} ]]; then
    echo "CPU (ms, web process/UI process): the anchor over its whole start: ${cpus[anchor]}"
    for c in "${cases[@]}"; do echo "  $c, before its first frame on the screen: ${cpus[$c]}"; done
fi
echo "medians over $runs rounds (target: <= anchor + 150 = $limit ms; under load <= 1.5 x its anchor; no frame of another colour first):"
echo "  anchor                 $a ms"
if (( under_load )); then
    al=$(median "${loaded_anchors[@]}")
    echo "  anchor-load            $al ms"
fi
for c in "${cases[@]}"; do
    m=$(median ${times[$c]})
    if [[ $c == *-load ]]; then
        printf '  %-22s %s ms  (%d.%02d x anchor-load)%s\n' "$c" "$m" $(( m / al )) $(( m * 100 / al % 100 )) "${offs[$c]:+  frames of another colour: ${offs[$c]}}"
    else
        printf '  %-22s %s ms  (anchor + %d ms)%s\n' "$c" "$m" $(( m - a )) "${offs[$c]:+  frames of another colour: ${offs[$c]}}"
    fi
    # Another build or renderer is only held beside this one; the failure dialog's start has no
    # time target of its own, only the colour one.
    [[ $c == *-base* || $c == *-gl* || $c == *-ac* ]] && continue
    if [[ $c == *-load ]]; then
        (( m * 2 <= al * 3 )) || met=0
    else
        [[ $c == broken ]] || (( m <= limit )) || met=0
    fi
    [[ -z ${offs[$c]:-} ]] || met=0
done

# The UI process's peak memory at idle, new user.
root=$(mktemp -d)
mkdir -p "$root/data" "$root/run" -m 0700
XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run" HOME="$root" "$bin" >/dev/null 2>&1 &
pid=$!
sleep 4
echo "UI process peak RSS at idle: $(awk '/VmHWM/ {print int($2/1024)}' /proc/$pid/status) MB (target <= 200)"
kill $pid; wait $pid 2>/dev/null || true
rm -rf "$root"
(( met )) && echo "target met" || echo "TARGET MISSED"
