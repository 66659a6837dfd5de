#!/usr/bin/env bash
# The real vehcodes from a shell, no terminal: the demo's symbol file checked
# sound, exported to CSV, imported into an empty directory (byte for byte
# the same file and index back), and a damaged copy repaired.
set -u
build=$(cd "${1:?build directory}" && pwd)
fail() { echo "FAIL: $*"; exit 1; }
vehcodes=$build/bin/vehcodes
makedemo=$build/demo/makedemo
[ -x "$vehcodes" ] || fail "no $vehcodes"
[ -x "$makedemo" ] || fail "no $makedemo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/demo" "$work/empty" "$work/damaged"
"$makedemo" "$work/demo" >/dev/null || fail "makedemo"

out=$("$vehcodes" -C "$work/demo" --check) || fail "the demo file is not sound: $out"
cd "$work"
"$vehcodes" -C demo --export list.csv || fail "export exited with $?"
head -1 list.csv | grep -q $'^manufacturer,model,1975,.*,1994\r$' || fail "export header row"
"$vehcodes" -C empty --import list.csv >/dev/null || fail "import exited with $?"
cmp -s demo/SYMBOLS.AUT empty/SYMBOLS.AUT || fail "import of the export is not the same SYMBOLS.AUT"
cmp -s demo/SYMBOLS.KWX empty/SYMBOLS.KWX || fail "import of the export is not the same SYMBOLS.KWX"

# Damaged: the demo's file with its first manufacturer's group moved to the
# end (groups out of order) and three stray bytes.
size=$(stat -c %s demo/SYMBOLS.AUT)
first=$("$vehcodes" -C demo --export | awk -F, 'NR == 2 { m = $1 } NR > 1 && $1 == m { n++ } END { print n }')
head -c $(( (first + 1) * 47 )) demo/SYMBOLS.AUT > head.bin
tail -c $(( size - (first + 1) * 47 )) demo/SYMBOLS.AUT > damaged/SYMBOLS.AUT
cat head.bin >> damaged/SYMBOLS.AUT
printf 'xyz' >> damaged/SYMBOLS.AUT
"$vehcodes" -C damaged --check >/dev/null
[ $? -eq 1 ] || fail "check of a damaged file did not exit 1"
"$vehcodes" -C damaged --repair >/dev/null || fail "repair exited with $?"
cmp -s demo/SYMBOLS.AUT damaged/SYMBOLS.AUT || fail "the repaired file is not the demo's"
[ "$(cat damaged/SYMBOLS.BAD)" = xyz ] || fail "SYMBOLS.BAD does not hold the stray bytes"
"$vehcodes" -C damaged --check >/dev/null || fail "the repaired file does not pass the check"
echo "PASS"
