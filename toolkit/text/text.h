// Plain text: the letters a to z folded to upper or lower case (nothing
// else is touched: the code page's own letters stay as they are, as the
// PC's programs left them), blanks trimmed from both ends, and a line
// cleaned of control characters for a terminal.
#pragma once

#include <cstddef>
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

// A last word (the line a program leaves below its last screen, or on
// standard error) may carry names taken from the shared data directory (a
// set-up directory read from STORAGE.AUT, a file's path), which anyone there
// could have filled with escape sequences for every agent's terminal:
// control characters go out as "?", C0 and C1 alike (C1 both as UTF-8 and,
// where the terminal is not UTF-8, as the single bytes it would obey). At
// most `room` bytes go to `out`; the count is returned. Safe in a signal
// handler: no allocation.
size_t CleanLastWord(const char* text, size_t length, char* out, size_t room, bool utf8);
