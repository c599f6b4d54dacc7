#!/bin/sh
# The long reliability run: the fuzz, soak and lifecycle programs of a build at a larger
# size. Usage: reliability.sh BUILD_DIR [SCALE]   (SCALE multiplies the bounded run; 10 by
# default). Prints each program's figures; the exit code is non-zero when any program fails.
set -u
build="${1:?usage: reliability.sh BUILD_DIR [SCALE]}"
scale="${2:-10}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$build" && pwd)"
export QMV_RELIABILITY_SCALE="$scale" WINEPREFIX="$build/wineprefix" QMV_BUILD_DIR="$build"
status=0
log="$(mktemp)"
for program in fuzz soak lifecycle; do
    echo "== $program (scale $scale)"
    "$root/scripts/wine-run.sh" "$build/tests/test_$program.exe" >"$log" 2>&1 || status=1
    grep -E '^\[(fuzz|soak|lifecycle)\]|^\[  FAILED  \]|CRASH|HANG' "$log" | sort -u
done
rm -f "$log"
exit $status
