// The files of the car symbol data, as the rating programs read them: their
// names, their record layouts, the model years and the largest files that
// these allow, and the printer set-up file of the printed model list, in
// one place. Every other part of the program takes them from here. A 21st
// model year would not be made here alone: the symbol grid gives each of
// the 20 years four of the screen's 80 columns (screens/grid.cpp), and the
// demo data are written for these years (demo/makedemo.cpp).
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
//
// PRINTERS.KWP record (331 bytes), one per printer, in the set-up directory
// (toolkit/display.h), read only, for the printed model list:
//   0    selected          "1" in the record of the printer in use, else "0"
//   22   openString        ShortString 50, sent right after the port opens
//   73   closeString       ShortString 50, sent just before it closes
//   124  listStartString   ShortString 50, sent before the list's first line
//   175  listEndString     ShortString 50, sent after its last line
//   329  port              0 for LPT1, 1 for LPT2
// The other bytes belong to the set-up program and are not read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* kDataFile = "SYMBOLS.AUT";
constexpr const char* kIndexFile = "SYMBOLS.KWX";
// The folder of the earlier versions that saves keep (toolkit/storage/history.h), as the
// messages name it.
constexpr const char* kHistoryFolder = "SYMBOLS.HIS";
constexpr const char* kBadFile = "SYMBOLS.BAD";     // what a repair could not place
constexpr const char* kLockFile = "SYMBOLS.LCK";    // beside the data file (toolkit/storage/locks.h)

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
constexpr uint8_t kHighPerformance = 127;             // added to a code (codes.h)
// The add-manufacturer screen's field is 15 wide; the record holds 25.
constexpr size_t kMakerNameLength = 15;

// The largest files that the formats and the limits allow: 80 manufacturers
// (the add screen's limit, and the places of its list), each with 65,535
// models (the most that an index entry's 16-bit count can say), so at most
// 80 + 80 * 65,535 = 5,242,880 records of 47 bytes, 246,415,360 bytes, and
// 80 index entries of 28 bytes, 2,240 bytes. A larger file is no file of
// the package, whatever it holds: it is refused on its size, before a byte
// of it is read, so that nothing at these names can take the program's
// memory. SYMBOLS.BAD keeps the records of SYMBOLS.AUT that the repairs
// could not place, which are never more than one file of them: it may
// grow to the size of the largest data file, and no further.
constexpr uint64_t kMaxModelRecords = uint64_t(kMaxManufacturers) * kMaxModels;
constexpr uint64_t kMaxSymbolFileBytes = (uint64_t(kMaxManufacturers) + kMaxModelRecords) * kSymbolRecordSize;
constexpr uint64_t kMaxIndexFileBytes = uint64_t(kMaxManufacturers) * kIndexRecordSize;
constexpr uint64_t kMaxBadFileBytes = kMaxSymbolFileBytes;
static_assert(kMaxSymbolFileBytes == 246415360 && kMaxIndexFileBytes == 2240);

// The columns of a CSV row, and its header row.
constexpr size_t kCsvFields = 2 + size_t(kYears);
// The largest CSV text an import takes: a row for each model and for each
// manufacturer of the largest data file, and the header, at 1,024 bytes a
// row, which is more than four times the longest row an export writes (two
// names of 25 characters of up to 3 bytes of UTF-8 each, quoted, 20 symbols
// of up to 3 characters, 21 commas and CRLF: 237 bytes), so that a text
// edited by hand, with blanks around its symbols and empty lines, still
// goes in. 5,368,710,144 bytes; a larger text is refused unread.
constexpr uint64_t kMaxCsvRowBytes = 1024;
constexpr uint64_t kMaxCsvFileBytes = (1 + uint64_t(kMaxManufacturers) + kMaxModelRecords) * kMaxCsvRowBytes;
static_assert(kMaxCsvFileBytes == 5368710144);

constexpr const char* kPrinterFile = "PRINTERS.KWP";
constexpr uint32_t kPrinterRecordSize = 331;
constexpr size_t kPrinterStringCapacity = 50;
constexpr size_t kPrinterSelectedAt = 0;
constexpr size_t kOpenStringAt = 22;
constexpr size_t kCloseStringAt = kOpenStringAt + 1 + kPrinterStringCapacity;
constexpr size_t kListStartStringAt = kCloseStringAt + 1 + kPrinterStringCapacity;
constexpr size_t kListEndStringAt = kListStartStringAt + 1 + kPrinterStringCapacity;
constexpr size_t kPrinterPortAt = 329;
static_assert(kListEndStringAt == 175 && kListEndStringAt + 1 + kPrinterStringCapacity <= kPrinterPortAt);
inline std::string CsvHeaderRow() {
    std::string out = "manufacturer,model";
    for (int y = 0; y < kYears; ++y) out += "," + std::to_string(kFirstYear + y);
    return out;
}
