// RebuildIndex: SYMBOLS.KWX from the file's header records, and the screen
// as it was afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "symbols/records.h"
#include "symbols/writeback.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "toolkit/console.h"
#include "toolkit/screen.h"
#include "toolkit/script.h"

namespace {

struct IndexTest : ::testing::Test {
    TempDir dir;
    void SetUp() override { StartScript({}); }
};

TEST_F(IndexTest, OneEntryPerHeaderWithItsModelCount) {
    struct Case {
        const char* what;
        std::string file;
        std::string want;
    };
    const Case cases[] = {
        {"the worked example", SymbolFileBytes({{"ALPHA", {"A1", "A2"}}, {"BRAVO", {}}, {"CHARLIE", {"C1"}}}),
         IndexFileBytes({{"ALPHA", 2}, {"BRAVO", 0}, {"CHARLIE", 1}})},
        {"one manufacturer without models", SymbolFileBytes({{"ALPHA", {}}}), IndexFileBytes({{"ALPHA", 0}})},
        {"every manufacturer deleted", "", ""},
        {"names as stored, 25 characters", SymbolFileBytes({{std::string(25, 'N'), {"M"}}}),
         IndexFileBytes({{std::string(25, 'N'), 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Put("SYMBOLS.AUT", c.file);
        dir.Put("SYMBOLS.KWX", IndexFileBytes({{"STALE", 9}, {"OLD", 1}}));
        RebuildIndex();
        EXPECT_EQ(dir.Read("SYMBOLS.KWX"), c.want);
        EXPECT_EQ(dir.Read("SYMBOLS.AUT"), c.file);
        EXPECT_FALSE(IsOpen(symbolFile));
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.KWX"}));
    }
}

// The header record of entry k is record k + the counts before it: with a
// group past 65,535 records the later counts must still come out right.
TEST_F(IndexTest, CountsPastSixteenBitRecordNumbers) {
    Group big{"ALPHA", {}};
    for (int i = 0; i < 65600; ++i) big.models.push_back("M" + std::to_string(i));
    dir.Put("SYMBOLS.AUT", SymbolFileBytes({big, {"BRAVO", {"B1", "B2"}}, {"CHARLIE", {}}}));
    RebuildIndex();
    // The count field itself has 16 bits: 65,600 is stored as its low bits.
    EXPECT_EQ(dir.Read("SYMBOLS.KWX"),
              IndexFileBytes({{"ALPHA", 65600 & 0xFFFF}, {"BRAVO", 2}, {"CHARLIE", 0}}));
}

TEST_F(IndexTest, TheScreenComesBackAsItWas) {
    for (int row = 1; row <= 25; ++row) WriteAt(1, row, uint8_t(row), std::string(80, char('a' + row)));
    TextColor(3);
    uint8_t before[kScreenBytes];
    std::memcpy(before, ScreenCells(), kScreenBytes);
    dir.Put("SYMBOLS.AUT", SymbolFileBytes({{"ALPHA", {"A1"}}, {"BRAVO", {}}}));
    RebuildIndex();
    EXPECT_EQ(std::memcmp(before, ScreenCells(), kScreenBytes), 0);
    EXPECT_EQ(TextAttr(), 15);  // white on the text background
}

TEST_F(IndexTest, NoDataFileIsFatal) {
    int status = RunInChild([] {
        if (!std::freopen("/dev/null", "w", stderr)) return 98;
        RebuildIndex();
        return 0;
    });
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(dir.List().empty());
}

}  // namespace
