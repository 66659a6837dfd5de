#!/usr/bin/env bash
# The Debian package: built with cpack from the build directory ($1),
# unpacked into a scratch root, its programs answering --version and --help,
# its manual pages, the settings example as a conffile under /etc, the
# copyright file and the changelog, and the library dependencies computed.
# Skipped (77) without dpkg-deb, except where the run says every test must
# run (AUTORATE_REQUIRE_TOOLS, set by CI).
set -u
build=${1:?build directory}
need_tool() {
  command -v "$1" >/dev/null && return 0
  echo "$1 not installed${2:+ ($2)}"
  [ -n "${AUTORATE_REQUIRE_TOOLS:-}" ] && exit 1
  exit 77
}
need_tool dpkg-deb
need_tool cpack
need_tool dpkg-shlibdeps "package dpkg-dev"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || fail "no package version in $build/CPackConfig.cmake"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}

# The control data.
dpkg-deb --field "$deb" Package | grep -qx autorate || fail "package name"
dpkg-deb --field "$deb" Version | grep -qx "$version" || fail "package version"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
grep -q 'libc6 (>=' <<<"$depends" || fail "libc6 not among the computed dependencies"
grep -q 'libstdc++6' <<<"$depends" || fail "libstdc++6 not among the computed dependencies"
dpkg-deb --control "$deb" "$scratch/control"
[ "$(cat "$scratch/control/conffiles")" = "/etc/autorate/autorate.ini" ] || fail "conffiles: $(cat "$scratch/control/conffiles")"

# The files, unpacked as dpkg would place them.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/ratemenu usr/bin/vehcodes usr/bin/quotecnv; do
  [ -x "$root/$f" ] || fail "$f missing or not executable"
done
for f in man1/ratemenu.1 man1/vehcodes.1 man1/quotecnv.1 man5/autorate.ini.5; do
  page=$(ls "$root/usr/share/man/$f" "$root/usr/share/man/$f.gz" 2>/dev/null | head -1)
  [ -n "$page" ] || fail "manual page $f missing"
  zcat -f "$page" | grep -q "^\.TH .*autorate $version" || fail "manual page $f has no version header"
  zcat -f "$page" | grep -q "^\.SH COPYRIGHT" || fail "manual page $f has no COPYRIGHT section"
done
# The copyright file in the machine-readable format, with the licence; the
# changelog compressed without a time stamp, its newest entry this version.
doc=$root/usr/share/doc/autorate
[ "$(head -1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright file missing or not machine-readable"
grep -q "^License: Expat$" "$doc/copyright" || fail "copyright file names no licence"
[ "$(zcat "$doc/changelog.gz" | head -1 | cut -d' ' -f1-2)" = "autorate ($version)" ] ||
  fail "changelog.gz does not begin with version $version"
[ "$(od -An -tx1 -j4 -N4 "$doc/changelog.gz" | tr -d ' ')" = 00000000 ] || fail "changelog.gz has a time stamp"
cmp -s "$root/etc/autorate/autorate.ini" "$(dirname "$0")/../../docs/autorate.ini" ||
  fail "/etc/autorate/autorate.ini is not the example settings file"
if find "$root" -path '*/usr/local*' | grep -q .; then fail "files under /usr/local"; fi

# Linked hardened, with relocations read-only and resolved at start.
if command -v readelf >/dev/null; then
  for p in ratemenu vehcodes quotecnv; do
    readelf -lW "$root/usr/bin/$p" | grep -q GNU_RELRO || fail "$p is linked without relro"
    readelf -dW "$root/usr/bin/$p" | grep -q 'BIND_NOW' || fail "$p is linked without bindnow"
  done
fi

# The programs, as installed.
for p in ratemenu vehcodes quotecnv; do
  out=$("$root/usr/bin/$p" --version) || fail "$p --version exited with $?"
  [ "$(head -1 <<<"$out")" = "$p (autorate) $version" ] || fail "$p --version said: $out"
  grep -q "^License MIT" <<<"$out" || fail "$p --version names no licence: $out"
  help=$("$root/usr/bin/$p" --help) || fail "$p --help exited with $?"
  grep -q "^Usage: $p" <<<"$help" || fail "$p --help has no usage line: $help"
  "$root/usr/bin/$p" --bogus >/dev/null 2>"$scratch/err"
  rc=$?
  [ $rc -ne 0 ] || fail "$p accepted an unknown option"
  grep -q -- "--help" "$scratch/err" || fail "$p did not point to --help: $(cat "$scratch/err")"
done
echo "PASS"
