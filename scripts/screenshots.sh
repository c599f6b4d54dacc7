#!/bin/sh
# Opens both property pages in the platform's property frame under Xvfb and saves a
# screenshot of each: out/rate-page.png and out/about-page.png.
# Usage: screenshots.sh [i686|x86_64]; builds into build-<arch> or $QMV_BUILD_DIR.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/out"

if [ "${1:-}" = "--inside-display" ]; then
    # Second stage, inside the virtual display: run the tool and shoot what it holds.
    tool="$2"
    "$root/scripts/wine-run.sh" "$tool" "Z:$out" &
    pid=$!
    for name in rate-page about-page; do
        while [ ! -f "$out/.$name" ]; do
            kill -0 "$pid" 2>/dev/null || { echo "pageshots ended early" >&2; exit 1; }
            sleep 0.2
        done
        sleep 0.5 # let the X server finish drawing
        import -window root -crop "$(cat "$out/.$name")" +repage "$out/$name.png"
        rm "$out/.$name"
        echo "$out/$name.png"
    done
    wait "$pid"
    wineserver -w
    exit 0
fi

arch="${1:-i686}"
dir="${QMV_BUILD_DIR:-$root/build-$arch}"
[ -f "$dir/build.ninja" ] || QMV_BUILD_DIR="$dir" "$root/scripts/build.sh" "$arch" >/dev/null
cmake --build "$dir" --target pageshots >/dev/null
mkdir -p "$out"
rm -f "$out/.rate-page" "$out/.about-page"
export WINEPREFIX="$dir/wineprefix"
xvfb-run -a -s "-screen 0 1024x768x24" \
    "$0" --inside-display "$dir/tools/pageshots/pageshots.exe"
