// Whole numbers as a person types them and as the screens show them (see
// numbers.h).
#include "toolkit/text/numbers.h"

#include <cstdint>
#include <string>

// Turns typed text into a 32-bit integer, and an integer into padded decimal text. The parser
// moves one index past blanks, sign and base mark, gathers the digits in 64 bits, and writes value
// only on success, so a failed call leaves the caller's number as it was.
bool ParseWholeNumber(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return false;
        magnitude = magnitude * base + digit;
        // Stopping just above 2^32 keeps the 64-bit sum from overflowing however many digits
        // follow; the exact range is tested after the loop.
        if (magnitude > (int64_t(1) << 32)) return false;
    }
    if (base == 16) {
        // Hexadecimal is a 32-bit pattern: "$FFFFFFFF" reads as -1.
        if (magnitude > 0xFFFFFFFFLL) return false;
        uint32_t bits = uint32_t(magnitude);
        // Unsigned subtraction wraps: "-$1" gives 0xFFFFFFFF, stored as -1.
        value = int32_t(negative ? 0u - bits : bits);
        return true;
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX) return false;
    value = int32_t(result);
    return true;
}

std::string NumberText(long value, int width) {
    std::string digits = std::to_string(value);
    // A number wider than width stays whole.
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), ' ');
    return digits;
}
