#!/bin/sh
# On a fresh machine: installs what is missing, checks the formatting, builds both
# architectures with warnings as errors, runs clang-tidy over src/ and every test under Wine.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/check-format.sh"
status=0
for arch in i686 x86_64; do
    "$root/scripts/build.sh" "$arch" -DQMV_WERROR=ON
    if [ "$arch" = i686 ]; then
        "$root/scripts/tidy.sh" i686 || status=1
    fi
    (cd "$root/build-$arch" && ctest --output-on-failure) || status=1
done
exit $status
