// The car symbol utility through its real entry: the search for the data
// file, the main menu, re-indexing, the manufacturer choice and the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "symbols/vehcodes.h"
#include "tests/support/scenario.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/unprivileged.h"
#include "toolkit/screen/banner.h"

namespace {

// Each test fills a scenario's directory, queues keys, runs the program to its end, then compares
// the screens and files left behind with values built here. A Shot among the keys records the
// screen at that point, so r.shots follows the order in which Shots were queued. MenuText builds
// the expected menu as 25 rows of 80 characters, which IsMenu compares whole, while Shows only
// looks for a text in some row. Where the directory at the end matters, VehcodesThenMark is run in
// place of VehcodesMain.
std::vector<std::string> MenuText() {
    std::vector<std::string> rows(25, std::string(80, ' '));
    rows[0] = Pad(kBannerLine1);
    rows[1] = Pad(kBannerLine2);
    rows[3] = Pad("DATE: 3/5/92");
    rows[5] = Place(rows[5], 20, " CAR SYMBOL MAINTENANCE UTILITY PROGRAM ");
    // The corners overwrite the end bytes instead of being added, so all three strings stay 29
    // long and the frame placed at column 25 ends at column 53.
    std::string top(29, char(205)), side(29, ' '), bottom(29, char(205));
    top.front() = char(201), top.back() = char(187);
    side.front() = side.back() = char(186);
    bottom.front() = char(200), bottom.back() = char(188);
    rows[7] = Place(rows[7], 25, top);
    const char* items[] = {"<A> ADD A MANUFACTURER", "<B> ADD MODELS",
                           "<C> EDIT CAR SYMBOLS",   "<D> DELETE A MANUFACTURER",
                           "<E> DELETE MODELS",      "<F> PRINT LIST OF MODELS",
                           "<G> RE-INDEX",           "<Z> END"};
    // The side strip goes in before the item, as its blanks would otherwise cover the text. The
    // longest item has 25 characters and ends at column 51, clear of the right border.
    for (int i = 0; i < 8; ++i)
        rows[size_t(8 + i)] = Place(Place(rows[size_t(8 + i)], 25, side), 27, items[i]);
    rows[16] = Place(rows[16], 25, bottom);
    rows[24] = std::string(20, ' ') + "ENTER ONE OF THE SELECTIONS LISTED ABOVE" + std::string(20, ' ');
    return rows;
}

// Compares text only: colours and cursor are ignored, so a menu drawn with another colour file
// still counts as the menu.
bool IsMenu(const ScreenShot& shot) {
    std::vector<std::string> want = MenuText();
    for (int row = 0; row < 25; ++row)
        if (shot.text[row] != want[size_t(row)]) return false;
    return true;
}

// Searches row by row, so a text that runs over from one row to the next is not found.
bool Shows(const ScreenShot& shot, std::string_view text) {
    for (const std::string& line : shot.text)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The counts 2, 0 and 1 differ, and BMW has no models, so an index that mixes up counts or drops
// an empty manufacturer cannot match.
const std::string kThreeMakes = SymbolFileBytes({{"AUDI", {"A4", "A6"}}, {"BMW", {}}, {"FORD", {"KA"}}});

// The entry, then a mark left in whatever directory the program ended in.
int VehcodesThenMark() {
    int code = VehcodesMain();
    // The relative name is resolved only after the program has returned. The program's code is
    // passed on, so a test can still check it.
    std::ofstream("ENDED-HERE") << code;
    return code;
}

TEST(VehcodesStartup, DataFileFoundShowsTheMenu) {
    Scenario s;
    s.Put("SYMBOLS.AUT", kThreeMakes);
    s.Keys(Shot, 'Z');
    RunResult r = s.Run(VehcodesMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ScreenShot& menu = r.shots[0];
    std::vector<std::string> want = MenuText();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(menu.text[row - 1], want[size_t(row - 1)]) << "row " << row;
    // Takes screen coordinates counted from 1, column first, whereas the shot's arrays count from
    // 0 with the row first.
    auto attr = [&](int col, int row) { return menu.attr[row - 1][col - 1]; };
    EXPECT_EQ(attr(1, 1), 15);  // banner in textBg + 15
    EXPECT_EQ(attr(1, 4), 7);   // "DATE: " label
    EXPECT_EQ(attr(7, 4), 15);
    EXPECT_EQ(attr(20, 6), 112);  // title
    EXPECT_EQ(attr(59, 6), 112);
    EXPECT_EQ(attr(25, 8), 15);  // frame
    EXPECT_EQ(attr(27, 9), 15);  // menu line
    EXPECT_EQ(attr(1, 25), 112);
    EXPECT_EQ(attr(80, 25), 112);
    EXPECT_EQ(menu.cursorStart, 32);  // hidden
    EXPECT_EQ(menu.cursorCol, 1);
    EXPECT_EQ(menu.cursorRow, 25);
    // At Z the screen is cleared and the cursor shown again.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(r.Row(row), std::string(80, ' ')) << row;
    EXPECT_NE(r.Last().cursorStart, 32);
    EXPECT_EQ(s.File("SYMBOLS.AUT"), kThreeMakes);
}

TEST(VehcodesStartup, DataFileOnTheDriveTheAgentNames) {
    Scenario s;
    std::string floppy = s.root + "/floppy";
    std::filesystem::create_directories(floppy);
    std::ofstream(floppy + "/SYMBOLS.AUT", std::ios::binary) << kThreeMakes;
    s.Settings("[drives]\nB = " + floppy + "\n");
    // A lower-case b answers the drive question. G then writes an index, and where that file lands
    // shows which directory the program is working in.
    s.Keys(Shot, 'b', Shot, 'G', 'Z');
    RunResult r = s.Run(VehcodesThenMark);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Two Shots are queued, and the run itself adds one more, so the count is one above the Shots
    // among the keys.
    ASSERT_EQ(r.shots.size(), 3u);
    EXPECT_EQ(r.shots[0].text[11], Pad("ERROR - UNABLE TO LOCATE SYMBOL DATA FILE."));
    EXPECT_EQ(r.shots[0].text[13], Pad("INSERT DISK IN DRIVE & ENTER DRIVE LETTER:"));
    // The question is 42 characters long, so column 44 leaves one blank between it and the answer.
    EXPECT_EQ(r.shots[0].cursorCol, 44);
    EXPECT_EQ(r.shots[0].cursorRow, 14);
    EXPECT_NE(r.shots[0].cursorStart, 32);
    EXPECT_TRUE(IsMenu(r.shots[1]));
    // The program worked on drive B and ended back where it started.
    EXPECT_EQ(IndexFileBytes({{"AUDI", 2}, {"BMW", 0}, {"FORD", 1}}), [&] {
        std::ifstream in(floppy + "/SYMBOLS.KWX", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    // Both checks are needed: the mark must be in the start directory and must not be on the drive
    // where the index was just written.
    EXPECT_TRUE(s.Exists("ENDED-HERE"));
    EXPECT_FALSE(std::filesystem::exists(floppy + "/ENDED-HERE"));
}

TEST(VehcodesStartup, ADeepStartDirectoryIsWhereTheProgramEnds) {
    // Deeper than the 64 characters a DOS directory name could hold.
    Scenario s;
    // This relative part alone has 72 characters, so the path passes 64 wherever the scenario's
    // own directory lies.
    std::string deep = "first-directory-with-a-long-name/second-directory-with-a-long-name/third";
    std::filesystem::create_directories(s.dir + "/" + deep);
    s.Put(deep + "/SCREEN.AUT", Bytes({7, 16, 16, 14, 112, 1, 14, 64, 15}));
    // Changed only after the colour file is put, because that call gives the deep path relative to
    // the old directory. From here on the run and the Exists check use the deep one.
    s.dir += "/" + deep;
    ASSERT_GT(s.dir.size(), 64u);
    std::string floppy = s.root + "/floppy";
    std::filesystem::create_directories(floppy);
    std::ofstream(floppy + "/SYMBOLS.AUT", std::ios::binary) << kThreeMakes;
    s.Settings("[drives]\nB = " + floppy + "\n");
    s.Keys('B', Shot, 'Z');
    RunResult r = s.Run(VehcodesThenMark);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(IsMenu(r.shots[0]));
    // Column 1 of row 4 is the DATE label, which is 7 in the first test, where no colour file is
    // put. The 23 therefore shows that the file was read before the program moved to drive B.
    EXPECT_EQ(r.shots[0].attr[3][0], 23);   // the colour file of the start directory
    EXPECT_TRUE(s.Exists("ENDED-HERE"));
}

TEST(VehcodesStartup, NoDataFileLeavesTheErrorLines) {
    struct Case {
        const char* what;
        int key;
    };
    const Case cases[] = {{"Enter looks again in the start directory", Enter},
                          {"Esc does the same", Esc},
                          {"a drive that is not mapped", 'Q'},
                          {"a drive without the file", 'C'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        // Only one accepted key is queued, so the second search must end the program by itself,
        // without asking again.
        s.Keys('7', F1, c.key);  // refused first, with the bell
        RunResult r = s.Run(VehcodesThenMark);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.Text(1, 12, 42), "ERROR - UNABLE TO LOCATE SYMBOL DATA FILE.");
        EXPECT_EQ(r.Text(1, 14, 42), "INSERT DISK IN DRIVE & ENTER DRIVE LETTER:");
        EXPECT_EQ(r.Attr(1, 12), 15);
        EXPECT_EQ(r.Attr(1, 14), 15);
        // One bell each for 7 and F1; the accepted key adds none, even though the search after it
        // fails.
        EXPECT_EQ(r.Last().bells, 2);
        EXPECT_EQ(r.Row(6), std::string(80, ' '));  // no menu was drawn
        EXPECT_TRUE(s.Exists("ENDED-HERE"));
        EXPECT_FALSE(s.Exists("SYMBOLS.AUT"));
    }
}

TEST(VehcodesStartup, ReIndexAtOnceAndRefusedKeys) {
    Scenario s;
    s.Put("SYMBOLS.AUT", kThreeMakes);
    s.Put("SYMBOLS.KWX", "stale");
    s.Keys(Shot, 'h', '1', F1, Enter, Shot, 'g', Shot, 'Z');
    RunResult r = s.Run(VehcodesMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.shots.size(), 4u);
    // The difference counts just the four refused keys h, 1, F1 and Enter, whatever rang before
    // the first shot.
    EXPECT_EQ(r.shots[1].bells - r.shots[0].bells, 4);
    EXPECT_TRUE(IsMenu(r.shots[1]));
    EXPECT_TRUE(IsMenu(r.shots[2]));
    EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFileBytes({{"AUDI", 2}, {"BMW", 0}, {"FORD", 1}}));
    EXPECT_EQ(s.File("SYMBOLS.AUT"), kThreeMakes);
    // The full listing also proves that re-indexing leaves no temporary file behind, only the lock
    // file beside the data and index.
    EXPECT_EQ(s.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.KWX", "SYMBOLS.LCK"}));
}

// Whatever left the index out of step with the data file (a power cut
// between the two replaces, a copy from a backup), the next selection mends
// it before it does anything else.
TEST(VehcodesStartup, AnIndexOutOfStepIsRebuiltByTheNextSelection) {
    const std::string right = IndexFileBytes({{"AUDI", 2}, {"BMW", 0}, {"FORD", 1}});
    // In turn: an empty index, one without BMW, one that gives BMW 1 model instead of 0, and the
    // right one with a byte too many.
    const std::string wrong[] = {"", IndexFileBytes({{"AUDI", 2}, {"FORD", 1}}),
                                 IndexFileBytes({{"AUDI", 2}, {"BMW", 1}, {"FORD", 1}}), right + "x"};
    for (const std::string& index : wrong) {
        Scenario s;
        s.Put("SYMBOLS.AUT", kThreeMakes);
        s.Put("SYMBOLS.KWX", index);
        // C followed by 0 abandons the choice before any edit, so the mended index can only come
        // from making the selection.
        s.Keys('C', "0", Enter, 'Z');
        RunResult r = s.Run(VehcodesMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(s.File("SYMBOLS.KWX"), right);
        EXPECT_EQ(s.File("SYMBOLS.AUT"), kThreeMakes);
    }
}

// A directory that takes no new file and holds no index: nothing can write
// one there, which the agent is told, and the program goes on.
TEST(VehcodesStartup, NoIndexCanBeWrittenInAReadOnlyDirectoryWithoutOne) {
    struct Case {
        const char* what;
        std::vector<int> keys;
    };
    // The space dismisses the message. After G that leads back to the menu, but after C the
    // manufacturer question follows, which needs 0 and Enter before Z.
    const Case cases[] = {{"G", {'G', Shot, ' ', Shot, 'Z'}}, {"C, then 0", {'C', Shot, ' ', Shot, '0', Enter, 'Z'}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", kThreeMakes);
        chmod((s.dir + "/SYMBOLS.AUT").c_str(), 0666);
        chmod(s.root.c_str(), 0777);  // the unprivileged child leaves its screens there
        // Without write permission on the directory no file can be created in it, although the
        // data file itself stays writable.
        chmod(s.dir.c_str(), 0555);
        s.keys = c.keys;
        // Root is not held back by directory permissions, so the run has to take place as another
        // user for the mode to matter.
        RunResult r = s.Run(RunAsNobody<VehcodesMain>);
        // Restored before the first ASSERT, since a failing one leaves the test at once and the
        // directory would stay read-only.
        chmod(s.dir.c_str(), 0755);
        ASSERT_NE(r.exitCode, kCannotDropRoot);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.shots.size(), 3u);
        EXPECT_TRUE(Shows(r.shots[0], "UNABLE TO WRITE SYMBOLS.KWX IN THIS DIRECTORY."));
        EXPECT_FALSE(Shows(r.shots[1], "UNABLE TO WRITE"));
        // Not even a lock file appears, unlike after a re-index in a writable directory.
        EXPECT_EQ(s.List(), std::vector<std::string>{"SYMBOLS.AUT"});
        EXPECT_EQ(s.File("SYMBOLS.AUT"), kThreeMakes);
    }
}

// Twelve manufacturers; the fifth and the twelfth have no models, so a
// choice of either ends in the message and shows which one was taken.
std::string TwelveMakes() {
    const char* names[] = {"ALFA", "AUDI", "BMW",   "FIAT", "FORD", "HONDA",
                           "JEEP", "KIA",  "MAZDA", "OPEL", "SAAB", "VOLVO"};
    std::vector<Group> groups;
    for (int i = 0; i < 12; ++i) {
        Group g{names[i], {}};
        // Counted from 0, 4 and 11 are FORD and VOLVO, the fifth and twelfth names.
        if (i != 4 && i != 11) g.models = {std::string(names[i]) + " 1", std::string(names[i]) + " 2"};
        groups.push_back(g);
    }
    return SymbolFileBytes(groups);
}

TEST(VehcodesStartup, ManufacturerChoiceTakesZeroToTheCountOnly) {
    Scenario s;
    s.Put("SYMBOLS.AUT", TwelveMakes());
    // The field holds two characters: 05 and 12 are taken as soon as it is full, while 5 and 0
    // need Enter. 13 is one above the count of twelve.
    s.Keys('c', Shot, "13", "-1", "A", Enter, Enter, Shot,  // each asked again
           "5", Enter, Shot, ' ',                           // the fifth: no models
           'E', "05", Shot, ' ',                            // 05 fills the field
           'C', "12", Shot, ' ',                            // the last
           'e', "0", Enter, Shot, 'Z');                     // 0 abandons
    RunResult r = s.Run(VehcodesMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.shots.size(), 7u);

    const ScreenShot& choice = r.shots[0];
    EXPECT_EQ(ShotText(choice, 1, 1, 12), "DATE: 3/5/92");
    EXPECT_EQ(choice.text[2], Place(std::string(80, ' '), 30, "EDITING CAR SYMBOLS"));
    EXPECT_EQ(choice.attr[2][0], 112);
    EXPECT_EQ(choice.attr[2][79], 112);
    // The prompt starts at column 16 and its words end at 43. The six blanks reach to 49, so the
    // field at 46 and 47 has two blanks on each side.
    EXPECT_EQ(
        choice.text[24],
        Place(Place(std::string(80, ' '), 16, "ENTER NUMBER OF MANUFACTURER      (0 to Abandon)"), 46, "__"));
    EXPECT_EQ(choice.attr[24][0], 112);
    EXPECT_EQ(choice.cursorCol, 46);
    EXPECT_EQ(choice.cursorRow, 25);

    // Still asking, the field empty again: nothing was taken.
    EXPECT_EQ(r.shots[1].text[2], choice.text[2]);
    EXPECT_EQ(ShotText(r.shots[1], 46, 25, 2), "__");
    EXPECT_FALSE(Shows(r.shots[1], "THERE ARE NO MODELS"));

    // Shots 2 and 3 come from 5 and 05, which must mean the same manufacturer, and shot 4 from 12,
    // the highest number allowed.
    for (int i : {2, 3, 4})
        EXPECT_TRUE(Shows(r.shots[size_t(i)], "THERE ARE NO MODELS FOR THIS MANUFACTURER.")) << i;
    EXPECT_TRUE(IsMenu(r.shots[5]));
    EXPECT_EQ(s.File("SYMBOLS.AUT"), TwelveMakes());
    // Nothing changed; the index, missing at the start, was made to match.
    EXPECT_EQ(s.File("SYMBOLS.KWX"),
              IndexFileBytes({{"ALFA", 2}, {"AUDI", 2}, {"BMW", 2}, {"FIAT", 2}, {"FORD", 0}, {"HONDA", 2},
                              {"JEEP", 2}, {"KIA", 2}, {"MAZDA", 2}, {"OPEL", 2}, {"SAAB", 2}, {"VOLVO", 0}}));
}

TEST(VehcodesStartup, ChoiceTitlesForAddAndDeleteModels) {
    struct Case {
        int key;
        int col;
        const char* title;
    };
    const Case cases[] = {{'B', 28, "ADDING MODELS & SYMBOLS"}, {'E', 28, "DELETE MODELS & SYMBOLS"}};
    for (const Case& c : cases) {
        Scenario s;
        s.Put("SYMBOLS.AUT", kThreeMakes);
        s.Keys(c.key, Shot, "0", Enter, 'Z');
        RunResult r = s.Run(VehcodesMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Compares the whole row, so a title one column off or a leftover character fails too.
        EXPECT_EQ(r.shots[0].text[2], Place(std::string(80, ' '), c.col, c.title));
    }
}

}  // namespace
