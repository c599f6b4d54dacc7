#!/bin/sh
# Makes the release from the install folders of both architectures: package.sh [FOLDER]
# (default dist/, where the install folders go too). Writes there:
#   QMVDynRateCtrl-<version>.zip          the DLLs, header, type library and import library
#                                         of each architecture, examples, README, LICENSE,
#                                         CHANGELOG
#   QMVDynRateCtrl-<version>-symbols.zip  the DLLs' debug files, for reading crash reports
#   QMVDynRateCtrl-<version>-setup.exe    the installer (installer/QMVDynRateCtrl.nsi)
# The DLLs are those the install rules put in bin/; the version is QMV_VERSION_TEXT of
# src/common/ModuleVersion.h, and every DLL's version resource must say the same.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)"
archs="i686 x86_64"

die() {
    echo "package.sh: $*" >&2
    exit 1
}

command -v makensis >/dev/null || die "makensis is missing: run ./scripts/setup.sh (Debian's nsis)"
command -v zip >/dev/null || die "zip is missing: run ./scripts/setup.sh"

# A string macro of ModuleVersion.h.
version_header="$root/src/common/ModuleVersion.h"
header_text() {
    sed -n "s/^#define $1 \"\(.*\)\"\$/\1/p" "$version_header"
}
version="$(header_text QMV_VERSION_TEXT)"
maker="$(header_text QMV_MAKER_NAME)"
product="$(header_text QMV_MODULE_DESCRIPTION)"
if [ -z "$version" ] || [ -z "$maker" ] || [ -z "$product" ]; then
    die "$version_header lacks QMV_VERSION_TEXT, QMV_MAKER_NAME or QMV_MODULE_DESCRIPTION"
fi

# The filters' settings live below one key of HKCU: the parent of the rate filter's own.
settings_key="$(tr -d '\n' <"$root/src/common/SettingsKey.h" |
    sed -n 's/.*kSettingsKeyPath\[\] *= *"\([^"]*\)".*/\1/p' | sed 's/\\\\/\\/g')"
settings_parent="${settings_key%\\*}"
if [ -z "$settings_key" ] || [ "$settings_parent" = "$settings_key" ]; then
    die "no kSettingsKeyPath in src/common/SettingsKey.h"
fi

# The file version in a PE file's version resource: the fixed part after its signature
# 0xFEEF04BD holds the four numbers as two 32-bit words, most significant first.
dll_version() {
    offset="$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$1" | head -n 1 | cut -d: -f1)"
    [ -n "$offset" ] || return 1
    # shellcheck disable=SC2046 # the two words become $1 and $2
    set -- $(od -An -tu4 -j $((offset + 8)) -N8 "$1")
    echo "$(($1 >> 16)).$(($1 & 65535)).$(($2 >> 16)).$(($2 & 65535))"
}

# shellcheck disable=SC2086 # the list splits into its architectures
QMV_DIST_DIR="$out" "$root/scripts/install.sh" $archs >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
release="QMVDynRateCtrl-$version"
stage="$work/$release"
symbols="$work/$release-symbols"
mkdir -p "$stage" "$symbols"
first="$out/${archs%% *}"
cp "$first/README.md" "$first/LICENSE" "$first/CHANGELOG.md" "$stage/"
cp -R "$first/examples" "$stage/"
for arch in $archs; do
    found=0
    for dll in "$out/$arch"/bin/*.dll; do
        [ -f "$dll" ] || continue
        found=1
        resource="$(dll_version "$dll")" || die "$dll has no version resource"
        [ "$resource" = "$version" ] ||
            die "$dll has version $resource in its version resource, but QMV_VERSION_TEXT in $version_header is $version: make the QMV_VERSION_* numbers there and the text agree"
    done
    [ "$found" = 1 ] || die "the install put no DLL in $out/$arch/bin"
    mkdir -p "$stage/$arch"
    cp -R "$out/$arch/bin" "$out/$arch/include" "$out/$arch/lib" "$stage/$arch/"
    cp -R "$out/$arch/symbols" "$symbols/$arch"
done

# A relative path with backslashes.
backslashed() {
    # shellcheck disable=SC1003 # a backslash, not an escaped quote
    echo "$1" | tr / '\\'
}

# The installer's lists, from what was staged: files below $INSTDIR (everything but the
# DLLs), their folders deepest first, the DLLs of each architecture and the settings key's
# parents.
list="$work/payload.nsh"
{
    echo '!macro QMV_PAYLOAD_FILES action'
    (cd "$stage" && find . -type f ! -path './*/bin/*' | sed 's|^\./||' | sort) |
        while read -r file; do
            folder="$(dirname "$file")"
            [ "$folder" = . ] && folder=""
            windows_folder="$(backslashed "$folder")"
            echo "    !insertmacro \${action} \"$windows_folder\" \"$folder\" \"$(basename "$file")\""
        done
    echo '!macroend'
    echo '!macro QMV_PAYLOAD_FOLDERS action'
    (cd "$stage" && find . -mindepth 1 -type d ! -name bin | sed 's|^\./||' | sort -r) |
        while read -r folder; do
            echo "    !insertmacro \${action} \"$(backslashed "$folder")\""
        done
    echo '!macroend'
    for arch in $archs; do
        bits=32
        [ "$arch" = x86_64 ] && bits=64
        echo "!macro QMV_MODULES_$bits action"
        for dll in "$stage/$arch"/bin/*.dll; do
            echo "    !insertmacro \${action} \"$(basename "$dll")\""
        done
        echo '!macroend'
    done
    echo '!macro QMV_SETTINGS_PARENTS action'
    key="$settings_parent"
    while [ "${key%\\*}" != "$key" ]; do
        key="${key%\\*}"
        # SOFTWARE itself is not the filters'.
        if [ "${key%\\*}" != "$key" ]; then
            echo "    !insertmacro \${action} \"$key\""
        fi
    done
    echo '!macroend'
} >"$list"

rm -f "$out/$release.zip" "$out/$release-symbols.zip"
(cd "$work" && zip -qr -X "$out/$release.zip" "$release" && zip -qr -X "$out/$release-symbols.zip" "$release-symbols")
makensis -V2 -NOCD "-DQMV_VERSION=$version" "-DQMV_MAKER=$maker" "-DQMV_PRODUCT=$product" \
    "-DQMV_SETTINGS_PARENT=$settings_parent" "-DQMV_PAYLOAD=$stage" "-DQMV_PAYLOAD_LIST=$list" \
    "-DQMV_OUTFILE=$out/$release-setup.exe" "$root/installer/QMVDynRateCtrl.nsi" >&2
echo "$out/$release.zip"
echo "$out/$release-symbols.zip"
echo "$out/$release-setup.exe"
