// Old and converted quote files for the converter's tests, built from the
// record layouts (convert/layout.h) independently of the converter.
//
// Every old record has its three strings at full length (2, 20 and 8
// characters), so that a conversion keeps the first 495 bytes as they are,
// moves old 495-524 to 525-554 and the string of 525 to 561, and inserts
// zeros at 495-524 and 555-560.
#pragma once

#include <cstdint>
#include <string>

#include "convert/layout.h"

// One old 534-byte record; record number n gives different bytes.
inline std::string OldQuote(uint32_t n) {
    std::string r(kOldQuoteRecordSize, '\0');
    for (size_t j = 0; j < r.size(); ++j) r[j] = char(uint8_t(n * 131 + j * 7 + 1));
    r[kQuoteKindAt] = char(kQuoteKindCapacity);
    r[kInsuredNameAt] = char(kInsuredNameCapacity);
    r[kOldDateAt] = char(kDateCapacity);
    return r;
}

inline std::string NewQuote(uint32_t n) {
    std::string old = OldQuote(n);
    const size_t lastReals = kLastReals * kRealSize, added = kLastRealsAt - kOldLastRealsAt;
    return old.substr(0, kOldLastRealsAt) + std::string(added, '\0') + old.substr(kOldLastRealsAt, lastReals) +
           std::string(kRealSize, '\0') + old.substr(kOldDateAt, 1 + kDateCapacity);
}

inline std::string OldQuotes(uint32_t count) {
    std::string bytes;
    for (uint32_t n = 0; n < count; ++n) bytes += OldQuote(n);
    return bytes;
}

inline std::string NewQuotes(uint32_t count) {
    std::string bytes;
    for (uint32_t n = 0; n < count; ++n) bytes += NewQuote(n);
    return bytes;
}
