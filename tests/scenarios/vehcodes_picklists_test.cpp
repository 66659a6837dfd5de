// The car symbol utility's model pick lists, edit (selection C) and delete
// (selection E), through the program's real entry with the scripted
// console: pages of 40, the paging keys, numbers of one and two digits, the
// questions on Esc, and SYMBOLS.AUT and SYMBOLS.KWX byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/vehcodes_screens.h"

namespace {

// The two underscores at the left are the field the number is typed into, which is why the tests
// expect the cursor at column 1 of row 24. The spacing matters as well: the colour checks pick out
// the key names by column, so Enter has to start at 39 and Esc at 60.
const std::string kEditLegend =
    "__     ENTER NUMBER OF MODEL TO EDIT, Enter = EXIT & SAVE, Esc = ABANDON,       ";
// The longer wording moves the key names: here Enter stands in columns 45 to 49 and Esc in 66 to
// 68, the columns the delete test probes.
const std::string kDeleteLegend =
    "__ ENTER NUMBER OF MODEL TO DELETE\\RESTORE, Enter = EXIT & SAVE, Esc = ABANDON, ";
const std::string kPagingLegend =
    "   PgUp = PRIOR PAGE, PgDn = NEXT PAGE, Home = TOP OF LIST, End = END OF LIST   ";

// Both numbers are right-aligned to three places, so the line is 15 characters long for any page
// below 100, as in "Page   2 of   3". The tests compare exactly those 15 characters, leaving the
// manufacturer at column 50 to its own check.
std::string PageLine(int page, int pages) {
    std::string line = "Page " + std::string(page < 10 ? "  " : " ") + std::to_string(page) + " of ";
    return line + std::string(pages < 10 ? "  " : " ") + std::to_string(pages);
}

// The zero keeps the names in number order when sorted as text, so list position n holds the name
// made from n. ExpectPage depends on that to work out a name from a position.
std::string ModelName(int n) { return (n < 10 ? "MODEL 0" : "MODEL ") + std::to_string(n); }

// The number shown beside an entry counts from 1 on each page; it is not the position in the whole
// list.
std::string Number(int k) { return std::string(k < 10 ? "  " : " ") + std::to_string(k); }

// Rows 4 to 23 of a page whose first entry is list position first.
void ExpectPage(const ScreenShot& shot, int first, int count) {
    // All 40 places are checked even on a short page, so an entry left over from the page shown
    // before fails the test.
    for (int k = 1; k <= 40; ++k) {
        // Entries 1 to 20 fill the left column and 21 to 40 the one at column 41, both from row 4
        // down. Entry 25 is thus at column 41, row 25 - 17 = 8.
        int col = k <= 20 ? 1 : 41, row = k <= 20 ? 3 + k : k - 17;
        int n = first + k - 1;
        // A place past the end of the list must be twelve blanks; twelve is the width of "  1
        // MODEL 01".
        std::string want = n <= count ? Number(k) + " " + ModelName(n) : "";
        want.resize(12, ' ');
        EXPECT_EQ(ShotText(shot, col, row, 12), want) << "entry " << k;
    }
}

// Forty is the largest list that still fits one page, so PgDn, PgUp and End must all leave the
// same page standing.
TEST(EditModels, FortyModelsMakeOnePage) {
    Outcome run = RunKeys(WithModels(40), 'C', "2", Enter, Shot, PgDn, Shot, PgUp, Shot, End, Shot, Esc, 'Z');
    // Four Shot keys give five shots, because the run adds the last screen itself; the other tests
    // count the same way.
    ASSERT_EQ(run.r.shots.size(), 5u);
    const ScreenShot& s = run.r.shots[0];
    EXPECT_EQ(s.text[0], Place(Pad("DATE: 3/5/92"), 62, "MODELS IN LIST:  40"));
    EXPECT_EQ(s.text[1], Place(Pad(PageLine(1, 1)), 50, "MANUFACTURER: FORD"));
    EXPECT_EQ(s.text[2], Place(Pad(""), 30, "EDITING CAR SYMBOLS"));
    EXPECT_EQ(s.text[3], Place(Pad("  1 MODEL 01"), 41, " 21 MODEL 21"));
    EXPECT_EQ(s.text[22], Place(Pad(" 20 MODEL 20"), 41, " 40 MODEL 40"));
    ExpectPage(s, 1, 40);
    EXPECT_EQ(s.text[23], kEditLegend);
    EXPECT_EQ(s.text[24], kPagingLegend);
    // Takes screen columns and rows counted from 1 and turns them into the array's indexes counted
    // from 0.
    auto attr = [&](int col, int row) { return s.attr[row - 1][col - 1]; };
    EXPECT_EQ(attr(1, 4), kValue);
    EXPECT_EQ(attr(5, 4), kLabel);
    EXPECT_EQ(attr(45, 23), kLabel);
    EXPECT_EQ(attr(50, 2), kValue);
    EXPECT_EQ(attr(3, 24), kPrompt);
    // These are the first and last letters of Enter and Esc in the legend, so a highlight that
    // starts late or stops early is caught. The next loop does likewise for the paging keys.
    for (int col : {39, 43, 60, 62}) EXPECT_EQ(attr(col, 24), 15) << col;
    for (int col : {4, 23, 41, 61, 63}) EXPECT_EQ(attr(col, 25), 15) << col;
    EXPECT_EQ(attr(1, 25), kPrompt);
    EXPECT_EQ(attr(64, 25), kPrompt);
    EXPECT_EQ(s.cursorCol, 1);
    EXPECT_EQ(s.cursorRow, 24);
    // Shot 4 is left out because by then Esc has closed the list.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(run.r.shots[i].text[1].substr(0, 15), PageLine(1, 1)) << i;
        ExpectPage(run.r.shots[i], 1, 40);
    }
    // Esc before any choice asks nothing and writes nothing.
    EXPECT_EQ(run.r.exitCode, 0) << run.r.err;
    EXPECT_EQ(run.data, DataFile(WithModels(40)));
    EXPECT_EQ(run.index, OldIndex(WithModels(40)));
}

// One model more than a page holds. With two pages, PgDn on the last wraps to the first and PgUp
// on the first wraps to the last.
TEST(EditModels, FortyOneModelsMakeTwoPagesThatWrap) {
    Outcome run =
        RunKeys(WithModels(41), 'C', "2", Enter, Shot, PgDn, Shot, PgDn, Shot, PgUp, Shot, Esc, 'Z');
    ASSERT_EQ(run.r.shots.size(), 5u);
    const int wantPage[] = {1, 2, 1, 2};
    for (size_t i = 0; i < 4; ++i) {
        const ScreenShot& s = run.r.shots[i];
        EXPECT_EQ(s.text[1].substr(0, 15), PageLine(wantPage[i], 2)) << i;
        EXPECT_EQ(ShotText(s, 62, 1, 19), "MODELS IN LIST:  41");
        ExpectPage(s, wantPage[i] == 1 ? 1 : 41, 41);
    }
    // Position 41 is numbered 1 again on its own page, and the row below it must be blank.
    EXPECT_EQ(run.r.shots[1].text[3], Pad("  1 MODEL 41"));
    EXPECT_EQ(run.r.shots[1].text[4], Pad(""));
    EXPECT_EQ(run.data, DataFile(WithModels(41)));
}

TEST(EditModels, EightyFiveModelsPagingAndPicking) {
    // A lone digit waits for Enter, a second digit acts at once, and a paging key drops a digit
    // still waiting. Numbers refer to the page on show: 12 on page 2 is entry 40 + 12 = 52. On
    // page 3, which holds 81 to 85, the number 07 has no entry.
    Outcome run = RunKeys(WithModels(85), 'C', "2", Enter, End, Shot,  // 0: page 3
                          PgDn, Shot,                                  // 1: wraps to page 1
                          PgUp, Shot,                                  // 2: wraps to page 3
                          Home, Shot,                                  // 3: page 1
                          PgDn, Shot,                                  // 4: page 2
                          "5", PgDn, Shot,                             // 5: the number ignored, page 3
                          PgUp, "12", Shot,                            // 6: entry 52 opened without Enter
                          "9", "e", Enter, Down, Shot,                 // 7: back on page 2
                          "5", Enter, Shot,                            // 8: entry 45
                          Right, "z", "*", Down, End, "07", Shot,      // 9: ignored, the list stays
                          "7", Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 11u);
    const ScreenShot* s = run.r.shots.data();
    const int wantPage[] = {3, 1, 3, 1, 2, 3};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s[i].text[1].substr(0, 15), PageLine(wantPage[i], 3)) << i;
        // The first position follows from the page: page 3 starts at 2 * 40 + 1 = 81.
        ExpectPage(s[i], (wantPage[i] - 1) * 40 + 1, 85);
        EXPECT_EQ(s[i].text[23], kEditLegend) << i;
    }
    EXPECT_EQ(s[0].text[3], Pad("  1 MODEL 81"));
    EXPECT_EQ(s[0].text[7], Pad("  5 MODEL 85"));
    EXPECT_EQ(s[0].text[8], Pad(""));

    // The grid on entry 52, below the page line of the list.
    EXPECT_EQ(s[6].text[1].substr(0, 15), PageLine(2, 3));
    EXPECT_EQ(s[6].text[9], Pad("MANUFACTURER: FORD"));
    EXPECT_EQ(s[6].text[11], Pad("MODEL: MODEL 52"));
    EXPECT_EQ(s[6].text[14], kYearLabels);
    // The grid opens with the symbols the model already has, so an edit changes single cells and
    // keeps the rest.
    EXPECT_EQ(s[6].text[15], CellsOf(ModelSymbols("MODEL 52")));
    EXPECT_EQ(s[6].text[23].substr(17, 22), "TO END SYMBOL EDITING,");
    EXPECT_EQ(s[6].cursorCol, 1);
    EXPECT_EQ(s[6].cursorRow, 16);

    EXPECT_EQ(s[7].text[1].substr(0, 15), PageLine(2, 3));
    ExpectPage(s[7], 41, 85);
    EXPECT_EQ(s[7].text[23], kEditLegend);
    EXPECT_EQ(s[7].text[24], kPagingLegend);
    EXPECT_EQ(s[8].text[11], Pad("MODEL: MODEL 45"));
    EXPECT_EQ(s[9].text[1].substr(0, 15), PageLine(3, 3));
    ExpectPage(s[9], 81, 85);
    // A number without an entry is passed over silently, with no bell.
    EXPECT_EQ(s[9].bells, 0);

    // "7" and Enter on the short last page ends the screen, saving.
    std::vector<Make> want = WithModels(85);
    // Entries 52 and 45 are indexes 51 and 44. Typing 9E stores 62, which is 'E' (69) less 7, and
    // a star adds 127 to the symbol's code. The star went to the second cell because Right was
    // pressed first.
    want[1].models[51].symbols[0] = 62;
    want[1].models[44].symbols[1] = char('Z' + 127);
    EXPECT_EQ(run.r.exitCode, 0) << run.r.err;
    EXPECT_EQ(run.data, DataFile(want));
    EXPECT_EQ(run.index, OldIndex(WithModels(85)));  // symbols are not in the index
}

TEST(EditModels, EscAfterAChoiceAsksAbortEdit) {
    // The first Esc is pressed inside the grid, yet N leads back to the list and not to the grid.
    // The second Esc is pressed on the list itself.
    Outcome run = RunKeys(WithModels(5), 'C', "2", Enter, "3", Enter, "9", "a", "*", Esc, Shot, 'N', Shot,
                          Esc, Shot, 'Y', 'Z');
    ASSERT_EQ(run.r.shots.size(), 4u);
    const ScreenShot& box = run.r.shots[0];
    EXPECT_TRUE(Shows(box, "Abort Edit"));
    EXPECT_TRUE(Shows(box, "THIS OPTION ABORTS THE EDIT PROCESS."));
    EXPECT_TRUE(Shows(box, "DO YOU WANT TO ABORT EDITING Y/N ?"));
    // N: back on the list.
    ExpectPage(run.r.shots[1], 1, 5);
    EXPECT_EQ(run.r.shots[1].text[23], kEditLegend);
    EXPECT_FALSE(Shows(run.r.shots[1], "Abort Edit"));
    // Esc on the list after a choice asks again; Y writes nothing.
    EXPECT_TRUE(Shows(run.r.shots[2], "Abort Edit"));
    EXPECT_EQ(run.r.exitCode, 0) << run.r.err;
    EXPECT_EQ(run.data, DataFile(WithModels(5)));
}

TEST(EditModels, EnterAfterAnEditSaves) {
    // The two-digit symbol 19 is stored as 9, its value less 10. Up leaves the grid, and Enter on
    // the list then saves.
    Outcome run = RunKeys(WithModels(3), 'C', "2", Enter, "2", Enter, "1", "9", Enter, Up, Enter, 'Z');
    std::vector<Make> want = WithModels(3);
    want[1].models[1].symbols[0] = 9;
    EXPECT_EQ(run.r.exitCode, 0) << run.r.err;
    EXPECT_EQ(run.data, DataFile(want));
}

TEST(DeleteModels, EightyFiveModelsMarkAcrossPagesAndDelete) {
    // Marks belong to list entries, not to places on the page, so they must outlive paging. After
    // N the screen is still on page 3, and PgDn wraps to page 1. The last Enter deletes without a
    // question, unlike the manufacturers' screen.
    Outcome run = RunKeys(WithModels(85), 'E', "2", Enter, Shot,  // 0
                          "3", Enter, Shot,                       // 1: entry 3 marked
                          PgDn, "12", Shot,                       // 2: entry 52 marked, no Enter
                          End, "5", Enter, Esc, Shot,             // 3: Abandon Delete
                          'N', PgDn, Shot,                        // 4: page 1, no question
                          "3", Enter, "25", Shot,                 // 5: entry 3 restored, 25 marked
                          Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 7u);
    const ScreenShot* s = run.r.shots.data();
    EXPECT_EQ(s[0].text[0], Place(Pad("DATE: 3/5/92"), 62, "MODELS IN LIST:  85"));
    EXPECT_EQ(s[0].text[1], Place(Pad(PageLine(1, 3)), 50, "MANUFACTURER: FORD"));
    EXPECT_EQ(s[0].text[2], Place(Pad(""), 28, "DELETE MODELS & SYMBOLS"));
    EXPECT_EQ(s[0].text[23], kDeleteLegend);
    EXPECT_EQ(s[0].text[24], kPagingLegend);
    for (int col : {45, 49, 66, 68}) EXPECT_EQ(s[0].attr[23][col - 1], 15) << col;
    ExpectPage(s[0], 1, 85);

    auto nameAttr = [&](size_t shot, int col, int row) { return s[shot].attr[row - 1][col - 1]; };
    EXPECT_EQ(nameAttr(1, 5, 6), kTitle);
    EXPECT_EQ(nameAttr(1, 12, 6), kTitle);
    EXPECT_EQ(nameAttr(1, 1, 6), kValue);  // the number keeps its colour
    EXPECT_EQ(ShotText(s[1], 1, 6, 12), "  3 MODEL 03");
    EXPECT_EQ(nameAttr(1, 5, 5), kLabel);
    EXPECT_EQ(s[2].text[1].substr(0, 15), PageLine(2, 3));
    EXPECT_EQ(nameAttr(2, 5, 15), kTitle);  // 12 on page 2 is entry 52
    EXPECT_EQ(ShotText(s[2], 5, 15, 8), "MODEL 52");
    const ScreenShot& box = s[3];
    EXPECT_TRUE(Shows(box, "Abandon Delete"));
    EXPECT_TRUE(Shows(box, "DO YOU WISH TO RESTORE ALL DELETED ITEMS Y/N ?"));
    EXPECT_FALSE(Shows(s[4], "Abandon Delete"));
    EXPECT_EQ(s[4].text[1].substr(0, 15), PageLine(1, 3));
    EXPECT_EQ(nameAttr(4, 5, 6), kTitle);  // the mark on page 1 kept
    EXPECT_EQ(nameAttr(5, 5, 6), kLabel);
    // Row 25 - 17 = 8, and the name begins four columns after the number's column 41.
    EXPECT_EQ(nameAttr(5, 45, 8), kTitle);  // 25: second column, row 8
    EXPECT_EQ(ShotText(s[5], 41, 8, 12), " 25 MODEL 25");

    std::vector<Make> want = WithModels(85);
    auto& models = want[1].models;
    // Erasing from the back keeps the lower indexes valid: 84, 51 and 24 are entries 85, 52 and
    // 25. Entry 3 stays because it was restored.
    models.erase(models.begin() + 84);
    models.erase(models.begin() + 51);
    models.erase(models.begin() + 24);
    ExpectFiles(run, want);
}

// With no mark left the list is still rewritten, unchanged, and the index
// rebuilt, as after any delete.
TEST(DeleteModels, NoMarkLeftStillRewrites) {
    struct Case {
        const char* what;
        std::vector<int> keys;
    };
    // In the second case 02 is typed on page 2 and so means entry 42. Y to the question takes the
    // marks away, but the screen still ends with a rewrite.
    const Case cases[] = {
        {"a number twice, then Enter", {'E', '2', Enter, '4', Enter, '4', Enter, Enter, 'Z'}},
        {"Esc with marks, Y", {'E', '2', Enter, '4', Enter, '4', '1', PgDn, '0', '2', Esc, 'Y', 'Z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(WithModels(45)));
        s.Put("SYMBOLS.KWX", OldIndex(WithModels(45)));
        s.keys = c.keys;
        RunResult r = s.Run(VehcodesMain);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(WithModels(45)));
        // The run starts with OldIndex and must end with IndexFile, which shows that the index was
        // written anew although the data file is the same.
        EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(WithModels(45)));
    }
}

TEST(DeleteModels, EscBeforeAnyNumberEndsWithoutAQuestion) {
    // Each digit is dropped by the paging key after it, so no entry was ever toggled and Esc has
    // nothing to ask about.
    Outcome run = RunKeys(WithModels(45), 'E', "2", Enter, "7", PgDn, "9", End, Esc, Shot, 'Z');
    ASSERT_EQ(run.r.shots.size(), 2u);
    EXPECT_TRUE(Shows(run.r.shots[0], "ENTER ONE OF THE SELECTIONS LISTED ABOVE"));
    EXPECT_EQ(run.data, DataFile(WithModels(45)));
    EXPECT_EQ(run.index, OldIndex(WithModels(45)));
}

}  // namespace
