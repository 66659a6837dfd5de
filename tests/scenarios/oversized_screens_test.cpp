// Files larger than any the formats allow, met by the car symbol utility's
// screens: SYMBOLS.AUT is refused in words at the start and in a box at a
// selection, SYMBOLS.KWX is rebuilt without a byte of it read, and a save
// that would add to a SYMBOLS.BAD already as large as it may grow saves
// nothing and says so. Never a run-time error. The files are sparse
// terabytes (or one record over the bound), and the program runs held to
// an address space of a gigabyte (large_files.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbols/data/layout.h"
#include "symbols/vehcodes.h"
#include "tests/support/large_files.h"
#include "tests/support/scenario.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/vehcodes_screens.h"
#include "toolkit/screen/terminal.h"

namespace {

const std::vector<Make> kMakes = WithModels(5);

std::string TooLargeWords(uint64_t size) {
    return "SYMBOLS.AUT IS " + std::to_string(size) + " BYTES, TOO LARGE FOR A SYMBOL FILE.";
}

// No scratch file left behind: nothing was written.
void ExpectNoScratch(const Scenario& s) {
    for (const std::string& name : s.List()) EXPECT_NE(name[0], '.') << name;
}

TEST(OversizedScreens, AtTheStartTheDataFileIsRefusedInWords) {
    for (uint64_t size : {kTebibyte, kMaxSymbolFileBytes + 1}) {
        SCOPED_TRACE(size);
        Scenario s;
        s.addressSpace = kTestAddressSpace;
        s.Put("SYMBOLS.AUT", DataFile(kMakes));
        ASSERT_TRUE(SetFileSize(s.dir + "/SYMBOLS.AUT", size));
        // The words, then the drive prompt as for a file that cannot be used.
        s.Keys(Shot, Enter);
        RunResult r = s.Run(VehcodesMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.shots.size(), 2u);
        EXPECT_EQ(r.shots[0].text[11], Pad(TooLargeWords(size)));
        EXPECT_EQ(r.shots[0].text[13], Pad("INSERT DISK IN DRIVE & ENTER DRIVE LETTER:"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(FileSizeAt(s.dir + "/SYMBOLS.AUT"), int64_t(size));
    }
}

// Grown while the program stood at its menu (by a program that takes no
// lock): a selection, the printout and the re-index each say so in a box
// and go back to the menu, the files as they were.
TEST(OversizedScreens, ASelectionSaysSoInABox) {
    struct Case {
        const char* what;
        uint64_t size;
        std::vector<int> keys;  // from the menu to the box
    };
    const Case cases[] = {
        {"A", kTebibyte, KeyList('A')},
        {"C", kTebibyte, KeyList('C')},
        {"G", kTebibyte, KeyList('G')},
        {"F", kMaxSymbolFileBytes + kSymbolRecordSize, KeyList('F', 'A', Enter, 'Z', Enter)},
        {"B, one byte over", kMaxSymbolFileBytes + 1, KeyList('B')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.addressSpace = kTestAddressSpace;
        s.Put("SYMBOLS.AUT", DataFile(kMakes));
        s.Put("SYMBOLS.KWX", IndexFile(kMakes));
        Station station = s.Start(VehcodesMain, KeyList(Gate));
        ASSERT_TRUE(station.AwaitGate());
        ASSERT_TRUE(SetFileSize(s.dir + "/SYMBOLS.AUT", c.size));
        ASSERT_TRUE(station.Continue(KeyList(c.keys, Shot, ' ', Shot, 'Z')));
        RunResult r = station.Finish();
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.shots.size(), 3u);
        EXPECT_TRUE(Shows(r.shots[0], TooLargeWords(c.size)));
        EXPECT_TRUE(Shows(r.shots[0], "press any key to continue"));
        EXPECT_TRUE(Shows(r.shots[1], "ENTER ONE OF THE SELECTIONS LISTED ABOVE"));
        EXPECT_EQ(FileSizeAt(s.dir + "/SYMBOLS.AUT"), int64_t(c.size));
        EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(kMakes));
        EXPECT_FALSE(s.Exists("LPT1.PRN"));
        ExpectNoScratch(s);
    }
}

// An index of a terabyte is no index of this data file: the selection's
// start rebuilds it, in the RE-INDEXING box, as for any index out of step,
// without reading it.
TEST(OversizedScreens, AnIndexLargerThanAnyIsRebuiltUnread) {
    Scenario s;
    s.addressSpace = kTestAddressSpace;
    s.recordPresentations = true;
    s.Put("SYMBOLS.AUT", DataFile(kMakes));
    s.Put("SYMBOLS.KWX", "");
    ASSERT_TRUE(SetFileSize(s.dir + "/SYMBOLS.KWX", kTebibyte));
    s.Keys('A', Enter, 'Z');
    RunResult r = s.Run(VehcodesMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(kMakes));
    bool reindexed = false;
    for (const Presentation& p : r.presented) reindexed = reindexed || Shows(p.shot, " RE-INDEXING ");
    EXPECT_TRUE(reindexed);
    EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(kMakes));
    ExpectNoScratch(s);
}

// A save keeps a cut-short last record in SYMBOLS.BAD before the file that
// held it changes; a SYMBOLS.BAD of a terabyte takes nothing more, so the
// save is not made, and the agent is told.
TEST(OversizedScreens, ASaveThatWouldAddToAFullBadFileSavesNothing) {
    const std::string data = DataFile(kMakes) + "a cut-short last record";
    struct Case {
        const char* what;
        std::vector<int> keys;  // from the menu to the save
    };
    const Case cases[] = {
        {"A", {'A', 'k', 'i', 'a', Enter, Enter}},
        {"B", {'B', '2', Enter, 'z', 'z', Enter, Down, Enter}},
        {"C", {'C', '2', Enter, '2', Enter, '1', '9', Enter, Up, Enter}},
        {"D", {'D', '2', Enter, Enter, 'Y'}},
        {"E", {'E', '2', Enter, '4', Enter, Enter}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.addressSpace = kTestAddressSpace;
        s.Put("SYMBOLS.AUT", data);
        s.Put("SYMBOLS.KWX", IndexFile(kMakes));
        s.Put("SYMBOLS.BAD", "kept before");
        ASSERT_TRUE(SetFileSize(s.dir + "/SYMBOLS.BAD", kTebibyte));
        s.Key(' ');  // the warning of the damaged file at start
        s.keys.insert(s.keys.end(), c.keys.begin(), c.keys.end());
        s.Keys(Shot, ' ', 'Z');
        RunResult r = s.Run(VehcodesMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_GE(r.shots.size(), 1u);
        EXPECT_TRUE(Shows(r.shots[0], "SYMBOLS.BAD IS FULL (1099511627776 BYTES).  YOUR CHANGES WERE NOT SAVED."))
            << r.shots[0].text[12];
        EXPECT_EQ(s.File("SYMBOLS.AUT"), data);
        EXPECT_EQ(FileSizeAt(s.dir + "/SYMBOLS.BAD"), int64_t(kTebibyte));
        ExpectNoScratch(s);
    }
}

}  // namespace
