// The symbol grid: every key sequence of a year and the code it stores, the
// cell it shows, the bells, where the grid waits next and how it is left;
// the symbol cells of every code; the grid's screen and its prompts.
//
// Each case runs the grid in this process with the scripted console on a
// model whose 20 years all hold the high-performance K (code 75 + 127), so
// that a code left unchanged is told from one that was rewritten.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbols/screens/screens.h"
#include "tests/support/scenario.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/key_reading.h"

namespace {

constexpr uint8_t kBefore = 'K' + 127;
constexpr int kGridRow = 16;

struct GridRun {
    std::string symbols;
    ScreenShot screen;  // when the grid has returned
    std::vector<ScreenShot> shots;
    int bells = 0;
    uint8_t lastKey = 0;
};

// The keys, then a snapshot at the next key wait and Down to end the grid;
// a tail that a correct grid never reads keeps a wrong one from running the
// script dry.
GridRun RunGrid(std::vector<int> keys, std::string symbols = std::string(20, char(kBefore))) {
    for (int k : {Shot, Down, Enter, Enter, Down}) keys.push_back(k);
    StartScript(keys);
    TextColor(15);
    EditSymbolGrid(kGridRow, symbols);
    GridRun run;
    run.lastKey = LastKey;
    run.symbols = symbols;
    run.screen = TakeScreenShot();
    run.shots = ScriptShots();
    run.bells = ScriptBells();
    return run;
}

std::vector<int> Rights(int n) { return std::vector<int>(size_t(n), Right); }

std::vector<int> Then(std::vector<int> a, std::initializer_list<int> b) {
    a.insert(a.end(), b);
    return a;
}

TEST(SymbolGrid, KeyTable) {
    struct Case {
        std::vector<int> keys;
        int year;           // the year looked at, 1 = 1975
        int code;           // stored there
        const char* cells;  // the three cells shown there
        int bells;
        int next;      // the year the grid waits at next; 0 when it has ended
        uint8_t left;  // LastKey on leaving (80: the Down the harness adds)
    };
    const Case cases[] = {
        // Keys that move on without a symbol.
        {{Enter}, 1, kBefore, " K*", 0, 2, 80},
        {{Right}, 1, kBefore, " K*", 0, 2, 80},
        {{Right, Left}, 2, kBefore, " K*", 0, 1, 80},
        {{Left}, 1, kBefore, " K*", 0, 1, 80},  // nothing before 1975
        // No symbol; never high performance: the "*" is a refused first key of 1976.
        {{'-'}, 1, '-', " - ", 0, 2, 80},
        {{'-', '*'}, 1, '-', " - ", 1, 2, 80},
        // One-character symbols: the character, then Enter or "*".
        {{'3', Enter}, 1, '3', " 3 ", 0, 2, 80},
        {{'8', '*'}, 1, '8' + 127, " 8*", 0, 2, 80},
        {{'F', Enter}, 1, 'F', " F ", 0, 2, 80},
        {{'h', '*'}, 1, 'H' + 127, " H*", 0, 2, 80},
        {{'J', Enter}, 1, 'J', " J ", 0, 2, 80},
        {{'z', '*'}, 1, 'Z' + 127, " Z*", 0, 2, 80},
        {{'f', 'x', Down, Enter}, 1, 'F', " F ", 2, 2, 80},  // only Enter or "*" answer
        // 1, 2 and 9 alone.
        {{'1', Enter}, 1, '1', " 1 ", 0, 2, 80},
        {{'2', '*'}, 1, '2' + 127, " 2*", 0, 2, 80},
        {{'9', Enter}, 1, '9', " 9 ", 0, 2, 80},
        // Two-character symbols, then Enter or "*".
        {{'1', '1', Enter}, 1, 1, "11 ", 0, 2, 80},
        {{'1', '2', Enter}, 1, 2, "12 ", 0, 2, 80},
        {{'1', '2', '*'}, 1, 2 + 127, "12*", 0, 2, 80},
        {{'1', '9', '*'}, 1, 9 + 127, "19*", 0, 2, 80},
        {{'2', '0', Enter}, 1, 10, "20 ", 0, 2, 80},
        {{'2', '4', Enter}, 1, 14, "24 ", 0, 2, 80},
        {{'2', '3', '*'}, 1, 13 + 127, "23*", 0, 2, 80},
        {{'9', 'A', Enter}, 1, 58, "9A ", 0, 2, 80},
        {{'9', 'c', '*'}, 1, 60 + 127, "9C*", 0, 2, 80},
        {{'9', 'E', Enter}, 1, 62, "9E ", 0, 2, 80},
        // A second key that is not a symbol keeps the year's code.
        {{'1', Esc}, 1, kBefore, " K*", 0, 2, 80},
        {{'2', Right}, 1, kBefore, " K*", 0, 2, 80},
        {{Right, '9', Left}, 2, kBefore, " K*", 0, 1, 80},
        {{'1', Left}, 1, kBefore, " K*", 0, 1, 80},
        {{'1', Up}, 1, kBefore, " K*", 0, 0, 72},
        {{'9', Down}, 1, kBefore, " K*", 0, 0, 80},
        // The ends of the row.
        {Then(Rights(19), {Right}), 20, kBefore, " K*", 0, 0, 77},
        {Then(Rights(19), {'3', Enter}), 20, '3', " 3 ", 0, 0, 0},
        {Then(Rights(19), {'1', Esc}), 20, kBefore, " K*", 0, 0, 0},
        {Then(Rights(19), {'2', '2', '*'}), 20, 12 + 127, "22*", 0, 0, 0},
        {{Up}, 1, kBefore, " K*", 0, 0, 72},
        {{Down}, 1, kBefore, " K*", 0, 0, 80},
        {{Esc}, 1, kBefore, " K*", 0, 0, 27},
        // Refused keys ring and are not taken.
        {{'0'}, 1, kBefore, " K*", 1, 1, 80},
        {{'A'}, 1, kBefore, " K*", 1, 1, 80},
        {{'e'}, 1, kBefore, " K*", 1, 1, 80},
        {{'I'}, 1, kBefore, " K*", 1, 1, 80},
        {{'*', ' ', PgDn, Home}, 1, kBefore, " K*", 4, 1, 80},
        {{'2', '5', '4', Enter}, 1, 14, "24 ", 1, 2, 80},
        {{'9', '5', 'F', 'B', '*'}, 1, 59 + 127, "9B*", 2, 2, 80},
        {{'1', '0', 'A', '7', Enter}, 1, 7, "17 ", 2, 2, 80},
        {{'2', Home, '1', Enter}, 1, 11, "21 ", 1, 2, 80},
    };
    for (const Case& c : cases) {
        std::string keys;
        for (int k : c.keys)
            keys += (k >= 32 && k < 127 ? std::string(1, char(k)) : "<" + std::to_string(k) + ">");
        SCOPED_TRACE("keys " + keys);
        GridRun run = RunGrid(c.keys);
        for (int year = 1; year <= 20; ++year)
            EXPECT_EQ(uint8_t(run.symbols[size_t(year - 1)]), year == c.year ? c.code : kBefore)
                << "year " << year;
        int col = 4 * c.year - 3;
        EXPECT_EQ(ShotText(run.screen, col, kGridRow, 3), c.cells);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(run.screen.attr[kGridRow - 1][col - 1 + k], 15);
        EXPECT_EQ(run.bells, c.bells);
        EXPECT_EQ(run.lastKey, c.left);
        if (c.next == 0) {
            EXPECT_TRUE(run.shots.empty()) << "the grid waited for another key";
        } else {
            ASSERT_EQ(run.shots.size(), 1u);
            EXPECT_EQ(run.shots[0].cursorCol, 4 * c.next - 3);
            EXPECT_EQ(run.shots[0].cursorRow, kGridRow);
        }
    }
}

TEST(SymbolGrid, NewModelAcceptedAtOnceKeepsNoSymbolForEveryYear) {
    GridRun run = RunGrid({Down}, std::string(20, '-'));
    EXPECT_EQ(run.symbols, std::string(20, '-'));
    for (int year = 1; year <= 20; ++year) EXPECT_EQ(ShotText(run.screen, 4 * year - 3, kGridRow, 4), " -  ");
}

TEST(SymbolGrid, EveryYearInTurnThenMovingOnPastTheLast) {
    const std::string typed = "3\r1\r12\r2*24*9B\r-F*Z\r-";
    std::vector<int> keys;
    for (int pass = 0; pass < 2; ++pass)
        for (char k : typed) keys.push_back(uint8_t(k));
    keys.back() = Right;  // 1994 left as it was, moving past it with Right
    GridRun run = RunGrid(keys, std::string(20, '-'));
    std::string want = {'3', '1', 2, char('2' + 127), char(14 + 127), 59, '-', char('F' + 127), 'Z', '-'};
    want += want;
    EXPECT_EQ(run.symbols, want);
    EXPECT_EQ(run.lastKey, 77);
    EXPECT_TRUE(run.shots.empty());
    std::string row;
    for (int pass = 0; pass < 2; ++pass)
        for (const char* cell : {" 3 ", " 1 ", "12 ", " 2*", "24*", "9B ", " - ", " F*", " Z ", " - "})
            row += std::string(cell) + " ";
    EXPECT_EQ(run.screen.text[kGridRow - 1], row);
}

TEST(ShowSymbol, EveryKindOfCode) {
    struct Case {
        int code;
        const char* cells;
    };
    const Case cases[] = {
        {1, "11 "},   {9, "19 "},   {10, "20 "},  {14, "24 "},  {19, "29 "},  {29, "2C "},  {45, " - "},
        {49, " 1 "},  {57, " 9 "},  {58, "9A "},  {62, "9E "},  {70, " F "},  {90, " Z "},  {128, "11*"},
        {136, "19*"}, {137, "20*"}, {141, "24*"}, {156, "2C*"}, {172, " -*"}, {176, " 1*"}, {184, " 9*"},
        {185, "9A*"}, {189, "9E*"}, {197, " F*"}, {217, " Z*"},
    };
    for (const Case& c : cases) {
        StartScript({});
        GotoXY(5, 16);
        ShowSymbol(uint8_t(c.code));
        ScreenShot shot = TakeScreenShot();
        EXPECT_EQ(ShotText(shot, 5, 16, 3), c.cells) << "code " << c.code;
        EXPECT_EQ(shot.cursorCol, 8) << "code " << c.code;
    }
}

TEST(SymbolGrid, ScreenLegendAndPrompts) {
    // "3" waits for Enter or "*" in the cell's second column; "1" waits for
    // its second key there, and "12" for Enter or "*" in the marker column.
    GridRun run = RunGrid({Shot, '3', Shot, Enter, '1', Shot, '2', Shot, '*', Right, Right});
    ASSERT_EQ(run.shots.size(), 5u);
    const int wantCol[] = {1, 2, 6, 7, 17};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.shots[i].cursorCol, wantCol[i]) << i;
        EXPECT_EQ(run.shots[i].cursorRow, kGridRow) << i;
        EXPECT_NE(run.shots[i].cursorStart, 32) << i;  // the cursor shows
    }
    const ScreenShot& s = run.shots[0];
    EXPECT_EQ(s.text[4], "ENTER THE SYMBOLS FOR THE YEARS SHOWN, or USE THE KEYS DISPLAYED BELOW          ");
    EXPECT_EQ(s.text[5],
              "TO MOVE FROM YEAR TO YEAR.  ENTER \"-\" FOR NO SYMBOL.                            ");
    EXPECT_EQ(s.text[7],
              "AFTER ENTERING THE SYMBOL, PRESS \"*\" IF HIGH PERFORMANCE, else PRESS Enter.     ");
    EXPECT_EQ(s.text[14], YearHeader());
    EXPECT_EQ(YearHeader(),
              " 75  76  77  78  79  80  81  82  83  84  85  86  87  88  89  90  91  92  93  94 ");
    std::string cells;
    for (int i = 0; i < 20; ++i) cells += " K* ";
    EXPECT_EQ(s.text[15], cells);
    EXPECT_EQ(s.text[23], std::string(15, ' ') + char(25) + " TO END SYMBOL EDITING, " + char(24) +
                              " TO RE-ENTER MODEL NAME," + std::string(15, ' '));
    EXPECT_EQ(s.text[24], std::string(13, ' ') + "Enter/" + char(26) + " = NEXT SYMBOL, " + char(27) +
                              " = PRIOR SYMBOL, Esc = ABANDON" + std::string(13, ' '));
    EXPECT_EQ(s.attr[14][0], 112);  // the year labels in the title colours
    EXPECT_EQ(s.attr[15][0], 15);
    EXPECT_EQ(s.attr[23][0], 112);
    EXPECT_EQ(s.attr[23][15], 15);  // the key names in 15
    EXPECT_EQ(s.attr[23][40], 15);
    EXPECT_EQ(s.attr[24][13], 15);
    EXPECT_EQ(s.attr[24][19], 15);
    EXPECT_EQ(s.attr[24][36], 15);
    EXPECT_EQ(s.attr[24][54], 15);
    EXPECT_EQ(s.attr[24][57], 112);
    // Leaving clears rows 6 and 7 only.
    EXPECT_EQ(run.screen.text[5], std::string(80, ' '));
    EXPECT_EQ(run.screen.text[4], s.text[4]);
    EXPECT_EQ(run.screen.text[7], s.text[7]);
    EXPECT_EQ(run.symbols.substr(0, 2), std::string({'3', char(2 + 127)}));
}

}  // namespace
