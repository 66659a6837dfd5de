// Plain text (see text.h).
#include "toolkit/text.h"

// Folds its own copy byte by byte, so the result keeps the length of `text`.
std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperAscii(c);
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    // The reference makes the fold land in `out`; a by-value `c` would lose it.
    for (char& c : out) c = LowerAscii(c);
    return out;
}
