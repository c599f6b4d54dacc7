#!/bin/sh
# Runs every benchmark of one or both builds and prints their tables:
# bench.sh [i686|x86_64 ...] (default: each architecture that has been built).
# Figures come from interleaved rounds as median [min .. max]; nothing is asserted.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
[ "$#" -gt 0 ] || set -- i686 x86_64
for arch in "$@"; do
    dir="$root/build-$arch"
    if [ ! -x "$dir/bench/engine/bench_engine.exe" ]; then
        echo "bench.sh: no $arch build; run ./scripts/build.sh $arch first" >&2
        continue
    fi
    # The file-fed case's clip (550 MB), made once by ffmpeg beside the graph benchmark.
    cmake --build "$dir" --target bench_clip >/dev/null
    echo "== $arch, $(date -u +%Y-%m-%d), load $(cut -d' ' -f1-3 /proc/loadavg)"
    for bench in engine/bench_engine graph/bench_graph trace/bench_trace tempo/bench_tempo; do
        WINEPREFIX="$dir/wineprefix" "$root/scripts/wine-run.sh" "$dir/bench/$bench.exe"
    done
done
# The stretching engine beside the reference stretcher, built natively.
echo "== native, $(date -u +%Y-%m-%d), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$root/scripts/bench-tempo.sh"
