#!/bin/sh
# scripts/demo.sh keeps the platform's messages off stderr unless --verbose, and passes
# dynrate's stdout, its own messages and its exit code through.
# Usage: DemoScriptTest.sh BUILD_DIR
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
export QMV_BUILD_DIR="$1"
notmedia="$1/testmedia/notmedia.mp4"
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    echo "--- stdout" >&2; cat "$out" >&2
    echo "--- stderr" >&2; cat "$err" >&2
    failures=$((failures + 1))
}

# demo ARGS...: runs the demo, leaves its exit code in $code.
demo() {
    code=0
    "$root/scripts/demo.sh" "$@" >"$out" 2>"$err" || code=$?
}

# The platform's own lines: Wine's debug channels and GStreamer's.
platform_lines='GStreamer\|winegstreamer\|:err:\|:fixme:'

demo --quiet --input "$notmedia"
[ "$code" = 1 ] || fail "a file that is not media: exit code $code, not 1"
grep -q '^dynrate: cannot play' "$err" || fail "a file that is not media: dynrate's reason is missing"
! grep -q "$platform_lines" "$err" || fail "without --verbose the platform's messages show"

demo --quiet --verbose --input "$notmedia"
[ "$code" = 1 ] || fail "--verbose: exit code $code, not 1"
grep -q '^dynrate: cannot play' "$err" || fail "--verbose: dynrate's reason is missing"
grep -q "$platform_lines" "$err" || fail "--verbose hides the platform's messages"

demo --quiet --frames 3
[ "$code" = 0 ] || fail "a short run: exit code $code, not 0"
grep -q '^samples: 3$' "$out" || fail "a short run: the summary is not on stdout"
grep -q '^dynrate: warning: schedule entry' "$err" || fail "a short run: dynrate's warning is lost"

# Clean runs where dynrate prints nothing on stderr (the build step may): the exit code is
# dynrate's 0, not that of the filter that found no line of dynrate's to pass. Each line: the arguments (none in the
# first), then what stdout must hold.
while IFS='|' read -r arguments expected; do
    # shellcheck disable=SC2086 # the list splits into its arguments
    demo $arguments
    [ "$code" = 0 ] || fail "a clean run of '$arguments': exit code $code, not 0"
    ! grep -q '^dynrate: ' "$err" || fail "a clean run of '$arguments': dynrate wrote to stderr"
    grep -q -- "$expected" "$out" || fail "a clean run of '$arguments': no '$expected' on stdout"
done <<END
|^samples: 125$
--help|--schedule
--rate 2 --frames 3 --quiet|^samples: 3$
--rate=0.5 --frames 10|^samples: 10$
END

demo --bogus
[ "$code" = 2 ] || fail "a bad command line: exit code $code, not 2"
grep -q '^dynrate: .*--bogus' "$err" || fail "a bad command line: the reason is lost"

[ "$failures" = 0 ] || exit 1
echo "demo script: all passed"
