#!/bin/sh
# On a fresh machine: installs what is missing, checks the formatting, builds both
# architectures with warnings as errors (and the 32-bit one in Debug too), runs clang-tidy
# over src/, makes the release in dist/ (scripts/package.sh) and runs every test under Wine.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/check-format.sh"
status=0
for arch in i686 x86_64; do
    "$root/scripts/build.sh" "$arch" -DQMV_WERROR=ON
done
"$root/scripts/tidy.sh" i686 || status=1
"$root/scripts/package.sh" || status=1
for arch in i686 x86_64; do
    (cd "$root/build-$arch" && ctest --output-on-failure) || status=1
done
# Once in Debug too: assertions and unoptimised code find what the release builds hide.
QMV_BUILD_TYPE=debug "$root/scripts/build.sh" i686 -DQMV_WERROR=ON
(cd "$root/build-i686-debug" && ctest --output-on-failure) || status=1
exit $status
