#!/bin/sh
# Builds the audio stretching engine's benchmark natively with the host compiler, beside the
# reference stretcher library (Debian's libsoundtouch-dev, linked here only), speaks the
# speech sample with espeak-ng, and prints the comparison tables:
# bench-tempo.sh [bench_tempo options, e.g. --rounds 3 --seconds 30]
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
for tool in g++ pkg-config espeak-ng sox; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "bench-tempo.sh: $tool is missing; run ./scripts/setup.sh first" >&2
        exit 1
    fi
done
if ! pkg-config --exists soundtouch; then
    echo "bench-tempo.sh: libsoundtouch-dev is missing; run ./scripts/setup.sh first" >&2
    exit 1
fi
out="$root/build-native/bench-tempo"
mkdir -p "$out/layers"
# The engine's headers are included as "tempo/...", as in the main build, and the rate range
# as "common/RateRange.h".
ln -sfn "$root/src/tempo" "$out/layers/tempo"
ln -sfn "$root/src/common" "$out/layers/common"
# shellcheck disable=SC2046
g++ -std=c++17 -O3 -DNDEBUG -DQMV_BENCH_REFERENCE -I"$out/layers" -I"$root/bench/common" \
    -I"$root/tests" $(pkg-config --cflags soundtouch) \
    "$root"/src/tempo/*.cpp "$root"/bench/tempo/*.cpp "$root/tests/support/SignalAnalysis.cpp" \
    $(pkg-config --libs soundtouch) -o "$out/bench_tempo"
speech="$out/speech.wav"
if [ ! -s "$speech" ]; then
    espeak-ng -s 165 -w "$out/spoken.wav" \
        "The quick brown fox jumps over the lazy dog. A clock that runs at twice the speed \
still has to keep the sound and the picture together. Seven silver swans swam silently \
seaward, while the evening news reported light rain over the northern hills."
    sox "$out/spoken.wav" -r 48000 -c 2 -b 16 "$speech"
fi
"$out/bench_tempo" --speech "$speech" "$@"
