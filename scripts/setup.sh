#!/bin/sh
# Installs, only when missing, every Debian package the build and tests need.
set -eu

need=""
for pkg in mingw-w64 mingw-w64-tools wine wine64 libwine-dev wine64-tools \
           googletest cmake ninja-build xvfb ffmpeg clang-format \
           gstreamer1.0-plugins-base gstreamer1.0-plugins-good imagemagick; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done

has_wine32=yes
dpkg -s wine32:i386 >/dev/null 2>&1 || has_wine32=no

if [ -z "$need" ] && [ "$has_wine32" = yes ]; then
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

if [ "$has_wine32" = no ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
    need="$need wine32:i386"
fi
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $need gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386 >/dev/null
