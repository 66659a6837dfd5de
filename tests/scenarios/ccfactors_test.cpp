// The CC factor screen, selection 3 of the menu shell, through the
// program's real entry: the ZIP code loop, the factors shown and changed,
// what reaches TERRAUTO.AUT, and the missing-file warning.
#include <gtest/gtest.h>

#include <string>

#include "menu/layout.h"
#include "menu/menu.h"
#include "tests/support/scenario.h"
#include "tests/support/unprivileged.h"

namespace {

// Records are addressed from 1 by the last four digits of the ZIP code. At two bytes a record,
// 90123 starts at offset (123 - 1) * 2 = 244. The string must already hold the record: indexing
// does not grow it.
void PutRecord(std::string& bytes, int zip, int f1, int f2) {
    bytes[size_t(zip - 1) * kCcFactorRecordSize + kFactor1At] = char(f1);
    bytes[size_t(zip - 1) * kCcFactorRecordSize + kFactor2At] = char(f2);
}

// Takes the bytes by value, so the caller's copy stays as it was and the result differs from it in
// one record only.
std::string WithRecord(std::string bytes, int zip, int f1, int f2) {
    PutRecord(bytes, zip, f1, f2);
    return bytes;
}

// 6999 records with a few known ones: 90001 is (5, 0), 90123 is (7, 3),
// 96999 is (42, 17); the rest follow a pattern that no edit produces.
std::string Terrauto() {
    std::string bytes(size_t(kZipNumbers) * kCcFactorRecordSize, '\0');
    // The first factor runs from 1 to 90; the second is 0 except where i divides by 3. Record 123
    // (i = 122) would get (33, 0) here.
    for (int i = 0; i < kZipNumbers; ++i)
        PutRecord(bytes, i + 1, uint8_t(1 + i % 90), uint8_t(i % 3 == 0 ? i % 50 : 0));
    // These come after the loop because they overwrite what the pattern put in the same records.
    PutRecord(bytes, 1, 5, 0);
    PutRecord(bytes, 123, 7, 3);
    PutRecord(bytes, kZipNumbers, 42, 17);
    return bytes;
}

// Puts the full factor file in place before a test adds its keys. Tests that need a missing or a
// short file start from a plain Scenario instead.
struct CcScenario : Scenario {
    CcScenario() { Put(kCcFactorFile, Terrauto()); }
};

// The closing 9 is the fixed first digit of the ZIP code. The prompt is 32 columns wide, so the
// four-digit field starts at column 33, and prompt and field together take the 36 columns the
// tests read.
const std::string kZipPrompt = "ENTER ZIP CODE or 0000 TO END  9";
const std::string kQuestion = "DO YOU WISH TO CHANGE THIS CC FACTOR ?";

// What the ZIP field does with a typed text.
enum class Zip { Shows, AskedAgain, Ends };

// The last three members are null in the rows that leave them out, so they may be read only when
// the outcome is Shows.
struct ZipCase {
    const char* typed;
    Zip outcome;
    const char* zipCode;  // shown at (15,8) when it shows
    const char* factor1;  // at (20,9), three columns
    const char* factor2;  // at (20,10)
};

TEST(CcFactors, ZipCodeLoop) {
    const ZipCase cases[] = {
        {"0001", Zip::Shows, "90001", "5  ", "0  "},
        {"0123", Zip::Shows, "90123", "7  ", "3  "},
        {"6999", Zip::Shows, "96999", "42 ", "17 "},
        {"7000", Zip::AskedAgain},
        {"9999", Zip::AskedAgain},
        {"-123", Zip::AskedAgain},
        {"12AB", Zip::Ends},
        {"0000", Zip::Ends},
    };
    for (const ZipCase& c : cases) {
        SCOPED_TRACE(c.typed);
        CcScenario s;
        s.Keys('3', c.typed, Shot);
        // Each outcome needs its own way back to the menu before Z can end the program: a shown
        // ZIP code has a question to answer first, a refused one only needs 0000, and an ended
        // loop is at the menu already.
        if (c.outcome == Zip::Shows) s.Keys('N', "0000");
        if (c.outcome == Zip::AskedAgain) s.Keys("0000");
        s.Keys('Z');
        RunResult r = s.Run(RatemenuMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_GE(r.shots.size(), 1u);
        const ScreenShot& at = r.shots[0];
        switch (c.outcome) {
        case Zip::Shows:
            EXPECT_EQ(ShotText(at, 15, 8, 5), c.zipCode);
            EXPECT_EQ(at.attr[7][14], 15);
            EXPECT_EQ(ShotText(at, 20, 9, 3), c.factor1);
            EXPECT_EQ(ShotText(at, 20, 10, 3), c.factor2);
            EXPECT_EQ(ShotText(at, 21, 20, 38), kQuestion);
            // The question fills columns 21 to 58 of row 20, and the cursor waits one blank
            // further on.
            EXPECT_EQ(at.cursorCol, 60);
            EXPECT_EQ(at.cursorRow, 20);
            break;
        case Zip::AskedAgain:
            EXPECT_EQ(ShotText(at, 1, 5, 36),
                      kZipPrompt + c.typed);  // the rejected text stays as the default
            EXPECT_EQ(ShotText(at, 15, 8, 5), "     ");
            EXPECT_EQ(at.cursorCol, 33);
            EXPECT_EQ(at.cursorRow, 5);
            break;
        case Zip::Ends: EXPECT_EQ(ShotText(at, 35, 7, 9), "MAIN MENU"); break;
        }
        // No case answers Y, so the file must come back byte for byte, even after factors were
        // shown.
        EXPECT_EQ(s.File("TERRAUTO.AUT"), Terrauto());
    }
}

TEST(CcFactors, ScreenLayout) {
    CcScenario s;
    s.Keys('3', Shot, "0001", Shot, 'Y', Shot);
    RunResult r = s.Run(RatemenuMain);
    // The script stops inside the first factor field on purpose, so running out of keys is the
    // expected end here, not exit code 0.
    ASSERT_EQ(r.exitCode, kScriptEnded) << r.err;
    // One more than the three Shot keys in the script.
    ASSERT_EQ(r.shots.size(), 4u);

    const ScreenShot& zip = r.shots[0];
    EXPECT_EQ(ShotText(zip, 29, 1, 22), " PERSONAL AUTO RATING ");
    // Shots are indexed from 0 by row and column, while ShotText counts both from 1: this is
    // column 29 of row 1. 112 is 7 * 16, black on light grey.
    EXPECT_EQ(zip.attr[0][28], 112);
    EXPECT_EQ(ShotText(zip, 65, 1, 10), "CALIFORNIA");
    EXPECT_EQ(zip.attr[0][64], 15);
    EXPECT_EQ(ShotText(zip, 1, 8, 11), "ZIP CODE   ");
    EXPECT_EQ(ShotText(zip, 1, 9, 11), "CC FACTOR 1");
    EXPECT_EQ(ShotText(zip, 1, 10, 11), "CC FACTOR 2");
    EXPECT_EQ(zip.attr[9][0], 7);
    EXPECT_EQ(ShotText(zip, 1, 5, 36), kZipPrompt + "0000");
    EXPECT_EQ(zip.attr[4][32], 15);  // the default in textBg+15

    const ScreenShot& factor = r.shots[2];
    std::string prompt = "ENTER NEW CC FACTOR and PRESS Enter (0 to reset).";
    // Padded to the full row, so that anything left of the longer ZIP line would fail the
    // comparison.
    prompt.resize(80, ' ');
    EXPECT_EQ(factor.text[4], prompt);  // over the whole ZIP prompt and field
    const char* instructions[] = {
        "SOME ZIP CODES HAVE BEEN ASSIGNED 2 CC FACTORS.  REFER TO YOUR PERSONAL LINES",
        "MANUAL FOR A COMPLETE BREAKDOWN OF THE CC FACTORS BY ZIP CODE.",
        "",
        "IF THIS ZIP CODE HAS BEEN ASSIGNED 2 CC FACTORS, PLEASE ENTER BOTH",
        "CC FACTORS NOW.  THE ORDER IN WHICH THEY ARE ENTERED DOES NOT MATTER.",
        "",
        "IF THIS ZIP CODE DOES NOT HAVE 2 CC FACTORS ASSIGNED TO IT, ENTER THE CORRECT",
        "CC FACTOR AS CC FACTOR #1.  ENTER  0  FOR CC FACTOR #2.",
    };
    for (int i = 0; i < 8; ++i) {
        std::string want = instructions[i];
        want.resize(80, ' ');
        EXPECT_EQ(factor.text[11 + i], want) << "row " << 12 + i;
    }
    EXPECT_EQ(factor.text[19], std::string(80, ' '));  // the question is gone
    EXPECT_EQ(ShotText(factor, 20, 9, 2), "5_");       // the field over the factor, its value as default
    EXPECT_EQ(factor.cursorCol, 20);
    EXPECT_EQ(factor.cursorRow, 9);
    EXPECT_EQ(factor.cursorStart, 0);  // shown
}

// The factors are what the record must hold afterwards, including a value that the keys left
// alone.
struct ChangeCase {
    const char* name;
    std::vector<int> keys;  // after Y, for both factor fields
    int factor1, factor2;
};

// Each case edits 90123 (7, 3) and ends at the ZIP prompt again.
TEST(CcFactors, ChangedFactorsWriteOneRecord) {
    // A field ends by itself at its second character, which is why 3 7 1 2 needs no Enter. In the
    // Esc case the typed 1 is dropped and 7 stays, then 5 5 fills the second field. In the -5 case
    // the refused text is followed by 6 and Enter in the same field, and Esc keeps the 3.
    const ChangeCase cases[] = {
        {"two digits end each field", {'3', '7', '1', '2'}, 37, 12},
        {"one digit and Enter", {'4', Enter, '9', Enter}, 4, 9},
        {"Enter keeps, 0 resets", {Enter, '0', Enter}, 7, 0},
        {"Esc keeps even after typing", {'1', Esc, '5', '5'}, 7, 55},
        {"-5 is asked again", {'-', '5', '6', Enter, Esc}, 6, 3},
        {"not a number gives 0", {'a', 'b', Esc}, 0, 3},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CcScenario s;
        s.Keys('3', "0123", 'Y');
        for (int k : c.keys) s.Key(k);
        s.Keys(Shot, "0000", 'Z');
        RunResult r = s.Run(RatemenuMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Compares the whole file, so a write to a neighbouring record fails as well as a wrong
        // factor.
        EXPECT_EQ(s.File("TERRAUTO.AUT"), WithRecord(Terrauto(), 123, c.factor1, c.factor2));
        const ScreenShot& back = r.shots[0];  // the ZIP prompt again, the display cleared
        EXPECT_EQ(ShotText(back, 1, 5, 36), kZipPrompt + "0123");
        EXPECT_EQ(ShotText(back, 1, 8, 80), "ZIP CODE" + std::string(72, ' '));
        EXPECT_EQ(ShotText(back, 1, 9, 80), "CC FACTOR 1" + std::string(69, ' '));
        // These rows held the instructions and the question.
        for (int row = 11; row <= 20; ++row) EXPECT_EQ(back.text[row - 1], std::string(80, ' ')) << row;
    }
}

TEST(CcFactors, NegativeFactorIsAskedAgainShowingIt) {
    CcScenario s;
    // The minus sign and the 5 fill the two columns, so the field ends and is judged without
    // Enter.
    s.Keys('3', "0123", 'Y', '-', '5', Shot);
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.exitCode, kScriptEnded) << r.err;
    const ScreenShot& again = r.shots[0];
    EXPECT_EQ(ShotText(again, 20, 9, 2), "-5");
    EXPECT_EQ(again.cursorRow, 9);  // still the first factor
    EXPECT_EQ(again.cursorCol, 20);
}

TEST(CcFactors, AnswersOtherThanYesWriteNothing) {
    // The casts are needed because a braced list in a range-for must have a single element type.
    for (int answer : {int('N'), int('n'), Enter, Esc}) {
        SCOPED_TRACE(answer);
        CcScenario s;
        s.Keys('3', "6999", answer, Shot, "0000", 'Z');
        RunResult r = s.Run(RatemenuMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(s.File("TERRAUTO.AUT"), Terrauto());
        const ScreenShot& back = r.shots[0];
        EXPECT_EQ(ShotText(back, 1, 5, 36), kZipPrompt + "6999");
        // Columns 15 to 80, everything right of the labels: the ZIP code and both factors must be
        // gone.
        EXPECT_EQ(ShotText(back, 15, 8, 66), std::string(66, ' '));
        EXPECT_EQ(ShotText(back, 15, 9, 66), std::string(66, ' '));
        EXPECT_EQ(ShotText(back, 15, 10, 66), std::string(66, ' '));
        EXPECT_EQ(back.text[19], std::string(80, ' '));
        EXPECT_EQ(back.bells, 0);
    }
}

// Enter with nothing typed gives back the last ZIP text: 96999 again.
TEST(CcFactors, ZipFieldEndsOnEnterWithTheLastText) {
    CcScenario s;
    // N leads back to the prompt with 6999 as its default, and Enter alone takes it.
    s.Keys('3', "6999", 'N', Enter, Shot);
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.exitCode, kScriptEnded) << r.err;
    EXPECT_EQ(ShotText(r.shots[0], 15, 8, 5), "96999");
    EXPECT_EQ(ShotText(r.shots[0], 20, 9, 3), "42 ");
}

TEST(CcFactors, RecordBeyondAShortFileIsFatal) {
    Scenario s;
    // ZIP code 0101 would start at offset 200, the first byte past the end, so this is the nearest
    // record that cannot be read.
    s.Put("TERRAUTO.AUT", Terrauto().substr(0, 200));  // 100 records
    s.Keys('3', "0101");
    RunResult r = s.Run(RatemenuMain);
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.err, "Runtime error 100 at ShowCcFactors.\n");
}

// Shared by the missing and the read-only file, which must give the same screen.
void ExpectWarning(const ScreenShot& at) {
    EXPECT_EQ(ShotText(at, 22, 1, 35), "***** WARNING WARNING WARNING *****");
    EXPECT_EQ(at.attr[0][21], 112 + 128);  // blinking
    EXPECT_EQ(ShotText(at, 1, 3, 60), "I CAN'T FIND TERRAUTO.AUT WHICH MUST BE ON THE LOGGED DRIVE.");
    EXPECT_EQ(at.attr[2][0], 7);
    // The file name stands out: columns 14 to 25 hold TERRAUTO.AUT in bright white, and the words
    // on either side stay in attribute 7.
    EXPECT_EQ(at.attr[2][13], 15);
    EXPECT_EQ(at.attr[2][26], 7);
    EXPECT_EQ(ShotText(at, 1, 4, 51), "IF YOU WISH TO CONTINUE, PLEASE CHANGE THE DISKETTE");
    EXPECT_EQ(ShotText(at, 1, 6, 28), "press any key to continue...");
    EXPECT_EQ(at.attr[5][0], 15);
    EXPECT_EQ(at.text[1], std::string(80, ' '));
    EXPECT_EQ(at.text[4], std::string(80, ' '));
}

// One key, an extended one read whole, leads back to the menu: a scan code
// left behind would reach the menu as a refused key and ring the bell.
TEST(CcFactors, MissingFileShowsTheWarning) {
    Scenario s;
    s.Keys('3', Shot, F1, Shot, 'Z');
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(r.shots.size(), 2u);
    ExpectWarning(r.shots[0]);
    EXPECT_EQ(ShotText(r.shots[1], 35, 7, 9), "MAIN MENU");
    EXPECT_EQ(r.shots[1].bells, 0);
    EXPECT_FALSE(s.Exists("TERRAUTO.AUT"));  // nothing is created
}

TEST(CcFactors, ReadOnlyFileShowsTheWarning) {
    CcScenario s;
    MakeReadOnly(s, "TERRAUTO.AUT");
    s.Keys('3', Shot, 'x', Shot, 'Z');
    // Root may write to a file whatever its permission bits say, so the program has to run as an
    // ordinary user for the read-only file to be refused.
    RunResult r = s.Run(RunAsNobody<RatemenuMain>);
    if (r.exitCode == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot become nobody (65534)";
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(r.shots.size(), 2u);
    ExpectWarning(r.shots[0]);
    EXPECT_EQ(ShotText(r.shots[1], 35, 7, 9), "MAIN MENU");
    // The refused file must also be left unchanged.
    EXPECT_EQ(s.File("TERRAUTO.AUT"), Terrauto());
}

}  // namespace
