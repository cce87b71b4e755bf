#!/usr/bin/env bash
# Times the program's zip extraction against Info-ZIP's `unzip -q` on a ~200 MB deflate archive
# (shared libraries of this machine, like the program files a portable package holds, plus text)
# and prints the ratio of the best of three runs each. Target: ratio <= 1.1.
#
# usage: bench/unzip.sh [build-dir]   (the build must contain bench/bench_unzip_cli)
set -euo pipefail
build=${1:-build}
cli="$build/bench/bench_unzip_cli"
[ -x "$cli" ] || { echo "missing $cli: cmake --build $build --target bench_unzip_cli" >&2; exit 1; }
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "needs zip and unzip" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/libs" "$work/src/text"

# About 120 MB of real binaries, then about 80 MB of text.
total=0
for f in /usr/lib/x86_64-linux-gnu/*.so* /usr/lib/*/*.so* /usr/bin/*; do
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    size=$(stat -c %s "$f")
    cp "$f" "$work/src/libs/$(basename "$f").$total"
    total=$((total + size))
    [ $total -lt 120000000 ] || break
done
python3 - "$work/src/text" <<'PY'
import random, sys
random.seed(7)
vocabulary = [w.encode() for w in "alpha beta gamma delta zip entry folder window stream block huffman code length distance literal data the of and a".split()]
for i in range(16):
    with open(f"{sys.argv[1]}/text{i}.txt", "wb") as f:
        f.write(b" ".join(random.choices(vocabulary, k=900_000)))
PY
(cd "$work/src" && zip -q -r -6 "$work/bench.zip" .)
echo "archive: $(stat -c %s "$work/bench.zip") bytes packed, $(du -sb "$work/src" | cut -f1) bytes unpacked"

best() { # command... ; prints the best wall time in seconds of three runs
    local best_time=""
    for _ in 1 2 3; do
        rm -rf "$work/out"
        sync
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        best_time=$(python3 -c "import sys; t=float(sys.argv[2])-float(sys.argv[1]); b=sys.argv[3]; print(t if not b or t < float(b) else b)" "$start" "$end" "$best_time")
    done
    echo "$best_time"
}

ours=$(best "$cli" "$work/bench.zip" "$work/out")
diff -r "$work/src" "$work/out" >/dev/null || { echo "our extraction differs from the source" >&2; exit 1; }
theirs=$(best unzip -q -o "$work/bench.zip" -d "$work/out")
python3 -c "import sys; o,t=float(sys.argv[1]),float(sys.argv[2]); print(f'ours {o:.3f} s, unzip -q {t:.3f} s, ratio {o/t:.2f} (target <= 1.1)')" "$ours" "$theirs"
