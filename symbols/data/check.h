// SYMBOLS.AUT and SYMBOLS.KWX checked against the order and the formats
// that every writer keeps, and the words of what is found.
//
// The order and the formats: a file of whole records; the first a header
// record; every record a header (symbols length 0) or a model (symbols
// length one per model year, every byte a symbol code); no length byte over
// its field's capacity; no name beginning above 127 (the in-memory deletion
// mark); groups in ascending name order, manufacturers unique, at most 80;
// within a group models in ascending name order, unique, at most 65,535.
// SYMBOLS.KWX holds one entry per header record with its model count.
// Names in the findings are shown from code page 437 as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/data/image.h"
#include "symbols/data/layout.h"

// A finding about the whole file rather than a record of it.
constexpr uint64_t kWholeFile = UINT64_MAX;

// One departure, as reported: "SYMBOLS.AUT: record 12: what".
struct Finding {
    const char* file = kDataFile;
    uint64_t record = 0;
    std::string what;
    // One that a save by the screens would turn into lost or duplicated
    // data: a cut-short record, a name beginning above 127, groups out of
    // order, a manufacturer or a model twice.
    bool unsafe = false;
};
std::string FindingLine(const Finding& finding);
// The words of the findings, for every report of them: a name's or the
// symbols' length byte over its field ("name length 30, over 25",
// "symbols length 7, neither 0 (manufacturer) nor 20 (model)"), a symbol
// byte that is no code ("symbol for 1983 is byte 7, not a symbol code"), a
// last record cut short ("cut short, 12 of 47 bytes"); and the first of the
// two lengths that makes a record neither a header nor a model, or "".
std::string NameLengthFault(uint8_t length);
std::string SymbolsLengthFault(uint8_t length);
std::string CodeFault(int year, uint8_t byte);
std::string CutShortFault(size_t tail, uint32_t recordSize);
std::string LayoutFault(const uint8_t* record);

// Every symbol byte of a model record that is no code, as findings' texts.
std::vector<std::string> CodeFaults(RecordBytes r);
// A name the screens cannot keep: one beginning above 127 reads as marked
// for deletion, and one beginning with byte 0 cannot be marked at all (the
// mark adds 127 to the first byte), so a delete would keep it; and its words.
bool Unmarkable(std::string_view name);
std::string MarkFault(std::string_view name);

// Every departure of the data file, in record order.
std::vector<Finding> CheckSymbolFile(const SymbolFileImage& image);
// The index that the data file should have.
std::string IndexBytesFor(const SymbolFileImage& image);
// Every departure of the index (a missing index is one).
std::vector<Finding> CheckIndexFile(const SymbolFileImage& image, bool indexFound, const std::string& index);

