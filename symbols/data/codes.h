// The symbol codes of a model record as text, the way the screens show them
// without their cell padding: "5", "F", "12", "23", "9A", with "*" after a
// high-performance symbol, and "" for no symbol.
//
// A code byte is one of: 45 ("-", no symbol), the digits 1 to 9, the
// letters F to H and J to Z, 1..9 (11 to 19), 10..19 (20 to 29), 58..62
// (9A to 9E); or any of these plus 127, high performance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "symbols/data/layout.h"

// Looked up, not worked out: a check of a whole file asks this twenty times
// a record, so it is inline and its table made by the compiler.
struct SymbolCodeTable {
    bool code[256] = {};
    static constexpr bool Plain(int c) {
        return c == kNoSymbol || (c >= '1' && c <= '9') || (c >= 'F' && c <= 'H') || (c >= 'J' && c <= 'Z') ||
               (c >= 1 && c <= 19) || (c >= 58 && c <= 62);
    }
    constexpr SymbolCodeTable() {
        for (int c = 0; c < 256; ++c) code[c] = Plain(c) || (c > kHighPerformance && Plain(c - kHighPerformance));
    }
};
inline constexpr SymbolCodeTable kSymbolCodes{};
inline bool IsSymbolCode(uint8_t code) { return kSymbolCodes.code[code]; }
// The text of a code ("" for no symbol, "*" for no symbol marked high
// performance): the one rule for it, which the screens, the printed list,
// the export and the reading of a text (SymbolCode) all go by. Any byte has
// one, so that a damaged record still shows: 1 to 29 as "1" or "2" and a
// digit or the byte after "9", 58 to 62 as "9A" to "9E", any other byte as
// itself. Looked up too: an export writes twenty a row.
struct SymbolTextTable {
    struct Text {
        char bytes[4] = {};
        uint8_t size = 0;
        constexpr void Add(char c) { bytes[size++] = c; }
    };
    Text text[256] = {};
    static constexpr void Plain(Text& t, int code) {
        if (code == kNoSymbol) return;
        if (code >= 1 && code <= 9) {
            t.Add('1');
            t.Add(char('0' + code));
        } else if (code >= 10 && code <= 29) {
            t.Add('2');
            t.Add(char('0' + code - 10));
        } else if (code >= 58 && code <= 62) {
            t.Add('9');
            t.Add(char(code + 7));
        } else {
            t.Add(char(code));
        }
    }
    constexpr SymbolTextTable() {
        for (int c = 0; c < 256; ++c) {
            Plain(text[c], c > kHighPerformance ? c - kHighPerformance : c);
            if (c > kHighPerformance) text[c].Add('*');
        }
    }
};
inline constexpr SymbolTextTable kSymbolTexts{};
inline std::string_view SymbolTextOf(uint8_t code) {
    return std::string_view(kSymbolTexts.text[code].bytes, kSymbolTexts.text[code].size);
}
// A code in its cell of the symbol grid: the text right-aligned in two
// columns ("-" for no symbol), then "*" for high performance or a blank.
std::string SymbolCell(uint8_t code);
// The code for a text, letters in either case; -1 for a text that is none.
// The text of every code (SymbolTextOf) read back.
int SymbolCode(std::string_view text);

// Texts for the messages of the commands: a name of code page 437 bytes as
// UTF-8, and a count with thousands separated ("65,535").
std::string NameText(std::string_view name);
std::string GroupedNumber(uint64_t n);
