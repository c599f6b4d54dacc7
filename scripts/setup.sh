#!/bin/sh
# Installs, only when missing, every Debian package the build and tests need (and the
# stretching benchmark's reference library, speech synthesiser and sound converter), and
# what scripts/package.sh makes the release with (zip, nsis).
set -eu

need=""
for pkg in mingw-w64 mingw-w64-tools wine wine64 libwine-dev wine64-tools \
           googletest cmake ninja-build xvfb ffmpeg clang-format clang-tidy \
           gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav \
           libcli11-dev nlohmann-json3-dev imagemagick \
           libsoundtouch-dev espeak-ng sox pkg-config g++ zip nsis; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done

# The 32-bit side of Wine and of the media framework (its decoders play H.264 and MPEG-4).
need32=""
for pkg in wine32 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav; do
    dpkg -s "$pkg:i386" >/dev/null 2>&1 || need32="$need32 $pkg:i386"
done

if [ -z "$need" ] && [ -z "$need32" ]; then
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

if [ -n "$need32" ]; then
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $need $need32 >/dev/null
