// Code page 437: the PC's character set, byte to Unicode glyph and back.
//
// Every byte has a glyph, the control range included (1 is a smiling face,
// 127 a house), because the video buffer shows bytes, it does not obey
// them. Byte 0 shows as a blank, as on the PC. The terminal backend sends
// the glyphs as UTF-8, or where the locale is not UTF-8 in the narrow forms
// below; the key decoder maps typed characters back.
#pragma once

#include <cstdint>
#include <string_view>

// The glyph of a byte (0 for byte 0, which shows as a blank).
char32_t Cp437ToUnicode(uint8_t ch);

// The byte whose glyph is the code point, or -1 when code page 437 has none.
// A few look-alikes that keyboards produce are accepted too (Greek beta for
// the sharp s, Greek mu for the micro sign, the ohm sign for omega).
int UnicodeToCp437(char32_t cp);

// The UTF-8 bytes of a byte's glyph, ready to send (a space for byte 0).
std::string_view Cp437Utf8(uint8_t ch);

// A byte's look on a terminal without UTF-8: the character of the DEC
// special graphics set that draws it (0 when that set has none; double
// lines become single ones) and the nearest ASCII character, which serves
// where there is no line-drawing set either. The entry of the one table,
// which lasts as long as the program: a character of it may be sent as it
// stands.
struct NarrowGlyph {
    char graphic;
    char ascii;
};
const NarrowGlyph& Cp437Narrow(uint8_t ch);
