#!/usr/bin/env bash
# Typed characters in a locale that is not UTF-8, in a real terminal: each
# byte is a character of the locale's own set (é in ISO-8859-1 is code page
# 437's 130), never the start of a UTF-8 character; in ASCII (the C locale)
# no byte above 127 is a key; AUTORATE_CHARSET=utf-8 makes it UTF-8 again.
set -u
source "$(dirname "$0")/lib.sh" "$1"

finish() {
  keys q
  wait_for "EXIT=0"
  restart
  key_count=0
}

# A Latin-1 locale, named as a terminal set up for it names it (installed
# or not).
start "LC_ALL=de_DE.ISO-8859-1 $build/tests/keyecho"
wait_for "READY"
expect_key "130" hexkeys e9                 # é
expect_key "129" hexkeys fc                 # ü
expect_key "225" hexkeys df                 # ß
expect_key "65" hexkeys c3 a9 41            # Ã and © have no glyph: dropped, A follows
expect_key "0 72" keys Up
expect_key "27" keys Escape
finish

for locale in C POSIX; do
  start "LC_ALL=$locale $build/tests/keyecho"
  wait_for "READY"
  expect_key "66" hexkeys e9 c3 a9 42       # nothing above 127, B follows
  expect_key "13" keys Enter
  finish
done

start "LC_ALL=C AUTORATE_CHARSET=utf-8 $build/tests/keyecho"
wait_for "READY"
expect_key "130" hexkeys c3 a9
finish

# A UTF-8 locale as before.
start "LC_ALL=C.UTF-8 $build/tests/keyecho"
wait_for "READY"
expect_key "130" hexkeys c3 a9
expect_key "67" hexkeys e9 43               # a broken UTF-8 character is dropped, C follows
finish
echo "PASS"
