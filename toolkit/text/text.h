// Plain text: the letters a to z folded to upper or lower case (nothing
// else is touched: the code page's own letters stay as they are, as the
// PC's programs left them), blanks trimmed from both ends, text that
// someone else wrote made fit to show (and a last line for the terminal
// cleaned of controls), and UTF-8 decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Inline, as the readers of a file call them for every character or
// field.
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// `text` without the characters of `blanks` at either end.
inline std::string_view Trimmed(std::string_view text, std::string_view blanks) {
    auto blank = [blanks](char c) {
        for (char b : blanks)
            if (b == c) return true;
        return false;
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Text that someone else chose (a file's name, a colleague's user name, the
// words of a printer's command) as the screens and the terminal show it:
// every byte outside printable ASCII, the blank to the tilde, is "?", so
// that none reaches a terminal as a control.
inline bool IsPrintableAscii(char c) { return uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F; }
std::string PrintableAscii(std::string_view text);
// The bytes of the control character at text[at], 0 where there is none:
// 1 for C0 and DEL, 2 for C1 in UTF-8 (U+0080 to U+009F), and in a text
// that is not UTF-8 1 for a C1 byte (0x80 to 0x9F), which such a terminal
// would obey. No allocation: the last word of a signal handler goes by it.
inline size_t ControlLength(std::string_view text, size_t at, bool utf8) {
    uint8_t c = uint8_t(text[at]);
    if (c < 0x20 || c == 0x7F) return 1;
    if (!utf8) return c >= 0x80 && c < 0xA0 ? 1 : 0;
    bool c1 = c == 0xC2 && at + 1 < text.size() && uint8_t(text[at + 1]) >= 0x80 && uint8_t(text[at + 1]) < 0xA0;
    return c1 ? 2 : 0;
}
// UTF-8 from a file (a CSV field) as a message may show it: every control
// character, C0, DEL and C1 alike, is "?", so that nothing in the file can
// reach the terminal as an escape sequence.
std::string ShownText(std::string_view utf8);

// UTF-8 read a byte at a time, as the keyboard's bytes come and as a text
// is walked: the shortest form of a code point up to U+10FFFF that is no
// surrogate (RFC 3629), so that an over-long form never passes for the
// character it spells. Utf8Step gives the code point a byte ends,
// kUtf8More while the character needs more, or kUtf8Broken where the byte
// can neither begin nor go on with one: the reader then starts afresh,
// and the byte is the caller's to take again (it may begin the next one).
struct Utf8Reader {
    char32_t codePoint = 0;            // the character so far
    uint8_t left = 0;                  // its bytes still to come
    uint8_t low = 0x80, high = 0xBF;   // where the next of them must lie
};
constexpr long kUtf8More = -1;
constexpr long kUtf8Broken = -2;
inline long Utf8Step(Utf8Reader& r, uint8_t byte) {
    if (r.left == 0) {
        if (byte < 0x80) return byte;
        r.low = 0x80, r.high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            r.left = 1, r.codePoint = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            r.left = 2, r.codePoint = byte & 0x0F;
            if (byte == 0xE0) r.low = 0xA0;
            if (byte == 0xED) r.high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            r.left = 3, r.codePoint = byte & 0x07;
            if (byte == 0xF0) r.low = 0x90;
            if (byte == 0xF4) r.high = 0x8F;
        } else {
            return kUtf8Broken;
        }
        return kUtf8More;
    }
    if (byte < r.low || byte > r.high) {
        r = Utf8Reader{};
        return kUtf8Broken;
    }
    r.codePoint = (r.codePoint << 6) | (byte & 0x3F);
    r.low = 0x80, r.high = 0xBF;
    return --r.left > 0 ? kUtf8More : long(r.codePoint);
}

// A last word (the line a program leaves below its last screen, or on
// standard error) may carry names taken from the shared data directory (a
// set-up directory read from STORAGE.AUT, a file's path), which anyone there
// could have filled with escape sequences for every agent's terminal:
// control characters go out as "?", C0 and C1 alike (C1 both as UTF-8 and,
// where the terminal is not UTF-8, as the single bytes it would obey). At
// most `room` bytes go to `out`; the count is returned. Safe in a signal
// handler: no allocation.
size_t CleanLastWord(const char* text, size_t length, char* out, size_t room, bool utf8);
