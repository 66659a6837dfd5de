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
// formats the programs and the rating programs read (ShortStrings as a
// length byte and the characters, zero bytes behind; integers low byte
// first; the symbol file's records by the car symbol utility's own
// encoders), and written through the file module like any other data file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/data/records.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

namespace {

std::string demoDir;  // host path of the directory, ends without "/"

// A ShortString of the given capacity at out: length byte, characters, zeros.
void PutShortString(uint8_t* out, size_t capacity, std::string_view text) {
    size_t length = std::min(text.size(), capacity);
    std::memset(out, 0, capacity + 1);
    out[0] = uint8_t(length);
    std::memcpy(out + 1, text.data(), length);
}

// A 6-byte real of the rating programs: exponent byte (biased by 129, 0 for
// zero), then 39 bits of mantissa below an implied leading 1, low byte
// first, the sign in the top bit of the last byte.
void PutSixByteReal(uint8_t* out, double value) {
    std::memset(out, 0, 6);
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

bool WriteDemoFile(const char* name, uint32_t recordSize, const std::vector<uint8_t>& bytes) {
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
    std::vector<uint8_t> bytes;
    for (uint32_t zip = 1; zip <= 6999; ++zip) {
        uint32_t r = Mix(zip);
        uint8_t factor1 = uint8_t(1 + r % 60);
        // About one ZIP code in twelve straddles two territories.
        uint8_t factor2 = (r >> 8) % 12 == 0 ? uint8_t(1 + (r >> 16) % 60) : 0;
        bytes.push_back(factor1);
        bytes.push_back(factor2);
    }
    return bytes;
}

// --- SYMBOLS.AUT and SYMBOLS.KWX ------------------------------------------

constexpr uint8_t kNoSymbol = 45;
constexpr uint8_t kHighPerformance = 127;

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
    std::vector<uint8_t> codes(20, kNoSymbol);
    for (int year = from; year <= 1994; ++year)
        codes[size_t(year - 1975)] = pattern[size_t(year - from) % pattern.size()];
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

constexpr uint32_t kOldQuoteSize = 534;

const char* const kInsuredNames[] = {
    "ADA QUILLFEATHER",  "BARNABY OAKSHOT", "CELESTE MARROWBY", "DORIAN WICKENS",  "ESME THORNQUIST",
    "FELIX BRAMBLEDOWN", "GRETA LOWMEADOW", "HOMER TUMBLEWICK", "IMOGEN ASHCOMBE", "JASPER FENWORTH",
};

// An old quote record: the fields the converter moves, filled with plausible
// invented values. Their meaning is the rating programs' business.
void PutOldQuote(std::vector<uint8_t>& bytes, uint32_t n) {
    uint8_t q[kOldQuoteSize] = {};
    uint32_t r = Mix(n + 1000);
    uint16_t quoteNumber = uint16_t(1001 + n);
    q[0] = uint8_t(quoteNumber);
    q[1] = uint8_t(quoteNumber >> 8);
    for (int i = 0; i < 25; ++i) q[2 + i] = uint8_t(Mix(n * 31 + uint32_t(i)) % 4);
    PutShortString(q + 27, 2, n % 3 == 0 ? "MC" : "PA");
    PutShortString(q + 30, 20, kInsuredNames[n % 10]);
    for (int i = 0; i < 5; ++i) PutSixByteReal(q + 51 + 6 * i, double(100 + (r >> (4 * i)) % 900) + 0.5 * i);
    for (int i = 0; i < 6; ++i) q[81 + i] = uint8_t(1 + Mix(n * 7 + uint32_t(i)) % 9);
    for (int i = 0; i < 324; ++i) q[87 + i] = uint8_t(Mix(n * 1009 + uint32_t(i)) % 96 + 32);
    for (int i = 0; i < 8; ++i) PutSixByteReal(q + 411 + 6 * i, double(25 * (1 + (r + uint32_t(i)) % 40)));
    for (int i = 0; i < 6; ++i) PutSixByteReal(q + 459 + 6 * i, i % 2 ? 0.0 : double(50 + i * 12.25));
    for (int i = 0; i < 5; ++i) PutSixByteReal(q + 495 + 6 * i, double(300 + 100 * i) + double(r % 100) / 4);
    char date[9];
    std::snprintf(date, sizeof date, "%u/%u/91", 1 + n % 12, 1 + (r >> 3) % 28);
    PutShortString(q + 525, 8, date);
    bytes.insert(bytes.end(), q, q + sizeof q);
}

// SCREEN.AUT in its file order: the text pair foreground first, the menu,
// prompt and title pairs background first, backgrounds times 16. Every role
// shows in a colour of its own, so a new user sees what each one paints;
// titles and marked entries keep the light grey background that a
// monochrome display shows as reverse video, so they still stand out there.
const std::vector<uint8_t> kDemoColours = {
    7,        // textFg: labels light grey
    1 * 16,   // textBg: on blue (entered values and data bright white on it)
    1 * 16,   // menuBg: blue
    14,       // menuFg: menu items yellow
    3 * 16,   // promptBg: the key legend on cyan
    0,        // promptFg: in black
    11,       // frameFg: frames light cyan
    7 * 16,   // titleBg: titles and marked entries on light grey
    4,        // titleFg: in red
};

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

    bool ok = WriteDemoFile("TERRAUTO.AUT", 2, CcFactors()) && WriteDemoFile("INCLMOD.AUT", 1, {0}) &&
              WriteDemoFile("SYMBOLS.AUT", kSymbolRecordSize, symbols) &&
              WriteDemoFile("SYMBOLS.KWX", kIndexRecordSize, index) &&
              WriteDemoFile("QUOTES-2.AUT", kOldQuoteSize, quotes) &&
              WriteDemoFile("SCREEN.AUT", uint32_t(kDemoColours.size()), kDemoColours);
    if (!ok) return 1;
    std::printf("makedemo: demo data written to %s\n", demoDir.c_str());
    return 0;
}
