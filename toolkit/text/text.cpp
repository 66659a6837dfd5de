// Plain text (see text.h).
#include "toolkit/text/text.h"

#include <cstdint>

// Makes changed copies of text and leaves the input alone. Case folding and PrintableAscii go byte
// for byte, so the length stays; ShownText and CleanLastWord go by ControlLength and can shorten
// it.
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

std::string PrintableAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (!IsPrintableAscii(c)) c = '?';
    return out;
}

std::string ShownText(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        size_t control = ControlLength(utf8, i, true);
        out += control ? '?' : utf8[i];
        // The loop's own step takes the control's last byte: C2 9B becomes one "?".
        if (control) i += control - 1;
    }
    return out;
}

size_t CleanLastWord(const char* text, size_t length, char* out, size_t room, bool utf8) {
    size_t n = 0;
    // ShownText's rule, but into the caller's buffer: a signal handler may
    // not allocate.
    std::string_view all(text, length);
    for (size_t i = 0; i < length && n < room; ++i) {
        size_t control = ControlLength(all, i, utf8);
        out[n++] = control ? '?' : text[i];
        if (control) i += control - 1;
    }
    // No terminating zero is written, so only this count marks the end.
    return n;
}
