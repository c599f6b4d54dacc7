#!/bin/sh
# The README's commands that build the examples, run as a user runs them: against an install
# folder laid out as dist/<arch>, with the main.cpp that docs/graph-example.md shows, for this
# build's architecture. A command that fails, or makes no program, fails the test.
# Usage: ExampleBuildTest.sh SOURCE_DIR BUILD_DIR ARCH
set -u
source="$1"
build="$2"
arch="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! cmake --install "$build" --prefix "$work/dist/$arch" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "FAILED: cmake --install $build" >&2
    exit 1
fi

# The code block after the line that ends in "assumed for the adjusted duration:".
awk '/assumed for the adjusted duration:$/ { found = 1; next }
     found && /^    / { print substr($0, 5); started = 1; next }
     found && started && !/^$/ { exit }' "$source/docs/graph-example.md" >"$work/main.cpp"
if [ ! -s "$work/main.cpp" ]; then
    echo "FAILED: docs/graph-example.md shows no main.cpp" >&2
    exit 1
fi

# The README's compiler commands, continuation lines joined, for this architecture.
awk '/^    i686-w64-mingw32-g\+\+-posix / || joining {
         line = substr($0, 5); joining = sub(/ *\\$/, " ", line); command = command line
         if (!joining) { print command; command = "" }
     }' "$source/README.md" | sed "s/i686/$arch/g" >"$work/commands"
count=$(wc -l <"$work/commands")
if [ "$count" -lt 2 ]; then
    echo "FAILED: the README shows $count compiler commands, not one for each example" >&2
    exit 1
fi

failures=0
while IFS= read -r command; do
    program="$(echo "$command" | sed -n 's/.* -o \([^ ]*\).*/\1/p')"
    if ! (cd "$work" && sh -c "$command") >"$work/compile.log" 2>&1 || [ ! -s "$work/$program" ]; then
        cat "$work/compile.log" >&2
        echo "FAILED: $command" >&2
        failures=$((failures + 1))
    fi
done <"$work/commands"

[ "$failures" = 0 ] || exit 1
echo "examples built against the install folder: $count commands, all passed"
