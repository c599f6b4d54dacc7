#!/bin/sh
# Fails when a C++ source of the project does not follow .clang-format.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
files=$(git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v '^build' || true)
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
