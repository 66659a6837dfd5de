// The modified-medicals option, selection 5 of the menu shell, through the
// program's real entry: the screen, the status line by the stored byte, the
// keys taken and refused, and what reaches INCLMOD.AUT.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "menu/menu.h"
#include "tests/support/scenario.h"
#include "tests/support/unprivileged.h"

namespace {

// Each test puts an INCLMOD.AUT in place or leaves it out, scripts the keys, runs RatemenuMain and
// then judges the shots, the exit code and the file left behind. A shot records the screen at its
// place in the key script, so the one before the answer shows the stored choice and a later one
// shows what the answer led to. The two status texts are padded to 80 columns, because they are
// compared with the whole of row 25.
const std::string kRegular =
    " YOU PRESENTLY HAVE SELECTED TO PRINT THE REGULAR MEDICALS ON THE RATE CHARTS.  ";
const std::string kModified =
    " YOU PRESENTLY HAVE SELECTED TO PRINT THE MODIFIED MEDICALS ON THE RATE CHARTS. ";

// One run of the option: the file beforehand, the key given as the answer, the status shown before
// that key, and the file's exact bytes afterwards.
struct OptionCase {
    std::optional<std::string> before;  // INCLMOD.AUT, or none
    int key;
    const std::string& status;
    std::string after;
};

// A first byte of zero, an empty file or no file gives the regular status, and any other first
// byte tried gives the modified one. The answer replaces only that byte: 01 07 ff 00 01 answered N
// becomes 00 07 ff 00 01. Strings holding a zero byte are built with a length, since a plain
// literal would end at it.
TEST(ModifiedMedicals, StatusAndAnswer) {
    const OptionCase cases[] = {
        {std::nullopt, 'Y', kRegular, "\x01"},
        {std::nullopt, 'n', kRegular, std::string(1, '\0')},
        // As a first use leaves it when stopped at the question.
        {std::string(), 'Y', kRegular, "\x01"},
        {std::string(), 'N', kRegular, std::string(1, '\0')},
        {std::string(1, '\0'), 'y', kRegular, "\x01"},
        {"\x01", 'N', kModified, std::string(1, '\0')},
        {"\x01", 'Y', kModified, "\x01"},
        {"\x02", 'Y', kModified, "\x01"},
        {"\xff", 'N', kModified, std::string(1, '\0')},
        {std::string("\x01\x07\xff\x00\x01", 5), 'N', kModified, std::string("\x00\x07\xff\x00\x01", 5)},
        {std::string("\x00\x01\x02", 3), 'Y', kRegular, "\x01\x01\x02"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before.value_or("(none)")) + " " + char(c.key));
        Scenario s;
        // An empty string still creates a file, of no bytes; only nullopt leaves it absent.
        if (c.before) s.Put("INCLMOD.AUT", *c.before);
        s.Keys('5', Shot, c.key, Shot, 'Z');
        RunResult r = s.Run(RatemenuMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_GE(r.shots.size(), 2u);
        EXPECT_EQ(r.shots[0].text[24], c.status);
        EXPECT_EQ(ShotText(r.shots[1], 35, 7, 9), "MAIN MENU");  // left at once after the answer
        EXPECT_EQ(s.File("INCLMOD.AUT"), c.after);
    }
}

TEST(ModifiedMedicals, Screen) {
    Scenario s;
    s.Keys('5', Shot);
    RunResult r = s.Run(RatemenuMain);
    // The script stops at the unanswered question, so the run ends with kScriptEnded instead of a
    // normal exit.
    ASSERT_EQ(r.exitCode, kScriptEnded) << r.err;
    const ScreenShot& at = r.shots[0];
    struct Text {
        int col, row;
        const char* text;
        uint8_t attr;
    };
    const Text texts[] = {
        {30, 1, " MODIFIED MEDICALS ", 112},
        {1, 5, "DUE TO LACK OF SPACE, THE MODIFIED MEDICAL OPTIONS ARE NOT NORMALLY PRINTED ON", 7},
        {1, 6, "THE RATE CHART.", 7},
        {1, 8, "YOU HAVE THE OPTION TO:", 15},
        {5, 9, "YES - PRINT THE MODIFIED MEDICAL OPTIONS ON THE RATE CHART WHEN I QUOTE", 15},
        {11, 10, "THE MODIFIED MEDICAL AS THE MEDICAL COVERAGE.", 15},
        {5, 12, "NO  - ALWAYS PRINT THE REGULAR MEDICAL OPTIONS ON THE RATE CHART.", 15},
        {1, 15, "< > PRINT THE MODIFIED MEDICAL OPTIONS ON THE RATE CHART Y/N?", 7},
        {1, 25, kRegular.c_str(), 112},
    };
    // Columns and rows count from 1, the arrays from 0. The attribute is checked at both ends of
    // each text: the 19-character title at column 30 is checked at indexes 29 and 47.
    for (const Text& t : texts) {
        std::string want = t.text;
        EXPECT_EQ(ShotText(at, t.col, t.row, int(want.size())), want);
        EXPECT_EQ(at.attr[t.row - 1][t.col - 1], t.attr) << want;
        EXPECT_EQ(at.attr[t.row - 1][t.col - 1 + int(want.size()) - 1], t.attr) << want;
    }
    for (int row : {2, 3, 4, 7, 11, 13, 14, 16, 20, 24})
        EXPECT_EQ(at.text[row - 1], std::string(80, ' ')) << row;
    EXPECT_EQ(at.cursorCol, 2);  // between the angle brackets, shown
    EXPECT_EQ(at.cursorRow, 15);
    EXPECT_NE(at.cursorStart, 32);
}

TEST(ModifiedMedicals, OtherKeysRingTheBell) {
    Scenario s;
    s.Put("INCLMOD.AUT", "\x01");
    s.Keys('5', Enter, Esc, F1, Down, 'X', Shot, 'y', 'Z');
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(r.shots.size(), 1u);
    // One bell for each of the five keys before the shot; the y after it is still taken as the
    // answer.
    EXPECT_EQ(r.shots[0].bells, 5);
    EXPECT_EQ(ShotText(r.shots[0], 1, 15, 3), "< >");
    EXPECT_EQ(s.File("INCLMOD.AUT"), "\x01");
}

TEST(ModifiedMedicals, ReadOnlyFileIsFatal) {
    Scenario s;
    s.Put("INCLMOD.AUT", "\x01");
    MakeReadOnly(s, "INCLMOD.AUT");
    s.Keys('5', 'N');
    // Root would pass over the file's permission bits, so the program runs as an unprivileged
    // user.
    RunResult r = s.Run(RunAsNobody<RatemenuMain>);
    if (r.exitCode == kCannotDropRoot) GTEST_SKIP() << "running as root and cannot become nobody (65534)";
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.err, "Runtime error 5 at SetModifiedMedicalsOption.\n");
    EXPECT_EQ(s.File("INCLMOD.AUT"), "\x01");
}

}  // namespace
