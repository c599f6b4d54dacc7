#!/bin/sh
# Configures and builds one architecture: build.sh i686|x86_64 [cmake args...]
# The build goes to build-<arch>, or to $QMV_BUILD_DIR when that is set.
set -eu
arch="$1"; shift
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${QMV_BUILD_DIR:-$root/build-$arch}"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" "$@" >/dev/null
cmake --build "$dir"
