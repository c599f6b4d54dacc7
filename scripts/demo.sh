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
export WINEPREFIX="$dir/wineprefix"
program="$dir/tools/dynrate/dynrate.exe"
case " $* " in
*" --verbose "*)
    # Everything: Wine's usual error and fixme messages and GStreamer's own.
    export WINEDEBUG="${WINEDEBUG:-err+all,fixme+all}"
    exec "$root/scripts/wine-run.sh" "$program" "$@"
    ;;
esac
# The platform's messages off where they can be turned off; what the Unix side prints anyway
# (GStreamer's warnings on a bad or compressed file) is dropped: on stderr only the lines of
# dynrate's own, which start with "dynrate: ", pass. stdout goes straight through. The exit
# code is dynrate's: grep finds no line in a clean quiet run, which is no failure.
export WINEDEBUG=-all GST_DEBUG=0 GST_DEBUG_NO_COLOR=1
{
    status=$(
        {
            {
                code=0
                "$root/scripts/wine-run.sh" "$program" "$@" 3>&- 4>&- || code=$?
                echo "$code" >&4
            } 2>&1 1>&3 3>&- |
                { grep --line-buffered '^dynrate: ' >&2 || :; }
        } 4>&1
    )
} 3>&1
exit "$status"
