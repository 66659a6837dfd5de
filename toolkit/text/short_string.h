// The PC's way of keeping a string and an integer in a record, which every
// record layout of the package uses: one place for each, which the
// programs, the demo maker and the tests take them from.
//
// ShortString N (N + 1 bytes): a length byte, then the text; the bytes past
// it are zeros when the package writes one, and whatever another writer
// left when it is read. A length above N reads as N, so no byte of a file
// indexes memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline void EncodeShortString(std::string_view text, size_t capacity, uint8_t* out) {
    size_t length = text.size() < capacity ? text.size() : capacity;
    out[0] = uint8_t(length);
    if (length) std::memcpy(out + 1, text.data(), length);  // an empty view may have no data at all
    std::memset(out + 1 + length, 0, capacity - length);
}
// The text, cut to the capacity; a view of the record's bytes.
inline std::string_view ShortStringAt(const uint8_t* in, size_t capacity) {
    return std::string_view(reinterpret_cast<const char*>(in + 1), in[0] < capacity ? in[0] : capacity);
}

// Eight bytes as a word, the first byte lowest, as the PC keeps integers,
// whatever the host's order. std::byteswap is C++23, and the package is
// C++20: the compiler's builtin stands in for it.
inline uint64_t LittleEndianWord(const void* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}
