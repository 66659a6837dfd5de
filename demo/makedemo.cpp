// makedemo: writes a directory of demo data for the package, all of it
// invented: TERRAUTO.AUT (the CC factors of all 6999 ZIP codes, some with
// two), INCLMOD.AUT, SYMBOLS.AUT with its index SYMBOLS.KWX, a QUOTES-2.AUT
// of old 534-byte quote records for the converter, and a colour file
// SCREEN.AUT that gives each colour role a colour of its own.
//
//   makedemo DIRECTORY
//
// The directory must exist; files of these names in it are replaced. The
// data is the same on every run: the "random" values come from a fixed
// formula of the record number. Records are encoded byte by byte in the
// formats the programs and the rating programs read, at the places of the
// programs' layout headers (menu/layout.h, symbols/data/layout.h,
// convert/layout.h, toolkit/layout.h) and with their encoders (ShortStrings
// by toolkit/layout.h's, the symbol file's records by the car symbol
// utility's own; integers low byte first), and written through the file
// module like any other data file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/layout.h"
#include "menu/layout.h"
#include "symbols/data/records.h"
#include "toolkit/screen/setup_layout.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/text/short_string.h"

namespace {

std::string demoDir;  // host path of the directory, ends without "/"

// A 6-byte real of the rating programs (convert/layout.h). Only the demo
// writes one: the converter moves reals and never reads them.
void PutSixByteReal(uint8_t* out, double value) {
    std::memset(out, 0, kRealSize);
    if (value == 0) return;
    bool negative = value < 0;
    int exponent = 0;
    double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= fraction < 1
    uint64_t mantissa = uint64_t(std::ldexp(fraction * 2 - 1, 39));
    out[0] = uint8_t(exponent + 128);
    for (int i = 1; i <= 5; ++i) out[i] = uint8_t(mantissa >> (8 * (i - 1)));
    if (negative) out[5] |= 0x80;
}

// A fixed scramble of a number: the demo's source of variety.
uint32_t Mix(uint32_t n) {
    n ^= n >> 16;
    n *= 0x7feb352dU;
    n ^= n >> 15;
    n *= 0x846ca68bU;
    n ^= n >> 16;
    return n;
}

bool WriteDemoFile(const std::string& name, uint32_t recordSize, const std::vector<uint8_t>& bytes) {
    RecordFile file;
    std::string path = demoDir + "/" + name;
    IoResult result = CreateFile(file, path, recordSize);
    if (result == kIoOk) result = WriteRecords(file, bytes.data(), uint32_t(bytes.size() / recordSize));
    if (IoResult closed = IsOpen(file) ? CloseFile(file) : kIoOk; result == kIoOk) result = closed;
    if (result != kIoOk) {
        std::fprintf(stderr, "makedemo: cannot write %s (error %d)\n", path.c_str(), result);
        return false;
    }
    return true;
}

// --- TERRAUTO.AUT ---------------------------------------------------------

std::vector<uint8_t> CcFactors() {
    std::vector<uint8_t> bytes(size_t(kZipNumbers) * kCcFactorRecordSize);
    for (uint32_t zip = 1; zip <= uint32_t(kZipNumbers); ++zip) {
        uint32_t r = Mix(zip);
        uint8_t* record = &bytes[(zip - 1) * kCcFactorRecordSize];
        record[kFactor1At] = uint8_t(1 + r % 60);
        // About one ZIP code in twelve straddles two territories.
        record[kFactor2At] = (r >> 8) % 12 == 0 ? uint8_t(1 + (r >> 16) % 60) : 0;
    }
    return bytes;
}

// --- SYMBOLS.AUT and SYMBOLS.KWX ------------------------------------------

struct DemoModel {
    const char* name;
    std::vector<uint8_t> symbols;  // 20 codes, 1975 to 1994
};

struct DemoMake {
    const char* name;
    std::vector<DemoModel> models;  // in name order
};

// Twenty codes: `from` the first model year with a symbol, then `pattern`
// repeated; the years before it have no symbol.
std::vector<uint8_t> Years(int from, std::vector<uint8_t> pattern) {
    std::vector<uint8_t> codes(size_t(kYears), kNoSymbol);
    for (int year = from; year < kFirstYear + kYears; ++year)
        codes[size_t(year - kFirstYear)] = pattern[size_t(year - from) % pattern.size()];
    return codes;
}

uint8_t Hp(uint8_t code) { return uint8_t(code + kHighPerformance); }

// Manufacturers and models, in name order. Between them they use every kind
// of code: one-digit (49-57), letters F-H and J-Z, 11-19 (1-9), 20-24
// (10-14), 9A-9E (58-62), the high-performance mark (+127) on each kind, and
// years with no symbol (45).
std::vector<DemoMake> DemoMakes() {
    return {
        {"ALDERWOOD",
         {{"BRISA 2 DR", Years(1978, {'2', '3', '3', '4'})},
          {"BRISA 4 DR", Years(1978, {'3', '4', '4', '5'})},
          {"BRISA WAGON", Years(1981, {'4', '5', '6'})},
          {"MONTARA", Years(1985, {'6', '7', '8', '9'})},
          {"MONTARA GT", Years(1986, {Hp('8'), Hp('9'), Hp(58), Hp(59)})}}},
        {"BRIGHTLINE",
         {{"CORVELLA", Years(1975, {'F', 'G', 'H', 'J', 'K'})},
          {"CORVELLA SPORT", Years(1983, {Hp('K'), Hp('L'), Hp('M')})},
          {"RAMBLA", Years(1975, {'L', 'M', 'N', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'})},
          {"TERRAZA 4X4", Years(1980, {'N', 'P', 'Q'})}}},
        {"CORMORANT",
         {{"ESTERO", Years(1975, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
          {"ESTERO TURBO", Years(1984, {Hp(5), Hp(6), Hp(7), Hp(8), Hp(9)})},
          {"PELICAN", Years(1976, {10, 11, 12, 13, 14})},
          {"PELICAN SS", Years(1987, {Hp(12), Hp(13), Hp(14)})}}},
        {"DUNMORE", {}},  // a manufacturer with no models yet
        {"EVERGLADE",
         {{"CAYMERE", Years(1979, {58, 59, 60, 61, 62})},
          {"CAYMERE R", Years(1988, {Hp(60), Hp(61), Hp(62)})},
          {"MARSH 1/2 TON", Years(1975, {'5', 'F', 3, 11, 59})},
          {"MARSH 3/4 TON", Years(1990, {'6', 'G', 4, 12, 60})}}},
        {"FAIRHAVEN",
         {{"LOOKOUT", Years(1992, {'2'})},
          {"TIDEWATER",
           Years(1975, {'1', '2', '3', '4', '5', '6', '7', '8', '9', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})}}},
    };
}

// One manufacturer with more models than a pick list shows at once.
DemoMake ManyModels() {
    DemoMake make{"GRANITE", {}};
    static const char* const names[] = {
        "HAULER 100",  "HAULER 150",  "HAULER 200",  "HAULER 250", "HAULER 300",  "HAULER 350",
        "HAULER 400",  "HAULER 450",  "HAULER 500",  "HAULER 550", "QUARRY 2 DR", "QUARRY 4 DR",
        "QUARRY CAB",  "QUARRY LX",   "QUARRY SE",   "RIDGE 2WD",  "RIDGE 4WD",   "RIDGE LIMITED",
        "SLATE COUPE", "SLATE SEDAN", "SLATE WAGON", "SUMMIT",     "SUMMIT GT",   "SUMMIT SPORT",
        "TALUS",       "TALUS XL",    "TOR 2 DR",    "TOR 4 DR",   "TOR VAN",     "TOR VAN EXTENDED"};
    static const uint8_t kinds[] = {'3', 'G', 4, 11, 59, '7', 'R', 8, 13, 61};
    uint32_t n = 0;
    for (const char* name : names) {
        uint8_t code = kinds[n % sizeof kinds];
        make.models.push_back({name, Years(1975 + int(n % 12), {code, (n % 5 == 4) ? Hp(code) : code})});
        ++n;
    }
    return make;
}

void PutSymbolRecord(std::vector<uint8_t>& bytes, std::string_view name,
                     const std::vector<uint8_t>& symbols) {
    uint8_t record[kSymbolRecordSize];
    EncodeSymbolRecord({std::string(name), std::string(symbols.begin(), symbols.end())}, record);
    bytes.insert(bytes.end(), record, record + sizeof record);
}

void PutIndexRecord(std::vector<uint8_t>& bytes, std::string_view name, uint16_t modelCount) {
    uint8_t record[kIndexRecordSize];
    EncodeIndexRecord({std::string(name), modelCount}, record);
    bytes.insert(bytes.end(), record, record + sizeof record);
}

// --- QUOTES-2.AUT ---------------------------------------------------------

const char* const kInsuredNames[] = {
    "ADA QUILLFEATHER",  "BARNABY OAKSHOT", "CELESTE MARROWBY", "DORIAN WICKENS",  "ESME THORNQUIST",
    "FELIX BRAMBLEDOWN", "GRETA LOWMEADOW", "HOMER TUMBLEWICK", "IMOGEN ASHCOMBE", "JASPER FENWORTH",
};

// An old quote record: the fields the converter moves, filled with plausible
// invented values. Their meaning is the rating programs' business.
void PutOldQuote(std::vector<uint8_t>& bytes, uint32_t n) {
    uint8_t q[kOldQuoteRecordSize] = {};
    uint32_t r = Mix(n + 1000);
    uint16_t quoteNumber = uint16_t(1001 + n);
    q[kQuoteNumberAt] = uint8_t(quoteNumber);
    q[kQuoteNumberAt + 1] = uint8_t(quoteNumber >> 8);
    for (size_t i = 0; i < kByteFields; ++i) q[kByteFieldsAt + i] = uint8_t(Mix(n * 31 + uint32_t(i)) % 4);
    EncodeShortString(n % 3 == 0 ? "MC" : "PA", kQuoteKindCapacity, q + kQuoteKindAt);
    EncodeShortString(kInsuredNames[n % 10], kInsuredNameCapacity, q + kInsuredNameAt);
    for (size_t i = 0; i < kFirstReals; ++i)
        PutSixByteReal(q + kFirstRealsAt + kRealSize * i, double(100 + (r >> (4 * i)) % 900) + 0.5 * double(i));
    for (size_t i = 0; i < kByteValues; ++i) q[kByteValuesAt + i] = uint8_t(1 + Mix(n * 7 + uint32_t(i)) % 9);
    for (size_t i = 0; i < kQuoteBlockSize; ++i) q[kQuoteBlockAt + i] = uint8_t(Mix(n * 1009 + uint32_t(i)) % 96 + 32);
    for (size_t i = 0; i < kSecondReals; ++i)
        PutSixByteReal(q + kSecondRealsAt + kRealSize * i, double(25 * (1 + (r + uint32_t(i)) % 40)));
    for (size_t i = 0; i < kOldThirdReals; ++i)
        PutSixByteReal(q + kThirdRealsAt + kRealSize * i, i % 2 ? 0.0 : double(50 + double(i) * 12.25));
    for (size_t i = 0; i < kLastReals; ++i)
        PutSixByteReal(q + kOldLastRealsAt + kRealSize * i, double(300 + 100 * i) + double(r % 100) / 4);
    char date[kDateCapacity + 1];
    std::snprintf(date, sizeof date, "%u/%u/91", 1 + n % 12, 1 + (r >> 3) % 28);
    EncodeShortString(date, kDateCapacity, q + kOldDateAt);
    bytes.insert(bytes.end(), q, q + sizeof q);
}

// SCREEN.AUT, backgrounds times 16. Every role shows in a colour of its
// own, so a new user sees what each one paints; titles and marked entries
// keep the light grey background that a monochrome display shows as reverse
// video, so they still stand out there.
std::vector<uint8_t> DemoColours() {
    std::vector<uint8_t> c(kColourFileSize);
    c[kTextFgAt] = 7;         // labels light grey
    c[kTextBgAt] = 1 * 16;    // on blue (entered values and data bright white on it)
    c[kMenuBgAt] = 1 * 16;    // blue
    c[kMenuFgAt] = 14;        // menu items yellow
    c[kPromptBgAt] = 3 * 16;  // the key legend on cyan
    c[kPromptFgAt] = 0;       // in black
    c[kFrameFgAt] = 11;       // frames light cyan
    c[kTitleBgAt] = 7 * 16;   // titles and marked entries on light grey
    c[kTitleFgAt] = 4;        // in red
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr,
                     "Usage: makedemo DIRECTORY\nWrites the package's demo data files into DIRECTORY.\n");
        return 2;
    }
    demoDir = argv[1];
    if (demoDir[0] != '/') demoDir = CurrentHostDirectory() + "/" + demoDir;
    while (demoDir.size() > 1 && demoDir.back() == '/') demoDir.pop_back();

    std::vector<uint8_t> symbols, index;
    std::vector<DemoMake> makes = DemoMakes();
    makes.push_back(ManyModels());
    for (const DemoMake& make : makes) {
        PutSymbolRecord(symbols, make.name, {});
        for (const DemoModel& model : make.models) PutSymbolRecord(symbols, model.name, model.symbols);
        PutIndexRecord(index, make.name, uint16_t(make.models.size()));
    }
    std::vector<uint8_t> quotes;
    for (uint32_t n = 0; n < 25; ++n) PutOldQuote(quotes, n);

    bool ok = WriteDemoFile(kCcFactorFile, kCcFactorRecordSize, CcFactors()) &&
              WriteDemoFile(kMedicalsFile, kMedicalsRecordSize, {kRegularMedicals}) &&
              WriteDemoFile(kDataFile, kSymbolRecordSize, symbols) &&
              WriteDemoFile(kIndexFile, kIndexRecordSize, index) &&
              WriteDemoFile(kQuoteFile, kOldQuoteRecordSize, quotes) &&
              WriteDemoFile(std::string(kColourFileStem) + "AUT", uint32_t(kColourFileSize), DemoColours());
    if (!ok) return 1;
    std::printf("makedemo: demo data written to %s\n", demoDir.c_str());
    return 0;
}
