// Plain text (see text.h).
#include "toolkit/text/text.h"

#include <cstdint>

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperAscii(c);
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAscii(c);
    return out;
}

size_t CleanLastWord(const char* text, size_t length, char* out, size_t room, bool utf8) {
    size_t n = 0;
    for (size_t i = 0; i < length && n < room; ++i) {
        uint8_t c = uint8_t(text[i]);
        bool control = c < 0x20 || c == 0x7F || (!utf8 && c >= 0x80 && c < 0xA0);
        if (utf8 && c == 0xC2 && i + 1 < length && uint8_t(text[i + 1]) >= 0x80 && uint8_t(text[i + 1]) < 0xA0) {
            control = true;
            ++i;
        }
        out[n++] = control ? '?' : char(c);
    }
    return n;
}
