// The key decoder: the bytes a terminal sends when keys are pressed, turned
// into the PC's keys.
//
// A key is an int as a console backend delivers it (console.h): 0-255 an
// ordinary character in code page 437, kExtendedKey + scan code an extended
// key. The decoder is pure: it is fed bytes one at a time and told when the
// Esc wait ran out with nothing more; it never reads a clock or a device.
//
// What the terminal sends and what comes out:
//   ESC [ A / ESC O A and the rest of the cursor keys, with or without
//   modifiers (ESC [ 1;5A is Up)   -> the cursor key's scan code
//   ESC [ n ~ (VT220, rxvt)         -> Home Ins Del End PgUp PgDn, F1-F12
//   ESC O P-S, ESC [ [ A-E (Linux)  -> F1-F4, F1-F5
//   any other sequence               -> consumed whole, kRefusedKey
//   DEL or BS -> 8, CR -> 13, LF -> 13 (not after a CR), NUL -> kRefusedKey
//   UTF-8 -> its code page 437 byte; characters without one are dropped
//   or, where the terminal sends a single-byte set (a locale that is not
//   UTF-8: ISO-8859-1, KOI8-R, ASCII...), a byte above 127 -> the code page
//   437 byte of its character in that set, dropped when there is none
//   ESC, then the wait runs out -> 27; ESC then a key that starts no
//   sequence -> 27 and that key (never an Alt combination)
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "toolkit/screen/console.h"
#include "toolkit/text/text.h"

constexpr int kScanF1 = 59;  // F1-F10 are 59-68
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPgUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPgDn = 81;
constexpr int kScanIns = 82;
constexpr int kScanDel = 83;
constexpr int kScanF11 = 133;
constexpr int kScanF12 = 134;
// A key the terminal sent that the PC keyboard has no match for. No screen
// lists this scan code among its command keys, so every screen refuses it.
constexpr int kRefusedScan = 254;
constexpr int kRefusedKey = kExtendedKey + kRefusedScan;

enum class KeyState : uint8_t {
    Ground,         // between keys
    Escape,         // ESC seen
    Csi,            // ESC [ and its parameters so far
    Ss3,            // ESC O and its parameters so far
    LinuxFunction,  // ESC [ [
    Utf8,           // inside a multi-byte character
};

struct KeyDecoder {
    KeyState state = KeyState::Ground;
    char params[16]{};  // parameter and intermediate bytes of a sequence
    uint8_t paramLength = 0;
    bool paramOverflow = false;  // more than fit: the sequence is refused
    Utf8Reader character;        // the UTF-8 character so far
    bool afterCr = false;  // the last byte was CR: an LF now is part of it
    bool utf8 = true;      // false: bytes above 127 are characters of the set below
    char32_t high[128]{};  // the character of each byte 128-255 in that set; 0 for none
};

// The characters of bytes 128-255 in the single-byte set a locale's codeset
// names (as nl_langinfo gives it: "ISO-8859-1", "ANSI_X3.4-1968", "KOI8-R"),
// 0 where the set has none. A set not known here has none above 127, as
// ASCII; false then.
bool SingleByteSet(std::string_view codeset, char32_t high[128]);
// From now on the decoder takes bytes above 127 as characters of that set.
void UseSingleByteSet(KeyDecoder& decoder, const char32_t high[128]);

// Feed one byte; the keys it completes are appended to keys.
void FeedKeyByte(KeyDecoder& decoder, uint8_t byte, std::vector<int>& keys);

// The Esc wait ran out with no byte: what is pending is taken as typed.
void EndKeyWait(KeyDecoder& decoder, std::vector<int>& keys);

// A sequence or character is incomplete: wait at most the Esc wait for more.
bool KeyWaitPending(const KeyDecoder& decoder);
