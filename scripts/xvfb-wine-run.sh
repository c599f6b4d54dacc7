#!/bin/sh
# Runs a Windows program like wine-run.sh, inside a virtual X display of its own.
# Waits for the Wine server to end before the display goes, or Wine loses its X connection.
set -u
exec xvfb-run -a sh -c '"$0" "$@"; status=$?; wineserver -w; exit $status' \
    "$(dirname "$0")/wine-run.sh" "$@"
