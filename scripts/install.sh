#!/bin/sh
# Builds (when needed) and installs both filters for each architecture into a folder of its
# own: install.sh [i686|x86_64 ...], default both. The folders go to dist/<arch>, or below
# $QMV_DIST_DIR. Each holds bin/QMVDynRateCtrl.dll and bin/QMAAudioTempo.dll,
# include/QMVDynRateCtrl_h.h, lib/QMVDynRateCtrl.tlb and the examples.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
dist="${QMV_DIST_DIR:-$root/dist}"
[ $# -gt 0 ] || set -- i686 x86_64
for arch in "$@"; do
    case "$arch" in
    i686|x86_64) ;;
    *) echo "install.sh: unknown architecture \"$arch\" (i686 or x86_64)" >&2; exit 2 ;;
    esac
    build="$root/build-$arch"
    QMV_BUILD_DIR="$build" "$root/scripts/build.sh" "$arch" >&2
    cmake --install "$build" --prefix "$dist/$arch" >/dev/null
    echo "$dist/$arch"
done
