#!/bin/sh
# The installer under Wine, in a fresh prefix of the test's own: a silent install lists the
# filter with the mapper at merit 0x200000 for 32-bit and 64-bit processes and lets scripts
# of both bitnesses create it by ProgID; the system's list of installed programs has it; a
# silent uninstall leaves the registry and the files as they were before, but for the saved
# settings, which go too when asked with /REMOVESETTINGS.
# Usage: InstallerTest.sh (the builds are build-i686 and build-x86_64 of the source tree).
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
wineserver=/usr/lib/wine/wineserver
trap '"$wineserver" -k >/dev/null 2>&1; rm -rf "$work"' EXIT
failures=0
out="$work/out"

fail() {
    echo "FAILED: $*" >&2
    [ -s "$out" ] && sed 's/^/    /' "$out" >&2
    failures=$((failures + 1))
}

# The Windows path of a Unix path, through Wine's drive Z:.
windows_path() {
    # shellcheck disable=SC1003 # a backslash, not an escaped quote
    echo "Z:$1" | tr / '\\'
}

# win PROGRAM ARGS...: runs a Windows program (a Unix path); leaves its exit code in $code
# and its output in $out.
win() {
    code=0
    "$root/scripts/wine-run.sh" "$@" >"$out" 2>&1 || code=$?
}

# The uninstaller runs on from a copy of itself: waits for every process of the prefix.
uninstall() {
    win "$uninstall_command" /S "$@"
    [ "$code" = 0 ] || fail "silent uninstall $*: exit code $code"
    "$wineserver" -w
}

# run_example CODE: the example script the release ships, from the 32-bit and the 64-bit
# script host; CODE is the exit code it must end with (10: cannot create the filter).
run_example() {
    example="$(windows_path "$work/dist/i686/examples/DynRateCtrl.vbs")"
    for host in "$system32/cscript.exe" "$system64/cscript.exe"; do
        win "$host" //nologo "$example"
        [ "$code" = "$1" ] || fail "$host DynRateCtrl.vbs: exit code $code, not $1"
        [ "$1" != 0 ] || grep -q '^Rate=2.5' "$out" || fail "$host DynRateCtrl.vbs: no Rate=2.5"
    done
}

drive="$WINEPREFIX/drive_c"
system64="$drive/windows/system32"
system32="$drive/windows/syswow64"
settings='HKEY_CURRENT_USER\Software\QORL Technologies, Inc.\DShow\Filters\DynRateCtrl'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QMVDynRateCtrl'

# snapshot NAME: the registry as one record a line, key and value side by side, and the
# files of drive C: outside the temporary folders. The machine's software keys hold both
# views' classes and the installed programs; its hardware and driver keys are the
# platform's, rewritten as it starts.
# A second argument "user" takes the user's keys only.
snapshot() {
    roots='HKEY_LOCAL_MACHINE\Software HKEY_CURRENT_USER'
    [ "${2:-}" = user ] && roots=HKEY_CURRENT_USER
    for root_key in $roots; do
        win "$drive/windows/regedit.exe" /E "$(windows_path "$work/$1.reg")" "$root_key"
        [ "$code" = 0 ] || fail "regedit could not export $root_key"
        iconv -f UTF-16 -t UTF-8 "$work/$1.reg" | tr -d '\r' | awk '
            /^\[/ { key = $0; print key; next }
            key == "" { next }
            /\\$/ { line = line substr($0, 1, length($0) - 1); next }
            NF { print key " " line $0; line = "" }'
    done | sort >"$work/$1.registry"
    (cd "$drive" && find . -path '*/Temp' -prune -o -path './windows/temp' -prune -o -print) |
        sort >"$work/$1.files"
}

# changes_from BEFORE AFTER: the records one snapshot has and the other not.
changes_from() {
    comm -3 "$work/$1.registry" "$work/$2.registry"
    comm -3 "$work/$1.files" "$work/$2.files"
}

# offered_at BITS: what the mapper offers the filter for video at 0x200000 and above, asked
# from a process of that bitness.
offered_at() {
    arch=i686
    [ "$1" = 64 ] && arch=x86_64
    win "$root/build-$arch/tests/release/FilterOffers.exe"
    [ "$code" = 0 ] || fail "FilterOffers ($1-bit) exit code $code"
    tr -d '\r' <"$out" | tr '\n' ' '
}

# The system's uninstall command, as the installed programs' list gives it.
uninstaller() {
    win "$system32/reg.exe" query "$uninstall_key" /v QuietUninstallString
    command="$(tr -d '\r' <"$out" | sed -n 's/.*QuietUninstallString *REG_SZ *"\(.*\)" \/S$/\1/p')"
    win "$system64/winepath.exe" -u "$command"
    tr -d '\r' <"$out"
}

install() {
    win "$setup" /S
    [ "$code" = 0 ] || fail "silent install: exit code $code"
}

echo "packaging..."
if ! "$root/scripts/package.sh" "$work/dist" >"$out" 2>&1; then
    fail "scripts/package.sh"
    exit 1
fi
setup="$(ls "$work"/dist/QMVDynRateCtrl-*-setup.exe)"
# Not there before the install. Asked before the snapshot, too, because the platform keeps
# what its enumerators found and the script hosts register their own type library.
for bits in 32 64; do
    offers="$(offered_at $bits)"
    [ "$offers" = "at 0x200000: 0 at 0x200001: 0 " ] ||
        fail "before the install, a $bits-bit process: the mapper offers \"$offers\""
done
run_example 10
snapshot before

install
for dll in "$system32/QMVDynRateCtrl.dll" "$system64/QMVDynRateCtrl.dll"; do
    [ -f "$dll" ] || fail "the install put no $dll"
done
for bits in 32 64; do
    offers="$(offered_at $bits)"
    [ "$offers" = "at 0x200000: 1 at 0x200001: 0 " ] ||
        fail "a $bits-bit process: the mapper offers \"$offers\", not the filter at 0x200000 once"
done
win "$system32/reg.exe" query "$uninstall_key"
grep -q 'DisplayName *REG_SZ *QORL Video Dynamic Rate Control Filter' "$out" ||
    fail "no DisplayName among the installed programs"
grep -q 'DisplayVersion *REG_SZ *[0-9.]*' "$out" || fail "no DisplayVersion among the installed programs"

# The shipped example creates the filter by ProgID, from both script hosts.
uninstall_command="$(uninstaller)"
[ -f "$(dirname "$uninstall_command")/examples/DynRateCtrl.vbs" ] ||
    fail "the install put no examples/DynRateCtrl.vbs beside the uninstaller"
run_example 0

# The user's settings, saved by a filter that a script created.
cat >"$work/save.vbs" <<'END'
Option Explicit
Dim rateFilter
Set rateFilter = CreateObject("QMVDynRateCtrl.DynRateCtrl.1")
rateFilter.Rate = 0.5
rateFilter.CommitSettings
END
save_settings() {
    win "$system32/cscript.exe" //nologo "$(windows_path "$work/save.vbs")"
    [ "$code" = 0 ] || fail "saving settings from a script: exit code $code"
}
save_settings

uninstall
snapshot after
changes_from before after >"$work/changes"
# Records of the settings key and of the keys above it.
not_settings() {
    awk -v settings="$settings" '{
        key = substr($0, index($0, "[") + 1); key = substr(key, 1, index(key, "]") - 1)
        if (key == settings || index(settings, key "\\") == 1 && key ~ /\\Software\\./) next
        print }' "$1"
}
if not_settings "$work/changes" | grep -q .; then
    fail "the uninstall left more than the settings key: $(not_settings "$work/changes" | head -n 20)"
fi
grep -q -F "[$settings] \"Rate\"=\"0.5\"" "$work/changes" || fail "the uninstall lost the saved settings"
for bits in 32 64; do
    offers="$(offered_at $bits)"
    [ "$offers" = "at 0x200000: 0 at 0x200001: 0 " ] ||
        fail "after the uninstall, a $bits-bit process: the mapper offers \"$offers\""
done

# Asked, the uninstaller removes the settings too: nothing at all is left. The machine's
# keys are those of the uninstall above.
install
save_settings
uninstall /REMOVESETTINGS
grep '^\[HKEY_CURRENT_USER' "$work/before.registry" >"$work/before-user.registry"
cp "$work/before.files" "$work/before-user.files"
snapshot removed user
changes_from before-user removed >"$work/changes"
if grep -q . "$work/changes"; then
    fail "the uninstall with /REMOVESETTINGS left: $(head -n 20 "$work/changes")"
fi

[ "$failures" = 0 ] || exit 1
echo "installer: all passed"
