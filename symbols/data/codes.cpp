// Symbol codes as text (see codes.h).
#include "symbols/data/codes.h"

#include "toolkit/text/cp437.h"
#include "toolkit/text/text.h"

namespace {

// The texts of the plain codes (up to kHighPerformance) read back: a text
// of up to two characters, each printable ASCII but the blank, as its key
// (the last character in the low seven bits, the one before it above
// them). 0: no code.
constexpr size_t kTextKeys = 128 * 128;
constexpr size_t TextKey(char first, char second) { return size_t(uint8_t(first)) * 128 + size_t(uint8_t(second)); }
struct SymbolCodeByText {
    uint8_t code[kTextKeys] = {};
    constexpr SymbolCodeByText() {
        for (int c = 1; c <= kHighPerformance; ++c) {
            if (!kSymbolCodes.code[c]) continue;
            const SymbolTextTable::Text& t = kSymbolTexts.text[c];
            code[t.size == 0 ? 0 : t.size == 1 ? TextKey(0, t.bytes[0]) : TextKey(t.bytes[0], t.bytes[1])] =
                uint8_t(c);
        }
    }
};
constexpr SymbolCodeByText kCodeByText{};

int PlainCode(std::string_view text) {
    if (text.size() > 2) return -1;
    char key[2] = {};
    for (size_t i = 0; i < text.size(); ++i) {
        char c = UpperAscii(text[i]);
        if (c <= ' ' || c >= 0x7F) return -1;
        key[2 - text.size() + i] = c;
    }
    uint8_t code = kCodeByText.code[TextKey(key[0], key[1])];
    return code == 0 ? -1 : code;
}

}  // namespace

std::string SymbolCell(uint8_t code) {
    std::string_view text = SymbolTextOf(code);
    bool high = code > kHighPerformance;
    if (high) text.remove_suffix(1);
    if (text.empty()) text = std::string_view("-");
    std::string cell(2 - text.size(), ' ');
    cell += text;
    cell += high ? '*' : ' ';
    return cell;
}

int SymbolCode(std::string_view text) {
    bool high = !text.empty() && text.back() == '*';
    if (high) text.remove_suffix(1);
    int code = PlainCode(text);
    if (code < 0) return -1;
    return high ? code + kHighPerformance : code;
}

std::string NameText(std::string_view name) {
    std::string out;
    for (char c : name) out += Cp437Utf8(uint8_t(c));
    return out;
}

std::string GroupedNumber(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // For 65535, three digits remain at i = 2, giving "65,535"; i > 0 prevents a leading comma
        // in "535".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
