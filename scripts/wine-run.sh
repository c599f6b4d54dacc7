#!/bin/sh
# Runs a Windows program under Wine in a project-local prefix, quietly and offline.
# Usage: wine-run.sh PROGRAM.exe [ARGS...]; WINEPREFIX defaults to <program dir>/../wineprefix
# when unset. The prefix is created on first use.
set -eu

prog="$1"
if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX="$(cd "$(dirname "$prog")" && pwd)/wineprefix"
fi
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winealsa.drv=d;mscoree,mshtml=}"

# The 64-bit loader is not on PATH on Debian.
WINE64="$(command -v wine64 || true)"
[ -n "$WINE64" ] || WINE64=/usr/lib/wine/wine64

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "$WINE64" wineboot -i >/dev/null 2>&1 || true
            "$(dirname "$WINE64")/wineserver" -w
        fi
    ) 9>"$WINEPREFIX.lock"
fi

# PE machine field: 0x14c is i386, 0x8664 is x86_64.
machine=$(od -An -tx2 -j "$(($(od -An -tu4 -j 60 -N4 "$prog") + 4))" -N2 "$prog" | tr -d ' ')
if [ "$machine" = "014c" ]; then
    exec /usr/lib/wine/wine "$@"
fi
exec "$WINE64" "$@"
