// Symbol codes as text (see codes.h).
#include "symbols/data/codes.h"

#include "toolkit/text/cp437.h"
#include "toolkit/text/text.h"

namespace {

int PlainCode(std::string_view text) {
    if (text.empty()) return kNoSymbol;
    if (text.size() == 1) {
        uint8_t c = uint8_t(UpperAscii(text[0]));
        bool ok = (c >= '1' && c <= '9') || (c >= 'F' && c <= 'H') || (c >= 'J' && c <= 'Z');
        return ok ? c : -1;
    }
    if (text.size() != 2) return -1;
    char first = text[0], second = UpperAscii(text[1]);
    if (first == '1' && second >= '1' && second <= '9') return second - '0';
    if (first == '2' && second >= '0' && second <= '9') return 10 + (second - '0');
    if (first == '9' && second >= 'A' && second <= 'E') return second - 7;
    return -1;
}

}  // namespace

std::string SymbolText(uint8_t code) { return std::string(SymbolTextOf(code)); }

int SymbolCode(std::string_view text) {
    bool high = !text.empty() && text.back() == '*';
    if (high) text.remove_suffix(1);
    int code = PlainCode(text);
    if (code < 0) return -1;
    return high ? code + 127 : code;
}

std::string NameText(std::string_view name) {
    std::string out;
    for (char c : name) out += Cp437Utf8(uint8_t(c));
    return out;
}

std::string ShownText(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        uint8_t c = uint8_t(utf8[i]);
        if (c == 0xC2 && i + 1 < utf8.size() && uint8_t(utf8[i + 1]) >= 0x80 && uint8_t(utf8[i + 1]) <= 0x9F) {
            out += '?';  // U+0080 to U+009F
            ++i;
        } else {
            out += c < 0x20 || c == 0x7F ? '?' : char(c);
        }
    }
    return out;
}

std::string GroupedNumber(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
