// The record formats of SYMBOLS.AUT and SYMBOLS.KWX (see records.h).
//
// Encoding writes zero bytes past a string's length; decoding clamps a length
// byte above the field's capacity, so no byte of a file indexes memory.
//
// A group is found by its header record: the first header record whose name
// equals the manufacturer. A model that happens to carry a later
// manufacturer's name is never taken for that manufacturer's header. The
// loaders and the write-back routines find the group by this one rule
// (IsGroupHeader).
#include "symbols/data/records.h"

#include <algorithm>
#include <cstring>

#include "toolkit/text/short_string.h"

namespace {

std::string_view Cut(std::string_view text, size_t capacity) {
    return text.substr(0, std::min(text.size(), capacity));
}

void DecodeShortString(const uint8_t* in, size_t capacity, std::string& into) { into = ShortStringAt(in, capacity); }

}  // namespace

void EncodeSymbolRecord(const SymbolRecord& r, uint8_t out[kSymbolRecordSize]) {
    EncodeSymbolRecord(r.name, r.symbols, out);
}

void EncodeSymbolRecord(std::string_view name, std::string_view symbols, uint8_t out[kSymbolRecordSize]) {
    EncodeShortString(name, kNameCapacity, out);
    EncodeShortString(symbols, kSymbolsCapacity, out + kSymbolsLengthAt);
}

SymbolRecord DecodeSymbolRecord(const uint8_t in[kSymbolRecordSize]) {
    SymbolRecord r;
    DecodeShortString(in, kNameCapacity, r.name);
    DecodeShortString(in + kSymbolsLengthAt, kSymbolsCapacity, r.symbols);
    return r;
}

void DecodeSymbolRecordInto(const uint8_t in[kSymbolRecordSize], SymbolRecord& into) {
    DecodeShortString(in, kNameCapacity, into.name);
    DecodeShortString(in + kSymbolsLengthAt, kSymbolsCapacity, into.symbols);
}

void EncodeIndexRecord(const IndexRecord& r, uint8_t out[kIndexRecordSize]) {
    EncodeShortString(r.name, kNameCapacity, out);
    out[kModelCountAt] = uint8_t(r.modelCount & 0xFF);
    out[kModelCountAt + 1] = uint8_t(r.modelCount >> 8);
}

IndexRecord DecodeIndexRecord(const uint8_t in[kIndexRecordSize]) {
    IndexRecord r;
    DecodeShortString(in, kNameCapacity, r.name);
    r.modelCount = uint16_t(in[kModelCountAt] | (in[kModelCountAt + 1] << 8));
    return r;
}

bool IsGroupHeader(const uint8_t raw[kSymbolRecordSize], std::string_view manufacturer) {
    if (!IsHeaderBytes(raw)) return false;
    manufacturer = Cut(manufacturer, kNameCapacity);
    size_t length = std::min<size_t>(raw[0], kNameCapacity);
    return length == manufacturer.size() && std::memcmp(raw + 1, manufacturer.data(), length) == 0;
}
