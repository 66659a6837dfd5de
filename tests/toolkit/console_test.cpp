// The console's writing rules on the cell array: window, wrap, scroll and the
// control characters; the key reads, timed and not, and the hook of the
// next key wait.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/script.h"
#include "toolkit/screen/console.h"

namespace {

std::string RowText(int row) { return ShotText(TakeScreenShot(), 1, row, 80); }
uint8_t AttrAt(int col, int row) { return ScreenCells()[((row - 1) * 80 + col - 1) * 2 + 1]; }

TEST(Console, WindowRejectsBadCorners) {
    StartScript({});
    SetWindow(10, 5, 20, 8);
    SetWindow(30, 5, 20, 8);               // x1 > x2: ignored
    SetWindow(1, 1, 81, 25);               // beyond the screen: ignored
    EXPECT_EQ(WindowLeft(), 10);
    EXPECT_EQ(WindowBottom(), 8);
    GotoXY(12, 1);                          // outside the 11-wide window: ignored
    EXPECT_EQ(WhereX(), 1);
}

TEST(Console, WritingWrapsAndScrollsInsideTheWindow) {
    StartScript({});
    SetWindow(1, 1, 80, 25);
    WriteText("TOP");
    SetWindow(5, 10, 8, 11);               // 4 columns, 2 rows
    TextBackground(1);
    TextColor(14);
    WriteText("ABCDEFGHIJ");                // ABCD / EFGH, then scroll: EFGH / IJ
    EXPECT_EQ(RowText(10).substr(4, 4), "EFGH");
    EXPECT_EQ(RowText(11).substr(4, 4), "IJ  ");
    EXPECT_EQ(AttrAt(7, 11), 0x1E);         // the new row is blank in the current attribute
    EXPECT_EQ(RowText(1).substr(0, 3), "TOP");  // outside the window untouched
    EXPECT_EQ(RowText(10).substr(0, 4), "    ");
}

TEST(Console, ControlCharacters) {
    StartScript({});
    WriteText("AB\rX");                     // CR back to column 1
    EXPECT_EQ(RowText(1).substr(0, 2), "XB");
    WriteText("\nY");                        // LF one row down, same column
    EXPECT_EQ(RowText(2).substr(0, 3), " Y ");
    WriteText("\b\bZ");                      // BS one column left
    EXPECT_EQ(RowText(2).substr(0, 3), "ZY ");
    WriteText("\a");                         // the bell writes nothing
    EXPECT_EQ(ScriptBells(), 1);
    EXPECT_EQ(RowText(2).substr(0, 3), "ZY ");
    GotoXY(1, 3);
    WriteText("\b");                         // BS at the first column stays
    EXPECT_EQ(WhereX(), 1);
}

TEST(Console, LastCellOfTheScreenScrollsUp) {
    StartScript({});
    GotoXY(1, 1);
    WriteText("FIRST");
    GotoXY(80, 25);
    WriteText("*");
    EXPECT_EQ(RowText(24)[79], '*');
    EXPECT_EQ(RowText(25), std::string(80, ' '));
}

TEST(Console, ClearToEndOfLineKeepsTheCursor) {
    StartScript({});
    WriteText("ABCDEF");
    GotoXY(3, 1);
    TextBackground(4);
    ClearToEndOfLine();
    EXPECT_EQ(RowText(1).substr(0, 6), "AB    ");
    EXPECT_EQ(AttrAt(80, 1), 0x47);
    EXPECT_EQ(WhereX(), 3);
}

TEST(Console, TextColourAboveFifteenBlinks) {
    StartScript({});
    TextBackground(7);
    TextColor(128);
    EXPECT_EQ(TextAttr(), 240);
    TextColor(15);
    EXPECT_EQ(TextAttr(), 127);
    TextBackground(9);                      // background mod 8
    EXPECT_EQ(TextAttr(), 0x1F);
}

TEST(Console, ExtendedKeyReadsAsZeroThenScanCode) {
    StartScript({Ext(72), 'a'});
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), 72);
    EXPECT_EQ(ReadKey(), 'a');
}

// Timed and untimed reads in turn over one key list: a key in the list is
// there at once for either; at kIdle every timed read runs out, and the
// next untimed read passes over it.
TEST(Console, TimedReadsTakeWhatIsTypedAndRunOutAtIdle) {
    struct Step {
        bool timed;
        int want;  // the key read, or kNoKey
    };
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::vector<Step> steps;
        int timedOut;
    };
    const Case cases[] = {
        {"a key typed is taken at once", {'a', 'b'}, {{true, 'a'}, {false, 'b'}}, 0},
        {"idle: timed reads run out, an untimed one reads on",
         {kIdle, 'z'}, {{true, kNoKey}, {true, kNoKey}, {false, 'z'}}, 2},
        {"an extended key read timed gives its scan code next, timed or not",
         {Ext(72), Ext(80)}, {{true, 0}, {true, 72}, {true, 0}, {false, 80}}, 0},
        {"a snapshot before idle is taken, idle stays",
         {kSnapshot, kIdle, 27}, {{true, kNoKey}, {false, 27}}, 1},
        {"idle passed over, then a key for a timed read", {kIdle, 'x', kIdle, 'y'},
         {{false, 'x'}, {true, kNoKey}, {false, 'y'}}, 1},
    };
    for (const Case& c : cases) {
        StartScript(c.keys);
        size_t at = 0;
        for (const Step& step : c.steps) {
            int got = kNoKey;
            if (step.timed) {
                uint8_t key = 0;
                if (ReadKeyWithin(5, key)) got = key;
            } else {
                got = ReadKey();
            }
            EXPECT_EQ(got, step.want) << c.what << ", step " << at;
            ++at;
        }
        EXPECT_EQ(ScriptTimedWaits(), c.timedOut) << c.what;
    }
}

int hookRuns = 0;
void CountHook() {
    ++hookRuns;
    WriteText("H");
}

// The hook of the next key wait runs once, before the wait, and survives
// the installing of a backend.
TEST(Console, TheNextKeyWaitsHookRunsOnce) {
    hookRuns = 0;
    AtNextKeyWait(CountHook);
    StartScript({kSnapshot, 'a', 'b'});
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 'b');
    EXPECT_EQ(hookRuns, 1);
    ASSERT_EQ(ScriptShots().size(), 1u);
    EXPECT_EQ(ScriptShots()[0].text[0][0], 'H');  // drawn before the wait
    AtNextKeyWait(CountHook);
    StartScript({kIdle});
    uint8_t key = 0;
    EXPECT_FALSE(ReadKeyWithin(0, key));
    EXPECT_EQ(hookRuns, 2);
}

}  // namespace
