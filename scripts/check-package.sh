#!/usr/bin/env bash
# Part of check.sh --all: the Debian package, built both ways and checked as a
# Debian maintainer would.
#
# 1. cpack, in build/package, under the distribution's own flags
#    (dpkg-buildflags with hardening=+all, exported as dpkg-buildpackage
#    exports them), twice: the two packages must be the same to the byte.
#    check.sh has built and tested the package under those flags already
#    (its dpkg-buildflags cell) and names that build in
#    AUTORATE_PACKAGE_BUILD: cpack then packs it, and nothing is compiled
#    again for it.
# 2. dpkg-buildpackage -us -uc on a copy of the working tree in a scratch
#    directory (it writes its results beside the tree, and the copy keeps
#    uncommitted work in and build directories out). With
#    AUTORATE_PACKAGE_BUILD its tests, which are that cell's tests under the
#    same flags, are not built or run again (DEB_BUILD_OPTIONS=nocheck).
# 3. Both packages: the same files and the same control fields (apart from
#    what debhelper adds), and lintian with no E: or W: tag, nor a missing
#    hardening feature. lintian's whole output is printed for the log.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# debian/copyright must carry the licence word for word.
diff <(tail -n +5 LICENSE) \
  <(awk '/^License: Expat$/ { n++ } n == 2 && body { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }
         n == 2 { body = 1 }' debian/copyright) >/dev/null ||
  fail "the licence in debian/copyright is not the one in LICENSE"

echo "== package (cpack, twice)"
dir=${AUTORATE_PACKAGE_BUILD:-build/package}
if [ -z "${AUTORATE_PACKAGE_BUILD:-}" ]; then
  (
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    eval "$(dpkg-buildflags --export=sh)"
    # The flags are taken at the first configure; a new cache takes today's.
    rm -f "$dir/CMakeCache.txt"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DAUTORATE_TESTS=OFF -DAUTORATE_BENCH=OFF -DAUTORATE_WERROR=OFF >/dev/null
    cmake --build "$dir" -j "$jobs" >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
  )
fi
for run in 1 2; do
  (cd "$dir" && cpack -G DEB -B "$scratch/cpack$run") >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
  # Time stamps come from SOURCE_DATE_EPOCH, not the clock: a second apart
  # shows that.
  [ $run -eq 1 ] && sleep 1
done
cpack_deb=$(echo "$scratch"/cpack1/autorate_*.deb)
[ -f "$cpack_deb" ] || fail "cpack made no package"
cmp "$cpack_deb" "$scratch"/cpack2/autorate_*.deb || fail "two cpack runs gave different packages"
echo "reproducible: two cpack runs gave the same $(stat -c %s "$cpack_deb") bytes ($(sha256sum <"$cpack_deb" | cut -c1-16))"
cp "$cpack_deb" "$dir/"
version=$(dpkg-deb --field "$cpack_deb" Version)
changelog_version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
[ "$version" = "$changelog_version" ] ||
  fail "the project's version $version is not the changelog's $changelog_version"

echo "== package (dpkg-buildpackage)"
src=$scratch/autorate-$version
mkdir "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar -cf - --null -T - | tar -xf - -C "$src"
else
  tar -cf - --exclude=./build --exclude=./debian/build . | tar -xf - -C "$src"
fi
nocheck=()
[ -n "${AUTORATE_PACKAGE_BUILD:-}" ] && nocheck=(env "DEB_BUILD_OPTIONS=nocheck ${DEB_BUILD_OPTIONS:-}")
(cd "$src" && "${nocheck[@]}" dpkg-buildpackage -us -uc -j"$jobs") >"$scratch/dpkg-buildpackage.log" 2>&1 ||
  { cat "$scratch/dpkg-buildpackage.log"; fail "dpkg-buildpackage failed"; }
dh_deb=$scratch/autorate_${version}_$(dpkg --print-architecture).deb
[ -f "$dh_deb" ] || { ls "$scratch"; fail "dpkg-buildpackage made no $(basename "$dh_deb")"; }
cp "$dh_deb" "$dir/debian-$(basename "$dh_deb")"

# The same package: the same files and the same fields, but Installed-Size
# (the two strip the programs each its own way) and whatever debhelper
# adds of its own.
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | sed 's|/$||' | grep -vx '\.' | sort; }
diff <(files "$cpack_deb") <(files "$dh_deb") || fail "the two packages hold different files"
for field in Package Version Architecture Maintainer Section Priority Depends Suggests Description; do
  [ "$(dpkg-deb --field "$cpack_deb" "$field")" = "$(dpkg-deb --field "$dh_deb" "$field")" ] ||
    fail "$field differs: cpack: $(dpkg-deb --field "$cpack_deb" "$field"); dpkg-buildpackage: $(dpkg-deb --field "$dh_deb" "$field")"
done
[ "$(dpkg-deb --ctrl-tarfile "$dh_deb" | tar -xO ./conffiles)" = "/etc/autorate/autorate.ini" ] ||
  fail "the settings file is no conffile in the package of dpkg-buildpackage"
echo "the two packages hold the same $(files "$cpack_deb" | wc -l) files and control fields"

# The second: the .changes, that is the source package, the binary packages
# (with the one of the debugging symbols) and the build's record.
status=0
for deb in "$cpack_deb" "$scratch"/autorate_*.changes; do
  [ "$deb" = "$cpack_deb" ] && how=cpack || how=dpkg-buildpackage
  echo "== lintian --pedantic ($how: $(basename "$deb"))"
  # Every tag is shown (-I: info, --pedantic: P:); only E: and W: fail,
  # and a hardening feature missing, which lintian tells as info.
  rc=0
  lintian --pedantic --display-info --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || rc=$?
  grep -v '^running with root privileges is not recommended!$' "$scratch/lintian.log" || echo "(no tags)"
  if [ $rc -ne 0 ] || grep -E '^[EW]: |hardening-no-' "$scratch/lintian.log" >/dev/null; then
    echo "FAIL: lintian found errors, warnings or a missing hardening feature in $(basename "$deb")" >&2
    status=1
  fi
done
exit $status
