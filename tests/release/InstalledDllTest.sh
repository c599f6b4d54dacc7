#!/bin/sh
# The install step ships every DLL without debug sections, and its debug file in symbols/
# matches it: the DLL's debug link names the file and carries the file's CRC.
# Usage: InstalledDllTest.sh BUILD_DIR OBJDUMP OBJCOPY
set -u
build="$1"
objdump="$2"
objcopy="$3"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The CRC-32 of a file, as a debug link records it (the gzip trailer holds the same CRC).
file_crc() {
    gzip -c "$1" | tail -c 8 | od -An -tu4 -N4 | tr -d ' '
}

# The debug link section of a DLL: the file name, NUL-padded to a multiple of four bytes,
# then the CRC. read_link DLL leaves them in $linked and $linked_crc.
read_link() {
    "$objcopy" --dump-section ".gnu_debuglink=$prefix/link" "$1" "$prefix/scratch.dll"
    linked="$(tr '\0' '\n' <"$prefix/link" | head -n 1)"
    linked_crc="$(od -An -tu4 -j $(((${#linked} + 4) / 4 * 4)) -N4 "$prefix/link" | tr -d ' ')"
}

if ! cmake --install "$build" --prefix "$prefix/dist" >"$prefix/install.log" 2>&1; then
    cat "$prefix/install.log" >&2
    echo "FAILED: cmake --install $build" >&2
    exit 1
fi

dlls=0
for dll in "$prefix"/dist/bin/*.dll; do
    [ -f "$dll" ] || continue
    dlls=$((dlls + 1))
    name="$(basename "$dll")"
    debug="$prefix/dist/symbols/$name.debug"
    sections="$("$objdump" -h "$dll" | awk '{print $2}')"
    if echo "$sections" | grep -q '^\.z\?debug_'; then
        fail "$name still carries debug sections: $(echo "$sections" | grep '^\.z\?debug_' | tr '\n' ' ')"
    fi
    if [ ! -f "$debug" ]; then
        fail "$name has no debug file symbols/$name.debug"
        continue
    fi
    "$objdump" -h "$debug" | grep -q ' \.debug_info ' ||
        fail "symbols/$name.debug holds no .debug_info"
    if ! echo "$sections" | grep -qx '\.gnu_debuglink'; then
        fail "$name has no debug link"
        continue
    fi
    read_link "$dll"
    [ "$linked" = "$name.debug" ] || fail "$name links \"$linked\", not \"$name.debug\""
    crc="$(file_crc "$debug")"
    [ "$linked_crc" = "$crc" ] ||
        fail "$name's debug link CRC $linked_crc is not that of symbols/$name.debug, $crc"
done
[ "$dlls" -gt 0 ] || fail "the install put no DLL in bin/"

[ "$failures" = 0 ] || exit 1
echo "installed DLLs: $dlls checked, all passed"
