// Plain text: the letters a to z folded to upper or lower case (nothing
// else is touched: the code page's own letters stay as they are, as the
// PC's programs left them), and blanks trimmed from both ends.
#pragma once

#include <string>
#include <string_view>

char UpperAscii(char c);
char LowerAscii(char c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// `text` without the characters of `blanks` at either end.
std::string_view Trimmed(std::string_view text, std::string_view blanks);
