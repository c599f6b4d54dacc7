#!/bin/sh
# The main job on a fresh machine: installs what is missing, builds the 32-bit build and
# plays the built-in clip through the filter in the platform's filter graph manager under
# Wine, printing its time line. Arguments go to dynrate instead of the default schedule
# (dynrate --help lists them). The build goes to build-i686, or to $QMV_BUILD_DIR. The
# packages are checked only when that directory has no build yet.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${QMV_BUILD_DIR:-$root/build-i686}"
# The package check and the configure step take seconds: only for a new build directory.
if [ ! -f "$dir/build.ninja" ]; then
    "$root/scripts/setup.sh"
    # Build progress to stderr: stdout carries the time line alone.
    QMV_BUILD_DIR="$dir" "$root/scripts/build.sh" i686 >&2
else
    cmake --build "$dir" >&2
fi
# Without a rate of its own: 1 s of playback at 1x, 1 s at 2x, then 0.5x to the end of the
# clip. Other arguments (--quiet, --input, ...) keep it.
case " $* " in
*" --rate"*|*" --schedule"*|*" --help "*|*" -h "*) ;;
*) set -- --schedule 0s=1,1s=2,2s=0.5 "$@" ;;
esac
WINEPREFIX="$dir/wineprefix" exec "$root/scripts/wine-run.sh" \
    "$dir/tools/dynrate/dynrate.exe" "$@"
