// The files of the car symbol data, as the rating programs read them: their
// names, their record layouts and the model years, in one place. Every
// other part of the program takes them from here; a layout change (a 21st
// model year, say) is made here and nowhere else.
//
// SYMBOLS.AUT record (47 bytes): name, ShortString 25 (a length byte, then
// up to 25 bytes), at 0; symbols, ShortString 20, at 26. A header record (a
// manufacturer) has an empty symbols; a model record has exactly one symbol
// code per model year. Groups (a header and its models) stand in name order.
//
// SYMBOLS.KWX record (28 bytes): name, ShortString 25, at 0; modelCount,
// 16 bits little-endian, at 26.
//
// The CSV files of the commands have one column per model year after the
// manufacturer and the model, headed "manufacturer,model,1975,...,1994".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* kDataFile = "SYMBOLS.AUT";
constexpr const char* kIndexFile = "SYMBOLS.KWX";
constexpr const char* kBadFile = "SYMBOLS.BAD";     // what a repair could not place
constexpr const char* kLockFile = "SYMBOLS.LCK";    // beside the data file (toolkit/files.h)

constexpr int kFirstYear = 1975;
constexpr int kYears = 20;

constexpr size_t kNameAt = 0;
constexpr size_t kNameCapacity = 25;
constexpr size_t kSymbolsLengthAt = kNameAt + 1 + kNameCapacity;  // the symbols' length byte
constexpr size_t kSymbolsCapacity = size_t(kYears);
constexpr uint32_t kSymbolRecordSize = uint32_t(kSymbolsLengthAt + 1 + kSymbolsCapacity);

constexpr size_t kModelCountAt = kNameAt + 1 + kNameCapacity;
constexpr uint32_t kIndexRecordSize = uint32_t(kModelCountAt + 2);

constexpr int kMaxManufacturers = 80;
constexpr uint64_t kMaxModels = 65535;                // a count of the index
constexpr uint8_t kNoSymbol = 45;                     // "-"

// The columns of a CSV row, and its header row.
constexpr size_t kCsvFields = 2 + size_t(kYears);
inline std::string CsvHeaderRow() {
    std::string out = "manufacturer,model";
    for (int y = 0; y < kYears; ++y) out += "," + std::to_string(kFirstYear + y);
    return out;
}
