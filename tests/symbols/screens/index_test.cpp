// RebuildIndex: SYMBOLS.KWX from the file's header records, and the screen
// as it was afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "symbols/data/index.h"
#include "symbols/data/loaders.h"
#include "symbols/screens/screens.h"
#include "tests/support/screen_compare.h"
#include "tests/support/script.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/screen.h"
#include "toolkit/storage/record_files.h"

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
        {"a first record that is no header opens the first entry all the same",
         ModelBytes("M1") + ModelBytes("M2") + SymbolFileBytes({{"BRAVO", {"B1"}}}),
         IndexFileBytes({{"M1", 1}, {"BRAVO", 1}})},
        {"a cut-short last record is no record", SymbolFileBytes({{"ALPHA", {"A1"}}}) + std::string(30, 'x'),
         IndexFileBytes({{"ALPHA", 1}})},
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
    ScreenShot before = TakeScreenShot();
    dir.Put("SYMBOLS.AUT", SymbolFileBytes({{"ALPHA", {"A1"}}, {"BRAVO", {}}}));
    RebuildIndex();
    EXPECT_TRUE(SameScreen(TakeScreenShot(), before));
    EXPECT_EQ(TextAttr(), 15);  // white on the text background
}

// A data file deleted while the screens are open, or never made: said in a
// box as at the start, never a run-time error, and nothing is made.
TEST_F(IndexTest, NoDataFileIsSaid) {
    StartScript({kSnapshot, ' '});
    RebuildIndex();
    ASSERT_EQ(ScriptShots().size(), 1u);
    bool said = false;
    for (const std::string& row : ScriptShots()[0].text)
        said = said || row.find("ERROR - UNABLE TO LOCATE SYMBOL DATA FILE.") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_TRUE(dir.List().empty());
}

// The check at the start of a selection: the index matches its data file
// when it has one entry per group, in order, with the group's name and
// count; the bytes past a name do not count, nor does a data file that the
// selection could not open.
TEST_F(IndexTest, TheIndexMatchesItsDataByNamesAndCounts) {
    const std::string data = SymbolFileBytes({{"ALPHA", {"A1", "A2"}}, {"BRAVO", {}}, {"CHARLIE", {"C1"}}});
    const std::string index = IndexFileBytes({{"ALPHA", 2}, {"BRAVO", 0}, {"CHARLIE", 1}});
    std::string soiled = index;
    for (size_t at = 0; at < soiled.size(); at += 28)
        for (size_t i = 1 + uint8_t(soiled[at]); i < 26; ++i) soiled[at + i] = '~';
    Group big{"ALPHA", {}};
    for (int i = 0; i < 65537; ++i) big.models.push_back("M" + std::to_string(i));
    struct Case {
        const char* what;
        std::string data;
        const char* index;  // null: no index file
        std::string indexBytes;
        bool match;
    };
    const Case cases[] = {
        {"its own index", data, "", index, true},
        {"bytes past the names differ", data, "", soiled, true},
        {"a count differs", data, "", IndexFileBytes({{"ALPHA", 2}, {"BRAVO", 1}, {"CHARLIE", 1}}), false},
        {"a name differs", data, "", IndexFileBytes({{"ALPHA", 2}, {"BRAVOS", 0}, {"CHARLIE", 1}}), false},
        {"an entry missing", data, "", IndexFileBytes({{"ALPHA", 2}, {"BRAVO", 0}}), false},
        {"an entry too many", data, "", index + IndexFileBytes({{"DELTA", 0}}), false},
        {"a torn last entry", data, "", index + "x", false},
        {"entries out of order", data, "", IndexFileBytes({{"BRAVO", 0}, {"ALPHA", 2}, {"CHARLIE", 1}}), false},
        {"no index file", data, nullptr, "", false},
        {"an empty data file and an empty index", "", "", "", true},
        {"an empty data file and an index", "", "", index, false},
        {"a count past 16 bits, stored as its low bits", SymbolFileBytes({big}), "",
         IndexFileBytes({{"ALPHA", 1}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : dir.List()) std::remove(dir.Path(name).c_str());
        dir.Put("SYMBOLS.AUT", c.data);
        if (c.index) dir.Put("SYMBOLS.KWX", c.indexBytes);
        EXPECT_EQ(IndexMatchesData(), c.match);
    }
    for (const std::string& name : dir.List()) std::remove(dir.Path(name).c_str());
    dir.Put("SYMBOLS.KWX", index);
    EXPECT_TRUE(IndexMatchesData());  // no data file: nothing to keep in step
}

}  // namespace
