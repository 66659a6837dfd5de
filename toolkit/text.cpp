// Plain text (see text.h).
#include "toolkit/text.h"

// Copies of a text changed byte by byte, the caller's own left alone; the result is as long as the
// input, except that ShownText may shorten it.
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
        // The loop's ++i steps over one byte itself: a control of 2 bytes adds 1 here and leaves a
        // single question mark.
        if (control) i += control - 1;
    }
    return out;
}
