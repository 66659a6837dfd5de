// The demo data that makedemo writes: every file in the format its programs
// read, the symbol file in the order the car symbol utility keeps and using
// every kind of symbol code, an index equal to the one the utility builds,
// a quotes file that the converter takes, and a colour file that paints each
// colour role of the first screen in a colour of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "convert/quotecnv.h"
#include "menu/layout.h"
#include "menu/menu.h"
#include "symbols/data/lists.h"
#include "symbols/data/records.h"
#include "symbols/vehcodes.h"
#include "tests/support/scenario.h"
#include "toolkit/screen/setup_layout.h"

namespace {

// The kinds of symbol code, by the stored byte.
enum class Code { None, OneDigit, Letter, Eleven, Twenty, NineLetter, Invalid };

Code KindOf(uint8_t code) {
    if (code > 127) code = uint8_t(code - 127);
    if (code == 45) return Code::None;
    if (code >= 49 && code <= 57) return Code::OneDigit;
    if ((code >= 70 && code <= 72) || (code >= 74 && code <= 90)) return Code::Letter;
    if (code >= 1 && code <= 9) return Code::Eleven;
    if (code >= 10 && code <= 14) return Code::Twenty;
    if (code >= 58 && code <= 62) return Code::NineLetter;
    return Code::Invalid;
}

class Demo : public testing::Test {
protected:
    Scenario s;

    void SetUp() override {
        const char* build = std::getenv("AUTORATE_BUILD_DIR");
        if (!build) GTEST_SKIP() << "AUTORATE_BUILD_DIR is not set (run through ctest)";
        std::string command = std::string("'") + build + "/demo/makedemo' '" + s.dir + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

TEST_F(Demo, CcFactorsForEveryZipCode) {
    std::string bytes = s.File(kCcFactorFile);
    ASSERT_EQ(bytes.size(), size_t(kZipNumbers) * kCcFactorRecordSize);
    int twoFactors = 0;
    for (size_t i = 0; i < bytes.size(); i += kCcFactorRecordSize) {
        uint8_t f1 = uint8_t(bytes[i + kFactor1At]), f2 = uint8_t(bytes[i + kFactor2At]);
        EXPECT_GE(f1, 1) << "record " << i / kCcFactorRecordSize;
        EXPECT_LE(f1, kMaxCcFactor) << "record " << i / kCcFactorRecordSize;
        EXPECT_LE(f2, kMaxCcFactor) << "record " << i / kCcFactorRecordSize;
        twoFactors += f2 != 0;
    }
    EXPECT_GT(twoFactors, 0);
    EXPECT_EQ(s.File(kMedicalsFile), std::string(1, char(kRegularMedicals)));
}

TEST_F(Demo, SymbolFileInOrderWithEveryKindOfCode) {
    std::string bytes = s.File("SYMBOLS.AUT");
    ASSERT_EQ(bytes.size() % kSymbolRecordSize, 0u);
    ASSERT_GT(bytes.size(), 0u);
    std::string lastMake, lastModel;
    int makes = 0;
    std::set<Code> kinds;
    bool highPerformance = false;
    for (size_t at = 0; at < bytes.size(); at += kSymbolRecordSize) {
        SymbolRecord r = DecodeSymbolRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at));
        if (IsHeaderRecord(r)) {
            EXPECT_TRUE(makes == 0 || CompareNames(lastMake, r.name) < 0) << r.name;
            lastMake = r.name;
            lastModel.clear();
            ++makes;
            continue;
        }
        ASSERT_GT(makes, 0) << "the first record is a header record";
        ASSERT_EQ(r.symbols.size(), 20u) << r.name;
        EXPECT_TRUE(lastModel.empty() || CompareNames(lastModel, r.name) < 0) << lastMake << " " << r.name;
        lastModel = r.name;
        for (char c : r.symbols) {
            kinds.insert(KindOf(uint8_t(c)));
            highPerformance |= uint8_t(c) > 127;
        }
    }
    EXPECT_GE(makes, 3);
    EXPECT_LE(makes, kMaxManufacturers);
    EXPECT_EQ(kinds, (std::set<Code>{Code::None, Code::OneDigit, Code::Letter, Code::Eleven, Code::Twenty,
                                     Code::NineLetter}));
    EXPECT_TRUE(highPerformance);
}

// Selection G of the car symbol utility rebuilds the index from the data
// file: it must come out as the demo wrote it.
TEST_F(Demo, IndexIsTheOneTheUtilityBuilds) {
    std::string index = s.File("SYMBOLS.KWX");
    ASSERT_GT(index.size(), 0u);
    s.Put("SYMBOLS.KWX", "");
    s.Keys('G', 'Z');
    RunResult r = s.Run(VehcodesMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.File("SYMBOLS.KWX"), index);
}

TEST_F(Demo, QuotesAreOldRecordsTheConverterTakes) {
    size_t size = s.File("QUOTES-2.AUT").size();
    ASSERT_GT(size, 0u);
    ASSERT_EQ(size % kOldQuoteRecordSize, 0u);
    s.Keys('Y');
    RunResult r = s.Run(QuotecnvMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.File("QUOTES-2.AUT").size(), size / kOldQuoteRecordSize * kQuoteRecordSize);
}

// The first screen a new user sees, in the demo's colours: every role in
// a colour of its own, and none of them the monochrome defaults.
TEST_F(Demo, TheFirstScreenShowsEachColourRoleInItsOwnColour) {
    ASSERT_EQ(s.File("SCREEN.AUT").size(), kColourFileSize);
    s.Keys(Shot, 'Z');
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ScreenShot& menu = r.shots.front();
    ASSERT_EQ(ShotText(menu, 22, 6, 36), "PERSONAL LINES AUTO INSURANCE RATING");
    struct Role {
        const char* what;
        int col, row;
        uint8_t attr;
    };
    const Role roles[] = {
        {"label", 1, 4, 7 + 16},            // "DATE:", light grey on blue
        {"value", 7, 4, 15 + 16},           // the date, bright white on blue
        {"title", 22, 6, 4 + 112},          // red on light grey
        {"frame", 25, 9, 11 + 16},          // light cyan on blue
        {"menu item", 27, 10, 14 + 16},     // yellow on blue
        {"key legend", 1, 25, 0 + 48},      // black on cyan
    };
    for (const Role& role : roles) EXPECT_EQ(menu.attr[role.row - 1][role.col - 1], role.attr) << role.what;
    for (const Role& a : roles)
        for (const Role& b : roles)
            if (&a < &b) {
                EXPECT_NE(a.attr, b.attr) << a.what << " and " << b.what;
            }
}

}  // namespace
