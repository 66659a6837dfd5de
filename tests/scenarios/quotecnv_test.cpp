// The quote converter through its real entry: the instructions and the
// question, the conversion with its line of dots, and the refusals (wrong
// size, a second run, N, no file).
#include <gtest/gtest.h>

#include <string>

#include "convert/quotecnv.h"
#include "tests/support/lock_file.h"
#include "tests/support/quotes_fixture.h"
#include "tests/support/scenario.h"

namespace {

std::string Line(std::string text) {
    text.resize(80, ' ');
    return text;
}

const char* const kInstructions[] = {
    "MAKE SURE THAT YOU ARE LOGGED ON TO THE DRIVE & DIRECTORY WHERE",
    "YOU HAVE YOUR STORED PERSONAL LINE AUTO/MOTORCYCLE QUOTES.  IF YOU ARE NOT,",
    "DO NOT CONTINUE WITH THE CONVERSION PROCESS.  RUN THIS PROGRAM AGAIN",
    "WHEN YOU ARE SURE YOU ARE LOGGED ON TO WHERE YOUR STORED QUOTES",
    "ARE.  YOU CAN VERIFY BY SIMPLY GETTING A DIRECTORY LISTING OF YOUR",
    "STORED QUOTES FILES BY TYPING IN AT THE DOS PROMPT:",
    "",
    "     DIR QUOTES-*.AUT<Enter>",
    "",
    "IF YOU ARE LOGGED ON TO WHERE YOUR STORED QUOTES ARE, YOU WILL SEE",
    "THE MESSAGE:   2 file(s).  IF YOU SEE THIS MESSAGE, CONTINUE.",
    "",
};
const std::string kWait = "PLEASE WAIT.  FILE CONVERSION IN PROGRESS.";

void ExpectInstructions(const ScreenShot& at, const std::string& answer) {
    for (int i = 0; i < 12; ++i) EXPECT_EQ(at.text[i], Line(kInstructions[i])) << "row " << i + 1;
    EXPECT_EQ(at.text[12], Line("DO YOU WISH TO CONTINUE Y/N ?   " + answer));
    EXPECT_EQ(at.attr[0][0], 15);  // white on the background the screen had
    EXPECT_EQ(at.attr[12][32], answer.empty() ? 7 : 15);
}

TEST(Quotecnv, InstructionsAndQuestion) {
    Scenario s;
    s.Put("QUOTES-2.AUT", OldQuotes(1));
    s.Keys(Shot);
    RunResult r = s.Run(QuotecnvMain);
    ASSERT_EQ(r.exitCode, kScriptEnded) << r.err;
    ExpectInstructions(r.shots[0], "");
    EXPECT_EQ(r.shots[0].cursorCol, 33);
    EXPECT_EQ(r.shots[0].cursorRow, 13);
    for (int row = 14; row <= 25; ++row) EXPECT_EQ(r.shots[0].text[row - 1], Line("")) << row;
}

struct DotsCase {
    uint32_t records;
    int dots;  // one for each started group of ten
};

TEST(Quotecnv, ConvertsWithALineOfDots) {
    const DotsCase cases[] = {{0, 0}, {1, 1}, {2, 1}, {9, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 3}, {95, 10}};
    for (const DotsCase& c : cases) {
        SCOPED_TRACE(c.records);
        Scenario s;
        s.Put("QUOTES-2.AUT", OldQuotes(c.records));
        s.Keys('y');
        RunResult r = s.Run(QuotecnvMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectInstructions(r.Last(), "Y");
        EXPECT_EQ(r.Row(14), Line(kWait + std::string(size_t(c.dots), '.')));
        EXPECT_EQ(r.Last().bells, 0);
        EXPECT_EQ(s.File("QUOTES-2.AUT"), NewQuotes(c.records));
        EXPECT_EQ(s.File("QUOTES-2.AUT").size(), 570u * c.records);
        // The scratch file took its name; the lock file stays, empty.
        EXPECT_EQ(s.List(), (std::vector<std::string>{"QUOTES-2.AUT", "QUOTES-2.LCK"}));
        EXPECT_EQ(LockNote(s.File("QUOTES-2.LCK")), "");
    }
}

// A file of quotes copied from a PC in lower case is converted under its own name.
TEST(Quotecnv, FindsTheFileWhateverTheCase) {
    Scenario s;
    s.Put("quotes-2.aut", OldQuotes(3));
    s.Keys('Y');
    RunResult r = s.Run(QuotecnvMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.List(), (std::vector<std::string>{"quotes-2.aut", "quotes-2.lck"}));
    EXPECT_EQ(s.File("quotes-2.aut"), NewQuotes(3));
}

// The scratch file is the program's own: whatever stands at the name an
// older version used is no business of this one.
TEST(Quotecnv, AFileAtTheOldScratchNameIsLeftAlone) {
    Scenario s;
    s.Put("QUOTES-2.AUT", OldQuotes(4));
    s.Put("TEMP.AUT", "left over from somewhere");
    s.Keys('Y');
    RunResult r = s.Run(QuotecnvMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.List(), (std::vector<std::string>{"QUOTES-2.AUT", "QUOTES-2.LCK", "TEMP.AUT"}));
    EXPECT_EQ(s.File("TEMP.AUT"), "left over from somewhere");
    EXPECT_EQ(s.File("QUOTES-2.AUT"), NewQuotes(4));
}

void ExpectWrongSize(const RunResult& r) {
    EXPECT_EQ(r.Row(14), Line(""));
    EXPECT_EQ(r.Row(15), Line("OLD QUOTE FILE IS NOT THE PROPER SIZE."));
    EXPECT_EQ(r.Row(16), Line(""));
    EXPECT_EQ(r.Row(17), Line("THIS FILE APPEARS TO HAVE ALREADY BEEN CONVERTED."));
    EXPECT_EQ(r.Last().bells, 1);
}

TEST(Quotecnv, WrongSizeIsRefused) {
    for (size_t size : {1ul, 533ul, 535ul, 1140ul}) {
        SCOPED_TRACE(size);
        Scenario s;
        std::string bytes = OldQuotes(3).substr(0, size);
        s.Put("QUOTES-2.AUT", bytes);
        s.Keys('Y');
        RunResult r = s.Run(QuotecnvMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectInstructions(r.Last(), "Y");
        ExpectWrongSize(r);
        EXPECT_EQ(s.File("QUOTES-2.AUT"), bytes);
        EXPECT_EQ(s.List(), (std::vector<std::string>{"QUOTES-2.AUT", "QUOTES-2.LCK"}));
    }
}

TEST(Quotecnv, SecondRunIsRefused) {
    Scenario s;
    s.Put("QUOTES-2.AUT", OldQuotes(3));
    s.Keys('Y');
    ASSERT_EQ(s.Run(QuotecnvMain).exitCode, 0);
    ASSERT_EQ(s.File("QUOTES-2.AUT").size(), 1710u);
    RunResult again = s.Run(QuotecnvMain);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    ExpectWrongSize(again);
    EXPECT_EQ(s.File("QUOTES-2.AUT"), NewQuotes(3));
}

// The size is the only sign of a conversion: 89 new records are exactly 95
// old ones, and such a file is taken for an old one.
TEST(Quotecnv, EightyNineConvertedRecordsPassForOld) {
    Scenario s;
    s.Put("QUOTES-2.AUT", NewQuotes(89));
    s.Keys('Y');
    RunResult r = s.Run(QuotecnvMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Row(14), Line(kWait + std::string(10, '.')));
    EXPECT_EQ(s.File("QUOTES-2.AUT").size(), 95u * 570u);
}

// Keys other than Y and N are passed over without a sound, extended keys whole.
TEST(Quotecnv, NoLeavesEverythingAsItWas) {
    for (int no : {int('N'), int('n')}) {
        Scenario s;
        s.Put("QUOTES-2.AUT", OldQuotes(2));
        s.Keys(F1, Up, Ext('Y'), Enter, Esc, 'x', no);  // Ext('Y'): a scan code that is not the letter
        RunResult r = s.Run(QuotecnvMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ExpectInstructions(r.Last(), "N");
        for (int row = 14; row <= 25; ++row) EXPECT_EQ(r.Row(row), Line("")) << row;
        EXPECT_EQ(r.Last().bells, 0);
        EXPECT_EQ(s.File("QUOTES-2.AUT"), OldQuotes(2));
        EXPECT_EQ(s.List(), std::vector<std::string>{"QUOTES-2.AUT"});
    }
}

TEST(Quotecnv, MissingFileNamesTheSupportNumber) {
    struct Case {
        const char* settings;
        const char* phone;
    };
    const Case cases[] = {{"", "(555) 555-0142"}, {"[support]\nphone = 555-0199\n", "555-0199"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        Scenario s;
        s.Settings(c.settings);
        s.Keys('Y');
        RunResult r = s.Run(QuotecnvMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.Row(1),
                  Line("I CANNOT FIND THE NECESSARY FILE - \"QUOTES-2.AUT\" - TO CONVERT.  PLEASE REVIEW"));
        EXPECT_EQ(r.Row(2), Line(""));
        EXPECT_EQ(r.Row(3),
                  Line(std::string("THE UPDATE INSTRUCTIONS & TRY AGAIN, OR CALL US AT ") + c.phone + "."));
        for (int row = 4; row <= 25; ++row) EXPECT_EQ(r.Row(row), Line("")) << row;
        EXPECT_EQ(r.Last().bells, 1);
        EXPECT_TRUE(s.List().empty());
    }
}

}  // namespace
