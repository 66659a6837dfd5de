#!/usr/bin/env bash
# The screens in a UTF-8 locale and in the C locale, in a real terminal:
# the same screens cell for cell, the boxes drawn with lines in both (the
# terminal's line-drawing set where the locale has no UTF-8), every other
# character plain ASCII there; and AUTORATE_CHARSET forcing either look.
set -u
source "$(dirname "$0")/lib.sh" "$1"

# shown: the screen as UTF-8 text, the line-drawing set's characters (SO to
# SI in tmux's capture) turned into the lines they draw, attributes dropped.
shown() {
  tmux capture-pane -t "$session" -p -e | perl -CS -pe '
    s/\e\[[0-9;]*m//g;
    my %dec = (j=>"\x{2518}", k=>"\x{2510}", l=>"\x{250C}", m=>"\x{2514}", n=>"\x{253C}", q=>"\x{2500}",
               t=>"\x{251C}", u=>"\x{2524}", v=>"\x{2534}", w=>"\x{252C}", x=>"\x{2502}", a=>"\x{2592}");
    s/\x0E([^\x0F]*)\x0F?/join "", map { $dec{$_} \/\/ $_ } split \/\/, $1/ge;'
}

# compare UTF8-SCREEN NARROW-SCREEN WHAT: cell for cell, ASCII alike, a
# line for a line, and the narrow screen's other characters ASCII.
compare() {
  perl -CSA -e '
    my ($wide, $narrow, $what) = @ARGV;
    my @w = split /\n/, $wide, -1; my @n = split /\n/, $narrow, -1;
    my $bad = 0;
    for my $r (0 .. 24) {
      my @a = split //, sprintf("%-80s", $w[$r] // ""); my @b = split //, sprintf("%-80s", $n[$r] // "");
      for my $c (0 .. 79) {
        my ($x, $y) = ($a[$c], $b[$c]);
        my $ok = ord($x) < 128 ? $x eq $y
               : $x =~ /[\x{2500}-\x{257F}]/ ? $y =~ /[\x{2500}-\x{257F}]/
               : ord($y) >= 32 && ord($y) < 127;
        if (!$ok && $bad++ < 5) { printf "%s: row %d col %d shows \"%s\" for \"%s\"\n", $what, $r + 1, $c + 1, $y, $x }
      }
    }
    my $boxes = () = $narrow =~ /[\x{2500}-\x{257F}]/g;
    if ($boxes < 40) { print "$what: only $boxes line characters\n"; $bad++ }
    exit($bad ? 1 : 0);' "$1" "$2" "$3"
}


# capture LOCALE-SETTINGS PROGRAM TEXT [KEYS...]: the screen that shows TEXT.
capture() {
  local env=$1 program=$2 text=$3
  shift 3
  start "$env $build/bin/$program"
  for key in "$@"; do
    wait_for "${key%%=*}"
    keys "${key#*=}"
  done
  wait_for "$text"  # on the last row: the frame above it has come
  shown
  restart
}

{ printf '\004FORD'; head -c 42 /dev/zero
  printf '\006ESCORT'; head -c 19 /dev/zero; printf '\024--------------------'; } > "$work/SYMBOLS.AUT"

check_screen() {
  local what=$1 program=$2 text=$3
  shift 3
  local wide narrow forced ascii
  wide=$(capture "LC_ALL=C.UTF-8" "$program" "$text" "$@")
  narrow=$(capture "LC_ALL=C" "$program" "$text" "$@")
  compare "$wide" "$narrow" "$what in the C locale" || fail "$what in the C locale"
  grep -q "═" <<<"$wide" || fail "$what: no double lines in UTF-8"
  # The line-drawing set has single lines only: a double one came as UTF-8,
  # which a terminal that is not UTF-8 shows as garbage.
  grep -q "═" <<<"$narrow" && fail "$what: UTF-8 sent in the C locale"
  forced=$(capture "LC_ALL=C.UTF-8 AUTORATE_CHARSET=line-drawing" "$program" "$text" "$@")
  [ "$forced" = "$narrow" ] || fail "$what: AUTORATE_CHARSET=line-drawing is not the C locale's look"
  forced=$(capture "LC_ALL=C AUTORATE_CHARSET=utf-8" "$program" "$text" "$@")
  [ "$forced" = "$wide" ] || fail "$what: AUTORATE_CHARSET=utf-8 is not the UTF-8 look"
  ascii=$(capture "LC_ALL=C.UTF-8 AUTORATE_CHARSET=ascii" "$program" "$text" "$@")
  LC_ALL=C.UTF-8 grep -qP '[^\x00-\x7F]' <<<"$ascii" && fail "$what: AUTORATE_CHARSET=ascii sent more than ASCII"
  grep -qF "+---" <<<"$ascii" || grep -qF "+===" <<<"$ascii" || fail "$what: no ASCII box in AUTORATE_CHARSET=ascii"
}

check_screen "the menu" ratemenu "ENTER ONE OF THE SELECTIONS LISTED ABOVE"
check_screen "the symbol program" vehcodes "ENTER ONE OF THE SELECTIONS LISTED ABOVE"
echo "PASS"
