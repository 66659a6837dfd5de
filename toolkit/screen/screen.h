// Screen primitives, key reading and the date: the routines every screen of
// both menu programs is built from.
//
// Positions are absolute (column, row), 1-based, on the 80x25 screen. The
// routines leave the window as the whole screen; callers rely on that.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// A set of the 256 byte codes.
struct KeySet {
    std::bitset<256> bits;
    bool Has(uint8_t code) const { return bits.test(code); }
    void Clear() { bits.reset(); }
    void Add(uint8_t code) { bits.set(code); }
    void AddRange(uint8_t from, uint8_t to) {
        for (int c = from; c <= to; ++c) bits.set(size_t(c));
    }
    void Set(std::initializer_list<uint8_t> codes) {
        bits.reset();
        for (uint8_t c : codes) bits.set(c);
    }
};

extern KeySet AllowedChars;               // characters ReadAllowedKey accepts
extern KeySet CommandKeys;                // extended keys it accepts; the field's ending keys
extern uint8_t LastKey;                   // scan code or ending code of the last read
extern std::string CurrentDate;           // ShortString 8, such as 3/5/92

void ClearRows(int top, int bottom);
void ClearArea(int x1, int y1, int x2, int y2);
void WriteAt(int col, int row, uint8_t attr, std::string_view text);
void SetCursorShape(uint8_t startLine, uint8_t endLine);
void ShowCursor();
void HideCursor();
void DrawBox(int x1, int y1, int x2, int y2);
uint8_t ReadAllowedKey();
uint8_t ReadYesNoKey(int col, int row);
void PleaseWait();
void EnterDate();
void ShowDate(int col, int row);

// Whole-number conversion of a typed text: leading blanks, an optional sign,
// decimal digits or "$" and hexadecimal digits; false on anything else, on an
// empty text and on a value outside 32 bits.
bool ParseWholeNumber(std::string_view text, int32_t& value);
// Decimal, no leading zeros, right-aligned in width when given.
std::string NumberText(long value, int width = 0);
