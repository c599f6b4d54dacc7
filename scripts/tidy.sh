#!/bin/sh
# Runs clang-tidy with the project's .clang-tidy over every source of src/, using the
# compile commands of a configured build: tidy.sh [i686|x86_64] (default i686).
set -eu
arch="${1:-i686}"
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${QMV_BUILD_DIR:-$root/build-$arch}"
[ -f "$dir/compile_commands.json" ] || "$root/scripts/build.sh" "$arch" >/dev/null
# clang parses for the cross target with the cross compiler's C++ library headers, found
# through the compiler itself, so a new compiler version needs no edit here.
cxx="$(dirname "$("$arch-w64-mingw32-g++-posix" -print-file-name=include/c++/new)")"
cd "$root"
git ls-files 'src/*.cpp' | xargs -P "$(nproc)" -n 8 clang-tidy --quiet -p "$dir" \
    --extra-arg=--target="$arch-w64-mingw32" \
    --extra-arg=-isystem"$cxx" --extra-arg=-isystem"$cxx/$arch-w64-mingw32" 2>/dev/null
