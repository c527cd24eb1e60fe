#!/usr/bin/env bash
# Builds the Debian package as ./build.sh package does, in a build tree of
# its own (WORK_DIR), and checks the files it holds, who owns them, that its
# programs are stripped and hardened, and what it depends on.
#   tests/package/check_package.sh WORK_DIR
set -euo pipefail
work=$(realpath -m "${1:?usage: check_package.sh WORK_DIR}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -f "$work"/packages/*.deb
BUILD_ROOT=$work "$source_dir/build.sh" package >"$work.log" 2>&1 || { cat "$work.log" >&2; exit 1; }
debs=("$work"/packages/trnetcfg_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package in $work/packages" >&2; exit 1; }
deb=${debs[0]}
echo "package: $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = trnetcfg ] || fail "package name $(field Package)"
[ "$(field Version)" = "$(sed -n 's/^project(trnetcfg VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] ||
    fail "version $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"

# Every file, and nothing but these (directories aside).
expected="./usr/bin/devsim
./usr/bin/fwmake
./usr/bin/trnetcfg
./usr/bin/trnetcfg-cli
./usr/share/applications/trnetcfg.desktop
./usr/share/doc/trnetcfg/changelog.gz
./usr/share/doc/trnetcfg/copyright
./usr/share/icons/hicolor/scalable/apps/trnetcfg.svg
./usr/share/locale/en/LC_MESSAGES/trnetcfg.mo
./usr/share/man/man1/devsim.1.gz
./usr/share/man/man1/fwmake.1.gz
./usr/share/man/man1/trnetcfg-cli.1.gz
./usr/share/man/man1/trnetcfg.1.gz
./usr/share/trnetcfg/demo.json"
contents=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | LC_ALL=C sort)
if [ "$files" != "$expected" ]; then
    fail "files differ from the expected list:"
    diff <(echo "$expected") <(echo "$files") >&2 || true
fi
awk '$2 != "root/root" {bad = 1; print "FAIL: not owned by root: " $6} END {exit bad}' \
    <<<"$contents" >&2 || failures=$((failures + 1))

# The programs: stripped, with full RELRO (bind now), run-time dependencies
# from their shared libraries.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
for program in trnetcfg trnetcfg-cli devsim fwmake; do
    binary=$unpacked/usr/bin/$program
    readelf --section-headers "$binary" | grep -q '\.debug_info' && fail "$program is not stripped"
    readelf --dynamic "$binary" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "$program is not linked with -z now"
    readelf --program-headers "$binary" | grep -q GNU_RELRO || fail "$program has no RELRO"
done
depends=$(field Depends)
echo "depends: $depends"
depended_on=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for library in libc6 libstdc++6 libgcc-s1 libwxgtk3.2-1 libwxbase3.2-1 wx3.2-i18n; do
    grep -Fqx "$library" <<<"$depended_on" || fail "no dependency on $library"
done

[ "$failures" -eq 0 ] || exit 1
echo "package checks passed"
