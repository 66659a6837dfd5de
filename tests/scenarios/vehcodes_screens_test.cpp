// The car symbol utility's manufacturer screens (selections A and D) and the
// add-models screen (selection B), through the program's real entry with
// the scripted console: what the agent sees, and SYMBOLS.AUT and SYMBOLS.KWX
// byte for byte afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/lock_file.h"
#include "tests/support/vehcodes_screens.h"

namespace {

// The list is in name order, as the screens number it: 1 AUDI, 2 BMW, 3 FORD, 4 OPEL, 5 SAAB. The
// scripts pick manufacturers by these numbers, so a change of order or count alters what their
// keys mean. FORD has no models on purpose: the scripts that need an empty group choose 3.
const std::vector<Make> kFiveMakes = {
    {"AUDI", {M("A4")}},    {"BMW", {M("M3"), M("X5")}}, {"FORD", {}},
    {"OPEL", {M("ASTRA")}}, {"SAAB", {M("900")}},
};

// New models go into FORD, whose two names leave room between them: FOCUS, KA and MUSTANG all sort
// after ESCORT and before TAURUS. OPEL follows so that an insertion which disturbs the next group
// shows in the file comparison.
const std::vector<Make> kFord = {{"FORD", {M("ESCORT"), M("TAURUS")}}, {"OPEL", {M("ASTRA")}}};

// Gives count manufacturers, all without models but the first. The count must be at least 1, since
// the first element is filled unconditionally, and at most 99, since the padding to two digits
// keeps name order equal to number order only that far.
std::vector<Make> Makes(int count) {
    std::vector<Make> makes;
    for (int n = 1; n <= count; ++n) makes.push_back({(n < 10 ? "MAKE 0" : "MAKE ") + std::to_string(n), {}});
    // One model right after the first header makes the data file more than a run of headers, so
    // records that are lost or shifted by a save show in the byte comparison.
    makes[0].models = {M("FIRST MODEL")};
    return makes;
}

// --- adding manufacturers ---------------------------------------------------

TEST(AddManufacturers, LowerCaseNamesAreStoredUpperInNameOrder) {
    // FIAT is typed before ALFA, against name order, so the list is right only if each name is put
    // in its place and not appended. The run gives one screen more than the script has Shot keys,
    // the last being the screen at the end; hence three here.
    Outcome run = RunKeys(kFiveMakes, 'a', Shot, "fiat", Enter, "alfa", Enter, Shot, Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 3u);
    const ScreenShot& s = run.r.shots[0];
    std::string row1 = Place(Place(Pad("DATE: 3/5/92"), 21, BoxLine(char(201), char(205), char(187), 40)), 63,
                             "MAKES IN LIST: 5");
    // The label starts at column 23 and is 21 characters long, so the 15-character field begins at
    // 23 + 21 = 44, where the cursor is expected below. The room left is the limit of 80 less the
    // 5 listed: 75.
    std::string row2 = Place(Place(Place(Pad(" ADDING "), 21, BoxLine(char(186), ' ', char(186), 40)), 23,
                                   "MANUFACTURER TO ADD: " + std::string(15, '_')),
                             65, "YOU CAN ADD: 75");
    std::string row3 = Place(Pad(""), 21, BoxLine(char(200), char(205), char(188), 40));
    EXPECT_EQ(s.text[0], row1);
    EXPECT_EQ(s.text[1], row2);
    EXPECT_EQ(s.text[2], row3);
    EXPECT_EQ(s.text[3], Pad(" 1 AUDI"));
    EXPECT_EQ(s.text[7], Pad(" 5 SAAB"));
    EXPECT_EQ(s.text[8], Pad(""));
    EXPECT_EQ(s.text[23], "                 PRESS Enter TO EXIT & SAVE, Esc TO ABORT, else                 ");
    EXPECT_EQ(s.text[24], "           ENTER THE NAME OF THE MANUFACTURER TO ADD (no duplicates)            ");
    // Takes column and row counted from 1, as the cursor position is, and turns them into the
    // zero-based row and column of the screenshot. The text array is indexed directly, so text[3]
    // and row 4 here are the same line.
    auto attr = [&](int col, int row) { return s.attr[row - 1][col - 1]; };
    EXPECT_EQ(attr(1, 2), kTitle);
    EXPECT_EQ(attr(8, 2), kTitle);
    EXPECT_EQ(attr(23, 2), kLabel);
    EXPECT_EQ(attr(21, 1), kValue);  // the box in the current colours
    EXPECT_EQ(attr(44, 2), kValue);
    EXPECT_EQ(attr(1, 3), kTitle);
    EXPECT_EQ(attr(80, 3), kTitle);
    EXPECT_EQ(attr(1, 4), kValue);  // the number
    EXPECT_EQ(attr(4, 4), kLabel);  // the name
    EXPECT_EQ(attr(1, 24), kPrompt);
    // Columns 24 and 46 are the first letters of Enter and Esc in the centred prompt: the key
    // names stand out in attribute 15 from the rest of the line. Rewording the prompt moves both
    // columns.
    EXPECT_EQ(attr(24, 24), 15);
    EXPECT_EQ(attr(46, 24), 15);
    EXPECT_EQ(attr(80, 25), kPrompt);
    EXPECT_EQ(s.cursorCol, 44);
    EXPECT_EQ(s.cursorRow, 2);

    const ScreenShot& after = run.r.shots[1];
    // The texts are compared with their trailing blanks, so characters left over from an earlier,
    // longer text beside the number would fail.
    EXPECT_EQ(ShotText(after, 63, 1, 18), "MAKES IN LIST: 7  ");
    EXPECT_EQ(ShotText(after, 65, 2, 16), "YOU CAN ADD: 73 ");
    const char* listed[] = {" 1 ALFA", " 2 AUDI", " 3 BMW", " 4 FIAT", " 5 FORD", " 6 OPEL", " 7 SAAB"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(after.text[size_t(3 + k)], Pad(listed[k]));
    EXPECT_EQ(after.text[1].substr(43, 15), std::string(15, '_'));  // the field starts empty again

    std::vector<Make> want = kFiveMakes;
    // FIAT goes in first because index 2 counts in the list before ALFA is put at the front; the
    // other way round it would land before BMW.
    want.insert(want.begin() + 2, {"FIAT", {}});
    want.insert(want.begin(), {"ALFA", {}});
    ExpectFiles(run, want);
}

TEST(AddManufacturers, DuplicatesInAnyCaseAndNamesAddedOnTheSameScreen) {
    // Each refused name needs one key to dismiss the message, hence the blank after every
    // duplicate. The names bmw and Saab clash with what was loaded, while KIA and kIa clash with
    // the kia added a moment earlier on this screen, before anything is saved.
    Outcome run = RunKeys(kFiveMakes, 'A', "bmw", Enter, Shot, ' ', Shot, "Saab", Enter, ' ', "kia", Enter,
                          "KIA", Enter, Shot, ' ', "kIa", Enter, ' ', Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 4u);
    const ScreenShot& dup = run.r.shots[0];
    EXPECT_TRUE(Shows(dup, "DUPLICATE MANUFACTURER, RE-ENTER."));
    EXPECT_EQ(dup.bells, 1);
    // After the message the field is asked again, empty, with the list as it was.
    const ScreenShot& again = run.r.shots[1];
    EXPECT_FALSE(Shows(again, "DUPLICATE MANUFACTURER"));
    EXPECT_EQ(ShotText(again, 44, 2, 15), std::string(15, '_'));
    EXPECT_EQ(ShotText(again, 63, 1, 16), "MAKES IN LIST: 5");
    // Bells add up over the whole run: bmw, Saab and KIA have each rung once by this screen, and
    // kIa brings the final count to 4. The accepted kia rings none.
    EXPECT_EQ(run.r.shots[2].bells, 3);
    EXPECT_TRUE(Shows(run.r.shots[2], "DUPLICATE MANUFACTURER, RE-ENTER."));
    EXPECT_EQ(ShotText(run.r.shots[2], 1, 7, 7), " 4 KIA ");
    EXPECT_EQ(run.r.Last().bells, 4);
    std::vector<Make> want = kFiveMakes;
    want.insert(want.begin() + 3, {"KIA", {}});
    ExpectFiles(run, want);
}

// The count goes from 70 to 71 while the room goes from 10 to 9, one digit shorter. The expected
// text has two blanks after the 9, so the old second digit must be wiped.
TEST(AddManufacturers, SeventyFirstShowsSeventyOneAndNine) {
    Outcome run = RunKeys(Makes(70), 'A', Shot, "new", Enter, Shot, Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 3u);
    EXPECT_EQ(ShotText(run.r.shots[0], 63, 1, 18), "MAKES IN LIST: 70 ");
    EXPECT_EQ(ShotText(run.r.shots[0], 65, 2, 16), "YOU CAN ADD: 10 ");
    EXPECT_EQ(ShotText(run.r.shots[1], 63, 1, 18), "MAKES IN LIST: 71 ");
    EXPECT_EQ(ShotText(run.r.shots[1], 65, 2, 16), "YOU CAN ADD: 9  ");
    // A column of the list holds 20 names from row 4 down, and columns are 20 wide. Number 71 is
    // the 11th of the fourth column, which begins at 61, so it stands on row 4 + 10 = 14.
    EXPECT_EQ(ShotText(run.r.shots[1], 61, 14, 6), "71 NEW");
    std::vector<Make> want = Makes(70);
    want.push_back({"NEW", {}});
    ExpectFiles(run, want);
}

TEST(AddManufacturers, TheEightiethEndsTheScreenAndThenNoMoreCanBeAdded) {
    // No Enter on a blank field follows zeta: the 80th name itself saves and returns to the menu,
    // so the next A is already a menu selection. That A meets the full list, the blank dismisses
    // its message, and D shows that all 80 are there.
    Outcome run = RunKeys(Makes(79), 'A', Shot, "zeta", Enter, 'A', Shot, ' ', 'D', Shot, Esc, 'Z');
    ASSERT_EQ(run.r.shots.size(), 4u);
    EXPECT_EQ(ShotText(run.r.shots[0], 63, 1, 18), "MAKES IN LIST: 79 ");
    EXPECT_EQ(ShotText(run.r.shots[0], 65, 2, 16), "YOU CAN ADD: 1  ");
    EXPECT_EQ(ShotText(run.r.shots[0], 61, 22, 10), "79 MAKE 79");
    const ScreenShot& full = run.r.shots[1];
    EXPECT_TRUE(Shows(full, "CANNOT ADD ANY MORE MANUFACTURERS."));
    EXPECT_FALSE(Shows(full, "YOU CAN ADD"));
    EXPECT_EQ(full.bells, 1);
    EXPECT_EQ(ShotText(run.r.shots[2], 61, 23, 7), "80 ZETA");
    EXPECT_EQ(ShotText(run.r.shots[2], 63, 1, 17), "MAKES IN LIST: 80");
    std::vector<Make> want = Makes(79);
    want.push_back({"ZETA", {}});
    ExpectFiles(run, want);
}

TEST(AddManufacturers, EscAfterAdditionsAsksAndNoGoesOnAdding) {
    // Esc with an unsaved addition opens the question, and N must return to the same screen with
    // KIA still listed. MAZDA is then added to show that the screen still works, and the blank
    // Enter saves both names.
    Outcome run = RunKeys(kFiveMakes, 'A', "kia", Enter, Esc, Shot, 'N', Shot, "mazda", Enter, Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 3u);
    const ScreenShot& box = run.r.shots[0];
    EXPECT_TRUE(Shows(box, "Abort Add"));
    EXPECT_TRUE(Shows(box, "THIS SELECTION WILL ERASE ANY NEWLY ADDED MANUFACTURERS."));
    EXPECT_TRUE(Shows(box, "DO YOU WISH TO ERASE NEW MANUFACTURERS Y/N ?"));
    EXPECT_EQ(ShotText(run.r.shots[1], 1, 7, 7), " 4 KIA ");
    EXPECT_FALSE(Shows(run.r.shots[1], "Abort Add"));
    std::vector<Make> want = kFiveMakes;
    want.insert(want.begin() + 3, {"KIA", {}});
    want.insert(want.begin() + 4, {"MAZDA", {}});
    ExpectFiles(run, want);
}

// --- deleting manufacturers -------------------------------------------------

TEST(DeleteManufacturers, ToggleTwiceIgnoreBeyondTheCountThenDeleteTheMarked) {
    // A two-digit number is taken as soon as its second digit is typed, so 07 and 99 have no
    // Enter, while a single digit needs one. Both lie beyond the five listed and are passed over.
    // The marks end on 1 and 4, as 2 was marked and then restored.
    Outcome run = RunKeys(kFiveMakes, 'D', Shot, "2", Enter, Shot, "2", Enter, Shot, "07", "99", "4", Enter,
                          "1", Enter, Shot, Enter, Shot, 'Y', 'Z');
    ASSERT_EQ(run.r.shots.size(), 6u);
    const ScreenShot& s = run.r.shots[0];
    EXPECT_EQ(s.text[0], Place(Pad("DATE: 3/5/92"), 63, "MAKES IN LIST: 5"));
    EXPECT_EQ(s.text[1], Pad(" DELETING "));
    EXPECT_EQ(s.text[2], Place(Pad(""), 18, "DELETE MANUFACTURERS & ALL ASSOCIATED MODELS"));
    EXPECT_EQ(s.text[4], Pad(" 2 BMW"));
    EXPECT_EQ(s.text[24],
              "__ ENTER NUMBER OF MAKE TO DELETE\\RESTORE, Enter = EXIT & SAVE, Esc = ABANDON,  ");
    EXPECT_EQ(s.attr[1][0], kTitle);
    EXPECT_EQ(s.attr[2][0], kTitle);
    // Indexes 43 and 64 are columns 44 and 65, where Enter and Esc begin in the prompt line.
    EXPECT_EQ(s.attr[24][43], 15);
    EXPECT_EQ(s.attr[24][64], 15);
    EXPECT_EQ(s.attr[24][2], kPrompt);
    EXPECT_EQ(s.cursorCol, 1);
    EXPECT_EQ(s.cursorRow, 25);

    // Reads the colour of a name's first letter, at column 4 after the two-character number and a
    // blank. That suits the first column of the list only, which is numbers 1 to 20.
    auto nameAttr = [&](size_t shot, int row) { return run.r.shots[shot].attr[row - 1][3]; };
    EXPECT_EQ(nameAttr(1, 5), kTitle);  // BMW marked
    EXPECT_EQ(ShotText(run.r.shots[1], 4, 5, 3), "BMW");
    EXPECT_EQ(run.r.shots[1].attr[4][0], kValue);  // its number keeps its colour
    EXPECT_EQ(nameAttr(2, 5), kLabel);             // and restored
    const ScreenShot& marked = run.r.shots[3];
    EXPECT_EQ(nameAttr(3, 4), kTitle);  // AUDI
    EXPECT_EQ(nameAttr(3, 5), kLabel);
    EXPECT_EQ(nameAttr(3, 6), kLabel);
    EXPECT_EQ(nameAttr(3, 7), kTitle);  // OPEL
    EXPECT_EQ(nameAttr(3, 8), kLabel);
    // Numbers beyond the count are ignored silently, without even a bell.
    EXPECT_EQ(marked.bells, 0);
    const ScreenShot& box = run.r.shots[4];
    EXPECT_TRUE(Shows(box, "Delete Manufacturer & All Models"));
    EXPECT_TRUE(Shows(box, "THIS WILL DELETE THE SELECTED MANUFACTURERS & MODELS."));
    EXPECT_TRUE(Shows(box, "DO YOU WANT TO DELETE THESE VEHICLES Y/N ?"));
    // AUDI and OPEL are gone with their models, and BMW, FORD and SAAB keep theirs. FORD's empty
    // group must survive as a bare header.
    ExpectFiles(run, {kFiveMakes[1], kFiveMakes[2], kFiveMakes[4]});
}

TEST(DeleteManufacturers, NoToEitherQuestionKeepsTheMarksAndTheScreen) {
    // N is answered first to the delete question and then to the abandon question, and after each
    // the mark on FORD must still be there. The mark on 5 is added afterwards, so the last Esc and
    // Y have two marks to drop.
    Outcome run = RunKeys(kFiveMakes, 'D', "3", Enter, Enter, 'N', Shot, Esc, Shot, 'N', Shot, "5", Enter,
                          Esc, 'Y', 'Z');
    ASSERT_EQ(run.r.shots.size(), 4u);
    EXPECT_EQ(run.r.shots[0].attr[5][3], kTitle);  // FORD still marked
    EXPECT_FALSE(Shows(run.r.shots[0], "Delete Manufacturer"));
    const ScreenShot& box = run.r.shots[1];
    EXPECT_TRUE(Shows(box, "Abandon Delete"));
    EXPECT_TRUE(Shows(box, "THIS OPTION ABORTS THE DELETE PROCEDURE & RESTORES DELETED ITEMS."));
    EXPECT_TRUE(Shows(box, "DO YOU WISH TO RESTORE ALL DELETED ITEMS Y/N ?"));
    EXPECT_EQ(run.r.shots[2].attr[5][3], kTitle);
    EXPECT_FALSE(Shows(run.r.shots[2], "Abandon Delete"));
    // Y restores every mark and writes nothing.
    EXPECT_EQ(run.r.exitCode, 0) << run.r.err;
    EXPECT_EQ(run.data, DataFile(kFiveMakes));
    EXPECT_EQ(run.index, OldIndex(kFiveMakes));
}

TEST(DeleteManufacturers, PlacesOfTwentyAndTwentyOneAndLongNamesCut) {
    // Twenty-five names spill into a second column. Number 20 is the last place of the first
    // column and 21 the first of the second, the two sides of the step where a wrong place
    // calculation would show.
    std::vector<Make> makes = Makes(25);
    makes[0].name = "MAKE 01 WITH A LONG NAME";
    Outcome run = RunKeys(makes, 'D', Shot, "01", "20", "21", Shot, Esc, 'Y', 'Z');
    ASSERT_EQ(run.r.shots.size(), 3u);
    // A name longer than its place shows its first 17 characters.
    EXPECT_EQ(ShotText(run.r.shots[0], 1, 4, 30), " 1 MAKE 01 WITH A LO21 MAKE 21");
    const ScreenShot& s = run.r.shots[1];
    EXPECT_EQ(ShotText(s, 1, 4, 30), " 1 MAKE 01 WITH A LO21 MAKE 21");
    EXPECT_EQ(s.attr[3][3], kTitle);
    // Two characters of number, a blank and 17 of the name fill a 20-wide place exactly. The mark
    // must therefore colour the cut name up to column 20 and stop before the number 21 in the next
    // column.
    EXPECT_EQ(s.attr[3][19], kTitle);
    EXPECT_EQ(s.attr[3][20], kValue);  // the next column's number untouched
    EXPECT_EQ(ShotText(s, 1, 23, 10), "20 MAKE 20");
    EXPECT_EQ(s.attr[22][3], kTitle);  // 20: column 4, row 23
    EXPECT_EQ(s.attr[3][23], kTitle);  // 21: column 24, row 4
    EXPECT_EQ(s.attr[4][23], kLabel);
    // Cutting is for display only: the file still holds the whole long name, and the three marks
    // dropped by Esc and Y deleted nothing.
    EXPECT_EQ(run.data, DataFile(makes));
}

// --- adding models ------------------------------------------------------------

TEST(AddModels, OneModelWithSymbolsOfSeveralKinds) {
    // The keys between the second and third Shot fill six year cells in turn. A dash, or a star at
    // the end of a symbol, completes the cell by itself, while the others need Enter. Down then
    // completes the model with the remaining cells untouched.
    Outcome run = RunKeys(kFord, 'B', "1", Enter, Shot, "mustang", Enter, Shot, "3", Enter, "1", "2", "*",
                          "-", "f", "*", "9", "b", Enter, "2", "4", Enter, Down, Shot, Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 4u);
    const ScreenShot& name = run.r.shots[0];
    EXPECT_EQ(name.text[0], Pad("DATE: 3/5/92"));
    EXPECT_EQ(name.text[2], Place(Pad(""), 28, "ADDING MODELS & SYMBOLS"));
    EXPECT_EQ(name.text[5], Pad("ENTER THE MODEL DESCRIPTION UP TO 25 CHARACTERS LONG."));
    EXPECT_EQ(name.text[6], Pad("DUPLICATIONS ARE NOT ALLOWED."));
    EXPECT_EQ(name.text[7], Pad("Press Esc to abandon"));
    EXPECT_EQ(name.text[9], Pad("MANUFACTURER: FORD"));
    EXPECT_EQ(name.text[11], Pad("MODEL: " + std::string(25, '_')));
    EXPECT_EQ(name.text[13], Pad("CAR SYMBOLS:"));
    EXPECT_EQ(name.text[24],
              "           PRESS Enter ON A BLANK LINE TO EXIT & SAVE or Esc TO ABORT           ");
    EXPECT_EQ(name.attr[9][0], kLabel);
    EXPECT_EQ(name.attr[9][14], kValue);
    EXPECT_EQ(name.attr[5][0], kValue);
    EXPECT_EQ(name.attr[24][17], 15);
    EXPECT_EQ(name.attr[24][57], 15);
    EXPECT_EQ(name.attr[24][0], kPrompt);
    EXPECT_EQ(name.cursorCol, 8);
    EXPECT_EQ(name.cursorRow, 12);

    const ScreenShot& grid = run.r.shots[1];
    EXPECT_EQ(grid.text[11], Pad("MODEL: MUSTANG"));
    EXPECT_EQ(grid.attr[11][7], kValue);
    // The help for the name must be cleared when the symbol cells appear.
    EXPECT_EQ(grid.text[6], Pad(""));
    EXPECT_EQ(grid.text[14], kYearLabels);
    EXPECT_EQ(grid.text[15], CellsOf(std::string(20, '-')));
    EXPECT_EQ(grid.cursorCol, 1);
    EXPECT_EQ(grid.cursorRow, 16);

    // A fresh entry follows; the name field is empty again.
    const ScreenShot& fresh = run.r.shots[2];
    EXPECT_EQ(fresh.text[11], Pad("MODEL: " + std::string(25, '_')));
    EXPECT_EQ(fresh.text[15], Pad(""));
    EXPECT_EQ(fresh.bells, 0);

    // A two-digit number is stored less 10, and a star adds 127. So 12 with a star becomes 2 +
    // 127, 24 becomes 14, and f with a star becomes 'F' + 127, the letter having been raised to
    // upper case. With 14 dashes for the cells not reached, the six make the full 20.
    std::string symbols = {'3', char(2 + 127), '-', char('F' + 127), 59, 14};
    symbols += std::string(14, '-');
    ExpectFiles(run, {{"FORD", {M("ESCORT"), M("MUSTANG", symbols), M("TAURUS")}}, kFord[1]});
}

TEST(AddModels, DuplicateShowsTheExistingModelAndAsksTheNameAgain) {
    // Unlike a duplicate manufacturer, a duplicate model needs no key to dismiss it: the existing
    // model is shown below while the cursor already waits in the empty name field, so focus is
    // typed straight after the Shot.
    Outcome run =
        RunKeys(kFord, 'B', "1", Enter, "taurus", Enter, Shot, "focus", Enter, Shot, Down, Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 3u);
    const ScreenShot& dup = run.r.shots[0];
    EXPECT_EQ(dup.text[17], Pad(" DUPLICATE ENTRY "));
    EXPECT_EQ(dup.text[18], Pad("MODEL: TAURUS"));
    EXPECT_EQ(dup.text[19], kYearLabels);
    EXPECT_EQ(dup.text[20], CellsOf(ModelSymbols("TAURUS")));
    EXPECT_EQ(dup.attr[17][0], kTitle);
    EXPECT_EQ(dup.attr[18][0], kValue);
    EXPECT_EQ(dup.attr[19][0], kTitle);
    EXPECT_EQ(dup.attr[20][1], kValue);
    EXPECT_EQ(dup.bells, 1);
    EXPECT_EQ(dup.text[11], Pad("MODEL: " + std::string(25, '_')));
    EXPECT_EQ(dup.cursorCol, 8);
    EXPECT_EQ(dup.cursorRow, 12);
    // The next name clears the duplicate display.
    const ScreenShot& grid = run.r.shots[1];
    for (int row = 18; row <= 23; ++row) EXPECT_EQ(grid.text[size_t(row - 1)], Pad("")) << row;
    EXPECT_EQ(grid.text[11], Pad("MODEL: FOCUS"));
    ExpectFiles(run, {{"FORD", {M("ESCORT"), M("FOCUS", std::string(20, '-')), M("TAURUS")}}, kFord[1]});
}

TEST(AddModels, UpGoesBackToTheNameAndKeepsTheSymbols) {
    // Up leaves the cells for the name field while the symbols 3 and 4 stay with the entry. The
    // name typed next replaces focus, so only FIESTA is saved, with those symbols, and FOCUS never
    // reaches the file.
    Outcome run = RunKeys(kFord, 'B', "1", Enter, "focus", Enter, "3", Enter, "4", Enter, Up, Shot, "fiesta",
                          Enter, Shot, Down, Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 3u);
    const ScreenShot& name = run.r.shots[0];
    // Only the label and its field, 7 + 25 = 32 characters, are compared here; the rest of the row
    // is left open.
    EXPECT_EQ(name.text[11].substr(0, 32), "MODEL: " + std::string(25, '_'));
    EXPECT_EQ(name.cursorCol, 8);
    EXPECT_EQ(name.cursorRow, 12);
    // Only the name's help shows: none of the grid's is left behind it.
    EXPECT_EQ(name.text[4], Pad(""));
    EXPECT_EQ(name.text[7], Pad("Press Esc to abandon"));
    // Each year takes four columns with a one-character symbol in the second, so the first two
    // cells read as these eight characters.
    EXPECT_EQ(ShotText(run.r.shots[1], 1, 16, 8), " 3   4  ");
    EXPECT_EQ(run.r.shots[1].text[11], Pad("MODEL: FIESTA"));
    ExpectFiles(run,
                {{"FORD", {M("ESCORT"), M("FIESTA", "34" + std::string(18, '-')), M("TAURUS")}}, kFord[1]});
}

TEST(AddModels, DownOnABlankNameStartsAFreshEntry) {
    // The first Down, on a blank name, adds nothing and does not leave the screen as Enter would.
    // After ka, one Down accepts the name and the next completes the model with all its cells at a
    // dash.
    Outcome run = RunKeys(kFord, 'B', "1", Enter, Down, Shot, "ka", Down, Down, Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 2u);
    EXPECT_EQ(run.r.shots[0].text[11], Pad("MODEL: " + std::string(25, '_')));
    EXPECT_EQ(run.r.shots[0].cursorRow, 12);
    ExpectFiles(run, {{"FORD", {M("ESCORT"), M("KA", std::string(20, '-')), M("TAURUS")}}, kFord[1]});
}

TEST(AddModels, ASymbolAtNinetyFourCompletesTheModel) {
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(kFord));
    s.Keys('B', "1", Enter, "ka", Enter);
    // Nineteen steps to the right lead from the first cell, 75, to the twentieth, 94. One step
    // fewer would leave the 5 at 93 and the model uncompleted.
    for (int year = 1; year < 20; ++year) s.Key(Right);
    // No Down follows: Enter in the last cell completes the model by itself, and the next screen
    // must already ask for a new name. The Enter after the Shot is thus the one on a blank name,
    // which saves.
    s.Keys("5", Enter, Shot, Enter, 'Z');
    RunResult r = s.Run(VehcodesMain);
    ASSERT_EQ(r.shots.size(), 2u);
    EXPECT_EQ(r.shots[0].text[11], Pad("MODEL: " + std::string(25, '_')));  // a fresh entry
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        s.File("SYMBOLS.AUT"),
        DataFile({{"FORD", {M("ESCORT"), M("KA", std::string(19, '-') + "5"), M("TAURUS")}}, kFord[1]}));
}

TEST(AddModels, EscAfterAnAdditionAsksAndNoKeepsWhatWasAdded) {
    // FOCUS is complete when Esc is pressed, but FIESTA is still in its symbol cells. N keeps the
    // completed additions only: the screen asks for a fresh name, and the saved group has FOCUS
    // and the later KA but no FIESTA.
    Outcome run = RunKeys(kFord, 'B', "1", Enter, "focus", Down, Down, "fiesta", Enter, "-", Esc, Shot, 'N',
                          Shot, "ka", Enter, Down, Enter, 'Z');
    ASSERT_EQ(run.r.shots.size(), 3u);
    const ScreenShot& box = run.r.shots[0];
    EXPECT_TRUE(Shows(box, "Abort Add"));
    EXPECT_TRUE(Shows(box, "THIS SELECTION WILL ERASE ANY NEWLY ADDED MODELS."));
    EXPECT_TRUE(Shows(box, "DO YOU WISH TO ERASE ALL ADDED MODELS Y/N ?"));
    EXPECT_EQ(run.r.shots[1].text[11], Pad("MODEL: " + std::string(25, '_')));
    std::string none(20, '-');
    ExpectFiles(run, {{"FORD", {M("ESCORT"), M("FOCUS", none), M("KA", none), M("TAURUS")}}, kFord[1]});
}

// --- leaving without a change -------------------------------------------------

// Every way of abandoning a screen, or of ending it with nothing to save,
// leaves both files as they were and returns to the menu (the script's Z
// ends the program there; a question left open would make it run dry).
TEST(VehcodesScreens, AbandonedScreensWriteNothing) {
    struct Case {
        const char* what;
        std::vector<int> keys;
    };
    auto k = [](std::initializer_list<int> keys) { return std::vector<int>(keys); };
    // The numbers refer to the five manufacturers at the top: 2 is BMW with two models, 3 is FORD
    // with none, and 7 is beyond the list. C and E on FORD end in a message, which takes the blank
    // as its key.
    const Case cases[] = {
        {"A: Esc at once", k({'A', Esc})},
        {"A: Enter at once", k({'A', Enter})},
        {"A: Esc after additions, Y", k({'A', 'k', 'i', 'a', Enter, Esc, 'Y'})},
        {"A: Esc, N, Esc, Y", k({'A', 'k', 'i', 'a', Enter, Esc, 'N', 'v', 'w', Enter, Esc, 'Y'})},
        {"D: Esc at once", k({'D', Esc})},
        {"D: a number beyond the count, then Enter", k({'D', '7', Enter})},
        {"D: marked twice, then Enter", k({'D', '2', Enter, '2', Enter, Enter})},
        {"D: Esc with marks, Y", k({'D', '2', Enter, '4', Enter, Esc, 'Y'})},
        {"D: Enter with marks, N, Esc, Y", k({'D', '2', Enter, Enter, 'N', Esc, 'Y'})},
        {"B: 0 at the choice", k({'B', '0', Enter})},
        {"B: Enter on the first blank name", k({'B', '3', Enter, Enter})},
        {"B: Down on a blank name, then Enter", k({'B', '3', Enter, Down, Enter})},
        {"B: Esc at the name", k({'B', '3', Enter, Esc})},
        {"B: Esc in the grid of the first model", k({'B', '3', Enter, 'k', 'a', Enter, '3', Enter, Esc})},
        {"B: Up, then Enter on the blank name", k({'B', '3', Enter, 'k', 'a', Enter, '3', Enter, Up, Enter})},
        {"B: Esc after an addition, Y", k({'B', '3', Enter, 'k', 'a', Down, Down, Esc, 'Y'})},
        {"C: Esc at once", k({'C', '2', Enter, Esc})},
        {"C: Esc after an edit, Y", k({'C', '2', Enter, '1', Enter, '5', Enter, Esc, 'Y'})},
        {"E: Esc at once", k({'E', '2', Enter, Esc})},
        {"C: a manufacturer without models", k({'C', '3', Enter, ' '})},
        {"E: a manufacturer without models", k({'E', '3', Enter, ' '})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(kFiveMakes));
        s.Put("SYMBOLS.KWX", OldIndex(kFiveMakes));
        // The assignment replaces the whole script, so it must come before the Shot and Z are
        // appended; after them it would drop both.
        s.keys = c.keys;
        s.Keys(Shot, 'Z');
        RunResult r = s.Run(VehcodesMain);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.shots.size(), 2u);
        // This screen is taken right after the case's own keys, so it shows the menu only if they
        // have left the selection completely.
        EXPECT_TRUE(Shows(r.shots[0], "ENTER ONE OF THE SELECTIONS LISTED ABOVE"));
        EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(kFiveMakes));
        EXPECT_EQ(s.File("SYMBOLS.KWX"), OldIndex(kFiveMakes));
        // The listing is compared in full, so a temporary or backup file left behind by an
        // abandoned selection fails too. The lock file itself stays in the directory.
        EXPECT_EQ(s.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.KWX", "SYMBOLS.LCK"}));
        EXPECT_EQ(LockNote(s.File("SYMBOLS.LCK")), "") << "the holder's note goes with the lock";
    }
}

}  // namespace

namespace {

// A first character above 127 (here code page 437's E acute, as the terminal
// gives it for "É") is the deletion mark in memory: the name is refused and
// asked again instead of being shown as added and then left out of the file.
TEST(NewNames, AFirstCharacterAbove127IsRefused) {
    const std::string acute(1, char(0x90));
    // The Enter after the Shot only dismisses the refusal. The field is then empty again, eclair
    // is accepted, and the following Enter on a blank field saves.
    Outcome make = RunKeys(kFord, 'A', acute, "CLAIR", Enter, Shot, Enter, "eclair", Enter, Enter, 'Z');
    // Guards the reads of the first screen below; the exact number of screens is not checked here.
    ASSERT_GE(make.r.shots.size(), 1u);
    EXPECT_EQ(make.r.shots[0].bells, 1);
    EXPECT_NE(make.r.shots[0].text[11].find("A NAME CANNOT BEGIN WITH THIS CHARACTER, RE-ENTER."), std::string::npos);
    // ECLAIR stands once, ahead of FORD, and the refused name has left no header of its own.
    ExpectFiles(make, {{"ECLAIR", {}}, kFord[0], kFord[1]});

    // The same refusal at the model name: after it is dismissed, etoile goes on to the symbol
    // cells, Down completes it with 20 dashes, and Enter on the next blank name saves.
    Outcome model = RunKeys(kFord, 'B', "1", Enter, acute, "TOILE", Enter, Shot, Enter, "etoile", Enter, Down, Enter, 'Z');
    ASSERT_GE(model.r.shots.size(), 1u);
    EXPECT_EQ(model.r.shots[0].bells, 1);
    EXPECT_NE(model.r.shots[0].text[11].find("A NAME CANNOT BEGIN WITH THIS CHARACTER, RE-ENTER."), std::string::npos);
    ExpectFiles(model, {{"FORD", {M("ESCORT"), M("ETOILE", std::string(20, '-')), M("TAURUS")}}, kFord[1]});
}

}  // namespace
