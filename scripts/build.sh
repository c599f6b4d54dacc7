#!/bin/sh
# Configures and builds one architecture: build.sh i686|x86_64 [cmake args...]
# Uses the architecture's preset (Release; QMV_BUILD_TYPE=debug picks the Debug one). The
# build goes to the preset's folder, build-<arch>, or to $QMV_BUILD_DIR when that is set.
set -eu
arch="$1"; shift
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="$arch"
[ "${QMV_BUILD_TYPE:-release}" = debug ] && preset="$arch-debug"
cd "$root"
if [ -n "${QMV_BUILD_DIR:-}" ]; then
    cmake --preset "$preset" -B "$QMV_BUILD_DIR" "$@" >/dev/null
    cmake --build "$QMV_BUILD_DIR"
else
    cmake --preset "$preset" "$@" >/dev/null
    cmake --build --preset "$preset"
fi
