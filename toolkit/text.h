// Plain text: the letters a to z folded to upper or lower case (nothing
// else is touched: the code page's own letters stay as they are, as the
// PC's programs left them), and blanks trimmed from both ends.
#pragma once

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
