// The keys a screen reads: the characters and the extended keys it allows
// at the moment, set by the screen before each read, and the last one read.
// Anything else is answered with the bell.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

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

// A key of AllowedChars (letters in upper case) or of CommandKeys (then 0,
// with LastKey its scan code).
uint8_t ReadAllowedKey();
// Enter, Esc, N or Y, with the cursor shown at (col, row).
uint8_t ReadYesNoKey(int col, int row);
