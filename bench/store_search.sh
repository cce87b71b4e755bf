#!/usr/bin/env bash
# Store page search benchmark in the real program under its own X server (see store_search.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${HALVORN_BUILD_DIR:-build}
[[ -x $build/halvorn_kav ]] || { echo "bench: $build/halvorn_kav is missing: build first" >&2; exit 1; }
display=""
for n in $(seq 150 200); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n $display ]] || { echo "bench: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
export DISPLAY=$display HALVORN_BUILD_DIR=$build NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
node bench/store_search.mjs
