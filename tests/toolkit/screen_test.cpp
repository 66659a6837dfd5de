// The screen primitives, the key readers and the date.
#include <gtest/gtest.h>

#include "tests/support/scenario.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/date.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"
#include "toolkit/text/numbers.h"
#include "toolkit/text/text.h"

namespace {

// Drives the text screen, the key readers, the date and the number parser, and checks what they
// leave behind. Tests on the fixture call Start first, which resets the shared colour and display
// settings and loads the scripted keys and date. The code under test then draws, and the checks
// look at the raw cells, a screen shot, the cursor, the bell count or globals such as LastKey and
// CurrentDate. The number conversions at the end need no screen.
struct ScreenTest : ::testing::Test {
    void Start(std::vector<int> keys = {}, ScriptDate date = {}) {
        colours = ColourScheme{};
        display = DisplayConfig{};
        StartScript(keys, date);
        // Leaves the attribute at 0 * 16 + 15 = 15, which later checks of TextAttr rely on.
        TextBackground(0);
        TextColor(15);
    }
    static std::string Text(int col, int row, int len) { return ShotText(TakeScreenShot(), col, row, len); }
    // Columns and rows count from 1, and a cell is two bytes, character first and attribute
    // second. Column 1 of row 2 is at (80 + 0) * 2 = 160, its attribute at 161.
    static uint8_t Char(int col, int row) { return ScreenCells()[((row - 1) * 80 + col - 1) * 2]; }
    static uint8_t Attr(int col, int row) { return ScreenCells()[((row - 1) * 80 + col - 1) * 2 + 1]; }
};

TEST_F(ScreenTest, ClearRowsOutOfOrderBlanksTheWholeScreen) {
    Start();
    WriteAt(1, 1, 7, "X");
    WriteAt(80, 25, 7, "Y");
    TextBackground(1);
    ClearRows(5, 3);
    EXPECT_EQ(Char(1, 1), ' ');
    EXPECT_EQ(Char(80, 25), ' ');
    // Background 1 over the text colour 15 set by Start: 1 * 16 + 15 = 0x1F.
    EXPECT_EQ(Attr(40, 12), 0x1F);
}

TEST_F(ScreenTest, WriteAtRunsOnIntoTheNextRowAndLeavesTheCursor) {
    Start();
    GotoXY(3, 3);
    // Columns 75 to 80 hold six characters, so the other four go to the start of row 2.
    WriteAt(75, 1, 112, "ABCDEFGHIJ");
    EXPECT_EQ(Text(75, 1, 6), "ABCDEF");
    EXPECT_EQ(Text(1, 2, 4), "GHIJ");
    EXPECT_EQ(Attr(4, 2), 112);
    EXPECT_EQ(WhereX(), 3);
    EXPECT_EQ(WhereY(), 3);
    EXPECT_EQ(TextAttr(), 15);
}

TEST_F(ScreenTest, WriteAtTakesEightyCharactersAndStopsAtTheLastCell) {
    Start();
    WriteAt(1, 5, 7, std::string(100, 'Q'));
    EXPECT_EQ(Text(1, 5, 80), std::string(80, 'Q'));
    EXPECT_EQ(Char(1, 6), ' ');
    WriteAt(79, 25, 7, "ABCD");             // cells past row 25 are not written
    EXPECT_EQ(Text(79, 25, 2), "AB");
    WriteAt(1, 7, 7, "");
    EXPECT_EQ(Text(1, 7, 80), std::string(80, ' '));
}

TEST_F(ScreenTest, DrawBoxFramesWithDoubleLines) {
    Start();
    DrawBox(32, 12, 47, 14);
    EXPECT_EQ(Char(32, 12), 201);
    EXPECT_EQ(Char(47, 12), 187);
    EXPECT_EQ(Char(32, 14), 200);
    EXPECT_EQ(Char(47, 14), 188);
    for (int col = 33; col <= 46; ++col) {
        EXPECT_EQ(Char(col, 12), 205) << col;
        EXPECT_EQ(Char(col, 14), 205) << col;
    }
    EXPECT_EQ(Char(32, 13), 186);
    EXPECT_EQ(Char(47, 13), 186);
    DrawBox(1, 1, 2, 2);                    // the four corners only
    EXPECT_EQ(Char(1, 1), 201);
    EXPECT_EQ(Char(2, 2), 188);
}

TEST_F(ScreenTest, ReadAllowedKeyUpperCasesAndRingsOnRefusedKeys) {
    // '6' is not allowed and the first Up meets an empty CommandKeys, so both ring before 'z' is
    // taken. The last Up stays in the script for the second read, where 72 is a command key: the
    // result is 0 and the code is in LastKey.
    Start({'6', Up, 'z', Up});
    AllowedChars.Set({'1', '2', '3', '4', '5', 'Z'});
    CommandKeys.Clear();
    EXPECT_EQ(ReadAllowedKey(), 'Z');
    EXPECT_EQ(ScriptBells(), 2);
    EXPECT_EQ(LastKey, 0);
    CommandKeys.Set({72});
    EXPECT_EQ(ReadAllowedKey(), 0);
    EXPECT_EQ(LastKey, 72);
}

TEST_F(ScreenTest, ReadYesNoKeyShowsTheBlockCursorWhileWaiting) {
    Start({'x', 'y', Shot});
    CommandKeys.Clear();
    EXPECT_EQ(ReadYesNoKey(10, 5), 'Y');
    EXPECT_EQ(ScriptBells(), 1);
    EXPECT_EQ(CursorStartLine(), 32);       // hidden again afterwards
}

TEST_F(ScreenTest, PleaseWaitBlinksInsideItsBoxAndLeavesWhiteOnTextBackground) {
    Start();
    PleaseWait();
    EXPECT_EQ(Text(33, 13, 14), " PLEASE WAIT. ");
    // 240 is the box's 112 plus 128, the blink bit.
    EXPECT_EQ(Attr(33, 13), 240);
    EXPECT_EQ(Attr(32, 12), 112);
    EXPECT_EQ(TextAttr(), 15);
}

TEST_F(ScreenTest, EnterDateHasNoLeadingZeros) {
    struct Case {
        ScriptDate date;
        const char* want;
    };
    // The year is not simply its last two digits: 2005 gives 5, and 2105 gives 10.
    const Case cases[] = {
        {{1992, 3, 5}, "3/5/92"}, {{1991, 12, 25}, "12/25/91"}, {{2005, 1, 9}, "1/9/5"},
        {{2024, 2, 1}, "2/1/24"}, {{2105, 6, 30}, "6/30/10"},
    };
    for (const Case& c : cases) {
        Start({}, c.date);
        EnterDate();
        EXPECT_EQ(CurrentDate, c.want) << c.date.year;
        // Column 7 is where the value stands after the six characters of "DATE: " when the label
        // starts in column 1.
        EXPECT_EQ(Text(7, 4, int(CurrentDate.size())), c.want);
    }
}

TEST_F(ScreenTest, ShowDateLabelsAndValue) {
    Start();
    CurrentDate = "3/5/92";
    ShowDate(1, 4);
    EXPECT_EQ(Text(1, 4, 12), "DATE: 3/5/92");
    EXPECT_EQ(Attr(1, 4), 7);
    EXPECT_EQ(Attr(7, 4), 15);
}

TEST(WholeNumber, Conversions) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    // Blanks may lead but not follow. Decimal must fit 32 signed bits, while hex after $ may fill
    // all 32, so $ffffffff is -1 and a ninth digit in $100000000 fails.
    const Case cases[] = {
        {"42", true, 42},        {"  7", true, 7},       {"-5", true, -5},        {"+3", true, 3},
        {"05", true, 5},         {"$1F", true, 31},      {"$ffffffff", true, -1}, {"", false, 0},
        {"   ", false, 0},       {"12AB", false, 0},     {"7 ", false, 0},        {"-", false, 0},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},
        {"$100000000", false, 0}, {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(ParseWholeNumber(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

}  // namespace
