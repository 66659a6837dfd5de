#!/usr/bin/env bash
# The real programs in a real terminal: from ratemenu, selection 4 starts
# vehcodes, found beside ratemenu; there the agent adds a manufacturer (A) and one model with
# symbols of several kinds (B), ends both programs, and SYMBOLS.AUT and
# SYMBOLS.KWX hold exactly the expected bytes.
set -u
source "$(dirname "$0")/lib.sh" "$1"

[ -x "$build/bin/vehcodes" ] || fail "no vehcodes in $build/bin"
[ -x "$build/bin/ratemenu" ] || fail "no ratemenu in $build/bin"

# One 47-byte record: name (ShortString 25), then symbols (ShortString 20),
# given as a printf format of 20 bytes, or nothing for a header record.
record() {
  local name=$1 symbols=${2:-}
  printf "\\$(printf %03o ${#name})%s" "$name"
  head -c $((25 - ${#name})) /dev/zero
  if [ -z "$symbols" ]; then
    head -c 21 /dev/zero
  else
    printf '\024'
    printf -- "$symbols"
  fi
}

# One 28-byte index record: name (ShortString 25), model count (16 bits).
index() {
  local name=$1 count=$2
  printf "\\$(printf %03o ${#name})%s" "$name"
  head -c $((25 - ${#name})) /dev/zero
  printf "\\$(printf %03o "$count")\\000"
}

none=--------------------
{
  record FORD
  record ESCORT "$none"
  record TAURUS "$none"
  record OPEL
  record ASTRA "123456789-F\\001\\002\\003\\004\\005\\006\\007\\010\\011"
} > "$work/SYMBOLS.AUT"
mkdir -p "$work/config"

start "XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config $build/bin/ratemenu"
wait_for "PERSONAL LINES AUTO INSURANCE RATING"
keys 4
wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM"

# A: one manufacturer, typed in lower case.
keys a
wait_for "MANUFACTURER TO ADD:"
wait_for "MAKES IN LIST: 2"
keys k i a Enter
wait_for "MAKES IN LIST: 3"
screen | grep -qF " 2 KIA" || fail "KIA not second in the list"
keys Enter
wait_gone "MANUFACTURER TO ADD:"
wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM"

# B: KIA is number 2; one model with a one-character symbol, a two-digit
# high-performance one, no symbol, a letter with the mark, 9B and 24.
keys b
wait_for "ENTER NUMBER OF MANUFACTURER"
keys 2 Enter
wait_for "MANUFACTURER: KIA"
wait_for "ENTER THE MODEL DESCRIPTION UP TO 25 CHARACTERS LONG."
keys s p o r t a g e Enter
wait_for "MODEL: SPORTAGE"
wait_for "↓ TO END SYMBOL EDITING, ↑ TO RE-ENTER MODEL NAME,"
wait_for " 75  76  77  78  79  80"
keys 3 Enter 1 2 '*' - f '*' 9 b Enter 2 4 Enter
wait_for " 3  12*  -   F* 9B  24   -   -  "
keys Down
wait_for "MODEL: _________________________"
keys Enter
wait_gone "MANUFACTURER: KIA"
wait_for "CAR SYMBOL MAINTENANCE UTILITY PROGRAM"

# Z ends vehcodes; ratemenu draws its menu again and ends on Z.
keys z
wait_for "PERSONAL LINES AUTO INSURANCE RATING"
keys z
wait_for "EXIT=0"

expected_data=$(mktemp -p "$work")
expected_index=$(mktemp -p "$work")
{
  record FORD
  record ESCORT "$none"
  record TAURUS "$none"
  record KIA
  record SPORTAGE '3\201-\305;\016--------------'
  record OPEL
  record ASTRA "123456789-F\\001\\002\\003\\004\\005\\006\\007\\010\\011"
} > "$expected_data"
{
  index FORD 2
  index KIA 1
  index OPEL 1
} > "$expected_index"
cmp "$work/SYMBOLS.AUT" "$expected_data" || fail "SYMBOLS.AUT: $(od -An -c "$work/SYMBOLS.AUT" | head -40)"
cmp "$work/SYMBOLS.KWX" "$expected_index" || fail "SYMBOLS.KWX: $(od -An -c "$work/SYMBOLS.KWX")"
echo "PASS"
