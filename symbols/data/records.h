// The records of the car symbol data file SYMBOLS.AUT and of its index
// SYMBOLS.KWX (their layouts are in layout.h), as the program holds them,
// and their encoding byte by byte. The lists of records are lists.h's, the
// loaders loaders.h's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "symbols/data/layout.h"

struct SymbolRecord {
    std::string name;                      // at most 25 bytes
    std::string symbols;                   // empty (header) or a code per model year (model)
};

struct IndexRecord {
    std::string name;
    uint16_t modelCount = 0;
};

void EncodeSymbolRecord(const SymbolRecord& r, uint8_t out[kSymbolRecordSize]);
// The same from the strings where they stand, for a writer of many records
// that has no SymbolRecord of them (the merge of a CSV text).
void EncodeSymbolRecord(std::string_view name, std::string_view symbols, uint8_t out[kSymbolRecordSize]);
SymbolRecord DecodeSymbolRecord(const uint8_t in[kSymbolRecordSize]);
// The same into a record that is kept, so that its strings' storage is
// reused (the loaders, a record at a time).
void DecodeSymbolRecordInto(const uint8_t in[kSymbolRecordSize], SymbolRecord& into);
void EncodeIndexRecord(const IndexRecord& r, uint8_t out[kIndexRecordSize]);
IndexRecord DecodeIndexRecord(const uint8_t in[kIndexRecordSize]);
inline bool IsHeaderRecord(const SymbolRecord& r) { return r.symbols.empty(); }
// The same tests on a record as it stands in the file. A group is found by
// its header record only: the first header record of that name.
// Inline, since a pass over a whole file asks it of every record.
inline bool IsHeaderBytes(const uint8_t raw[kSymbolRecordSize]) { return raw[kSymbolsLengthAt] == 0; }
bool IsGroupHeader(const uint8_t raw[kSymbolRecordSize], std::string_view manufacturer);
