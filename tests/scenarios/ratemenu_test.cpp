// The menu shell through its real entry: the menu screen, the selection
// keys, child programs and the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "menu/menu.h"
#include "tests/support/scenario.h"
#include "tests/support/screen_compare.h"
#include "toolkit/host/launch.h"
#include "toolkit/screen/banner.h"

namespace {

// The menu as a person sees it, row by row.
std::vector<std::string> MenuText() {
    // Every row starts as 80 blanks because ExpectMenu compares rows whole, so stray text anywhere
    // on the screen fails too. rows counts from 0: screen row n is rows[n - 1].
    std::vector<std::string> rows(25, std::string(80, ' '));
    rows[0] = Place(Pad(kBannerLine1), 65, "CALIFORNIA");
    rows[1] = Pad(kBannerLine2);
    rows[3] = Pad("DATE: 3/5/92");
    rows[5] = Place(rows[5], 21, " PERSONAL LINES AUTO INSURANCE RATING ");
    rows[6] = Place(rows[6], 35, "MAIN MENU");
    // The frame is 30 cells wide from column 25, so it ends at column 54, where ExpectMenu probes
    // its lower right corner.
    std::string top(30, char(205)), side(30, ' ');
    top.front() = char(201), top.back() = char(187);
    side.front() = side.back() = char(186);
    rows[8] = Place(rows[8], 25, top);
    // Here r is a screen row. The sides fill rows 10 to 16, between the top at row 9 and the
    // bottom at row 17, and go in before the items, which are then written inside them.
    for (int r = 10; r <= 16; ++r) rows[size_t(r - 1)] = Place(rows[size_t(r - 1)], 25, side);
    std::string bottom(30, char(205));
    bottom.front() = char(200), bottom.back() = char(188);
    rows[16] = Place(rows[16], 25, bottom);
    const char* items[] = {"<1> AUTO RATING", "<2> MOTORCYCLE RATING", "<3> CHANGE CC FACTORS", "<4> CAR SYMBOLS",
                           "<5> PRINT MODIFIED MEDS"};
    // The five items land on screen rows 10 to 14. Row 15 stays empty inside the box, and <Z> END
    // follows on row 16.
    for (int i = 0; i < 5; ++i) rows[size_t(9 + i)] = Place(rows[size_t(9 + i)], 27, items[i]);
    rows[15] = Place(rows[15], 27, "<Z> END");
    rows[23] = Place(rows[23], 30, "Disk Date: 1/17/92");
    // 20 blanks, 40 characters of prompt and 20 blanks make exactly 80.
    rows[24] = std::string(20, ' ') + "ENTER ONE OF THE SELECTIONS LISTED ABOVE" + std::string(20, ' ');
    return rows;
}

// The attribute byte expected for each part of the screen. The tests fill it by position, so the
// order of the fields must not change.
struct Roles {
    uint8_t label, value, menu, prompt, title, frame, background;
};

// Compares all 25 rows of text, but attributes only at chosen cells, mostly the ends of a field,
// where a colour run of the wrong length would show.
void ExpectMenu(const ScreenShot& shot, const Roles& a) {
    std::vector<std::string> want = MenuText();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(shot.text[row - 1], want[size_t(row - 1)]) << "row " << row;
    // Takes column and row counted from 1, column first, while the shot is indexed from 0, row
    // first.
    auto attr = [&](int col, int row) { return shot.attr[row - 1][col - 1]; };
    EXPECT_EQ(attr(1, 1), a.background);    // the banner in the current text colour
    EXPECT_EQ(attr(65, 1), a.value);
    EXPECT_EQ(attr(1, 4), a.label);
    EXPECT_EQ(attr(7, 4), a.value);
    EXPECT_EQ(attr(21, 6), a.title);
    // The title is 38 characters with its two outer blanks, so from column 21 it ends at column
    // 58; the blanks carry the title colour as well.
    EXPECT_EQ(attr(58, 6), a.title);
    EXPECT_EQ(attr(35, 7), a.value);
    EXPECT_EQ(attr(25, 9), a.frame);
    EXPECT_EQ(attr(54, 17), a.frame);
    EXPECT_EQ(attr(40, 15), a.frame);       // the box inside: cleared in menuBg
    EXPECT_EQ(attr(27, 10), a.menu);
    // Column 33 is the D of END, the last character of the <Z> line.
    EXPECT_EQ(attr(33, 16), a.menu);
    EXPECT_EQ(attr(30, 24), a.value);
    EXPECT_EQ(attr(1, 25), a.prompt);
    EXPECT_EQ(attr(80, 25), a.prompt);
    EXPECT_EQ(attr(80, 20), a.background);
    EXPECT_EQ(shot.cursorStart, 32);        // hidden
}

TEST(Ratemenu, MenuScreenWithDefaultColours) {
    Scenario s;
    s.Keys(Shot, 'Z');
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ExpectMenu(r.shots[0], {7, 15, 15, 112, 112, 15, 15});
}

TEST(Ratemenu, ColourFileFoundThroughTheDirectoryFile) {
    Scenario s;
    std::filesystem::create_directories(s.dir + "/setup");
    std::string setupDos = "C:" + s.dir + "\\SETUP\\";  // a trailing backslash is dropped
    for (char& c : setupDos)
        if (c == '/') c = '\\';
    // Two slots of 65 bytes, each a length byte followed by room for 64 characters. The first
    // holds "X"; the second, from byte 65, holds the directory that has the colour file.
    std::string storage(130, '\0');
    storage[0] = 1;
    storage[1] = 'X';
    storage[65] = char(setupDos.size());
    storage.replace(66, setupDos.size(), setupDos);
    s.Put("STORAGE.AUT", storage);
    // Nine values are enough, as the deep directory test shows; the three 99s after them must not
    // affect any colour.
    s.Put("setup/screen.aut", Bytes({7, 16, 16, 14, 112, 1, 14, 64, 15, 99, 99, 99}));
    s.Keys(Shot, 'z');
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each attribute is a text colour plus a background from the file: 7 + 16 = 23, 15 + 16 = 31,
    // 14 + 16 = 30, 1 + 112 = 113 and 15 + 64 = 79.
    ExpectMenu(r.shots[0], {23, 31, 30, 113, 79, 30, 31});
}

TEST(Ratemenu, RefusedKeysRingAndChangeNothing) {
    Scenario s;
    s.Keys(Shot, 'x', '6', '0', Esc, Enter, F1, Up, PgDn, ' ', Shot, 'Z');
    RunResult r = s.Run(RatemenuMain);
    // A run yields one shot more than the Shot keys in its list, here and in the tests below, so
    // two keys give three.
    ASSERT_EQ(r.shots.size(), 3u);
    // Nine keys stand between the two shots, and each must ring exactly once. The counter runs on
    // through the program, hence the difference.
    EXPECT_EQ(r.shots[1].bells - r.shots[0].bells, 9);
    EXPECT_TRUE(SameScreen(r.shots[1], r.shots[0]));
}

TEST(Ratemenu, LowerCaseZEndsWithTheClosingScreen) {
    Scenario s;
    s.Keys('z');
    RunResult r = s.Run(RatemenuMain);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.Row(1), Pad(kBannerLine1));
    EXPECT_EQ(r.Row(2), Pad(std::string(kBannerLine2) + "."));
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(r.Row(row), std::string(80, ' ')) << row;
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(r.Attr(40, row), 7);
    EXPECT_EQ(r.Last().cursorStart, 6);     // the ordinary underline cursor
    EXPECT_EQ(r.Last().cursorEnd, 7);
    EXPECT_EQ(r.Last().cursorRow, 3);       // the shell prompt follows the banner
}

TEST(Ratemenu, MonochromeEndsWithTheMonochromeUnderline) {
    Scenario s;
    s.monochrome = true;
    s.Keys('Z');
    RunResult r = s.Run(RatemenuMain);
    EXPECT_EQ(r.Last().cursorStart, 12);
    EXPECT_EQ(r.Last().cursorEnd, 13);
}

TEST(Ratemenu, MissingProgramGivesAFreshMenu) {
    Scenario s;
    // Key 1 finds no AUTO.EXE at all and key 2 finds a file that cannot run; both must end the
    // same way.
    s.Put("CYCLE.EXE", "MZ a DOS program copied over, not executable here");
    s.Keys(Shot, '1', Shot, '2', Shot, 'Z');
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.shots.size(), 4u);
    // The screen is not handed over when there is nothing to start.
    EXPECT_EQ(r.suspends, 0);
    for (int i = 1; i <= 2; ++i) {
        // Unlike a refused key, a valid selection whose program cannot run stays silent.
        EXPECT_EQ(r.shots[size_t(i)].bells, 0);
        EXPECT_TRUE(SameScreen(r.shots[size_t(i)], r.shots[0])) << "after key " << i;
    }
}

TEST(Ratemenu, ChildProgramRunsAndTheMenuIsDrawnAgain) {
    Scenario s;
    // The script writes its argument count with >, and the second one appends with >>, so the
    // final text also proves that they ran in this order, once each.
    s.Put("AUTO.EXE", "#!/bin/sh\necho \"$#\" > RAN.TXT\n");
    chmod((s.dir + "/AUTO.EXE").c_str(), 0755);
    s.Put("cycle.exe", "#!/bin/sh\necho cycle >> RAN.TXT\nexit 3\n");  // found whatever its case
    chmod((s.dir + "/cycle.exe").c_str(), 0755);
    s.Keys(Shot, '1', '2', Shot, 'Z');
    RunResult r = s.Run(RatemenuMain);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.suspends, 2);
    EXPECT_EQ(s.File("RAN.TXT"), "0\ncycle\n");  // no arguments; the exit status ignored
    EXPECT_TRUE(SameScreen(r.shots[1], r.shots[0]));
}

// Stands in for a program's entry, so that the lookup runs inside the scenario. The answer comes
// back through a file, which each run overwrites; an empty command leaves it empty.
int WriteVehcodesCommand() {
    std::vector<std::string> command = ProgramCommand("VEHCODES.EXE");
    std::ofstream("COMMAND.TXT") << (command.empty() ? "" : command[0]);
    return 0;
}

TEST(Ratemenu, ADosVehcodesExeLeavesTheInstalledUtility) {
    Scenario s;
    s.Put("VEHCODES.EXE", "MZ");
    RunResult r = s.Run(WriteVehcodesCommand);
    ASSERT_EQ(r.exitCode, 0);
    std::string command = s.File("COMMAND.TXT");
    EXPECT_EQ(command.find(s.dir), std::string::npos) << command;
    // The execute bit alone must not make the DOS file count as a program.
    chmod((s.dir + "/VEHCODES.EXE").c_str(), 0755);   // as a vfat or SMB share shows it
    s.Run(WriteVehcodesCommand);
    EXPECT_EQ(s.File("COMMAND.TXT").find(s.dir), std::string::npos);
    // Only the content changes now: with "#!" at its start the same name is taken from the data
    // directory.
    s.Put("VEHCODES.EXE", "#!/bin/sh\n");
    s.Run(WriteVehcodesCommand);
    EXPECT_EQ(s.File("COMMAND.TXT"), s.dir + "/VEHCODES.EXE");
}

TEST(Ratemenu, ProgramsSettingRunsACommandWithoutAShell) {
    Scenario s;
    // For sh -c the words after the script become $0, $1 and so on: 'a b' is $0, '&x' is $1, and
    // |y is $2, which the script does not print.
    s.Settings("[programs]\nAUTO.EXE = /bin/sh -c 'echo \"$0 $1\" > FROM-SETTINGS.TXT' 'a b' '&x' |y\n");
    s.Keys('1', 'Z');
    RunResult r = s.Run(RatemenuMain);
    EXPECT_EQ(r.exitCode, 0);
    // The words are passed as they are: no shell splits 'a b' or sees "&x" or "|y".
    EXPECT_EQ(s.File("FROM-SETTINGS.TXT"), "a b &x\n");
}

TEST(Ratemenu, ABareCommandNameComesFromPathOnlyAndNeverFromAShell) {
    Scenario s;
    // In the data directory, not on PATH, and with no "#!": neither may run.
    s.Put("mytool", "echo ran > RAN-FROM-HERE.TXT\n");
    chmod((s.dir + "/mytool").c_str(), 0755);
    // touch is the counterpart: also a bare name, but one found on PATH, so its file must appear.
    s.Settings("[programs]\nAUTO.EXE = mytool\nCYCLE.EXE = touch FROM-PATH.TXT\n");
    s.Keys('1', '2', 'Z');
    RunResult r = s.Run(RatemenuMain);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(s.Exists("RAN-FROM-HERE.TXT"));
    EXPECT_TRUE(s.Exists("FROM-PATH.TXT"));
}

TEST(Ratemenu, TerminatedWhileAChildRunsTheChildIsToldAndWaitedFor) {
    Scenario s;
    // The child waits in `wait`, which the signal interrupts; its sleep
    // only bounds a run in which it is never told, and goes with the child
    // (started before the program is told, so that the trap knows it),
    // so that no process of the child's outlives it.
    s.Put("AUTO.EXE", "#!/bin/sh\ntrap 'echo told > TOLD.TXT; kill $sleeper; exit 0' TERM\nsleep 60 &\nsleeper=$!\n"
                      "kill -TERM $PPID\nwait\n");
    chmod((s.dir + "/AUTO.EXE").c_str(), 0755);
    s.Keys('1', 'Z');
    RunResult r = s.Run(RatemenuMain);
    EXPECT_EQ(r.exitCode, 128 + SIGTERM);   // ended by the signal, after the child
    EXPECT_EQ(s.File("TOLD.TXT"), "told\n");
}

TEST(Ratemenu, ShortColourFileIsFatal) {
    Scenario s;
    // Eight values, one short of the nine that the deep directory test loads.
    s.Put("SCREEN.AUT", Bytes({7, 0, 0, 15, 112, 0, 15, 112}));
    s.Keys('Z');
    RunResult r = s.Run(RatemenuMain);
    EXPECT_EQ(r.exitCode, 100);
    EXPECT_EQ(r.err, "Runtime error 100 at InitDisplay.\n");
}

// A colour or directory file that is not a regular file is never waited
// on: the program starts as without it and says so over its first screen.
TEST(Ratemenu, SetUpFilesThatAreNoFileArePassedOverAndTold) {
    struct Case {
        const char* file;
        const char* told;
    };
    const Case files[] = {{"SCREEN.AUT", "COLOURS NOT READ: "}, {"STORAGE.AUT", "DIRECTORIES NOT READ: "}};
    for (const Case& c : files)
        for (NoFile kind : {NoFile::Pipe, NoFile::Directory, NoFile::Device}) {
            SCOPED_TRACE(std::string(c.file) + " " + Describe(kind));
            Scenario s;
            PlantedNoFile planted(s.dir + "/" + c.file, kind);
            ASSERT_TRUE(planted.planted);
            // The first shot catches the message box, the blank dismisses it, and the second shot
            // catches the menu.
            s.Keys(Shot, ' ', Shot, 'Z');
            RunResult r = s.Run(RatemenuMain);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
            ASSERT_EQ(r.shots.size(), 3u);
            // Index 11 is screen row 12; the prompt to continue is two rows lower.
            std::string box = r.shots[0].text[11];
            EXPECT_NE(box.find(c.told), std::string::npos) << box;
            EXPECT_NE(box.find(std::string(c.file) + " is not a regular file"), std::string::npos) << box;
            EXPECT_NE(r.shots[0].text[13].find("press any key to continue"), std::string::npos);
            // The expected colours are those of the first test, which has no set-up files.
            ExpectMenu(r.shots[1], {7, 15, 15, 112, 112, 15, 15});
        }
}

// Both at once, behind settings that are no file either: one box each, in
// the order they were met, then the menu.
TEST(Ratemenu, EverySetUpFilePassedOverIsToldInTurn) {
    Scenario s;
    PlantedNoFile settings(s.root + "/config/autorate/autorate.ini", NoFile::Pipe);
    PlantedNoFile storage(s.dir + "/STORAGE.AUT", NoFile::Directory);
    PlantedNoFile screen(s.dir + "/SCREEN.AUT", NoFile::Pipe);
    // Three keys dismiss three boxes, with a shot before each, so shots 0 to 2 are the boxes and
    // shot 3 is the menu.
    s.Keys(Shot, ' ', Shot, ' ', Shot, Enter, Shot, 'Z');
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.shots.size(), 5u);
    EXPECT_NE(r.shots[0].text[11].find("SETTINGS NOT READ: "), std::string::npos) << r.shots[0].text[11];
    EXPECT_NE(r.shots[1].text[11].find("DIRECTORIES NOT READ: STORAGE.AUT is"), std::string::npos)
        << r.shots[1].text[11];
    EXPECT_NE(r.shots[2].text[11].find("COLOURS NOT READ: "), std::string::npos) << r.shots[2].text[11];
    ExpectMenu(r.shots[3], {7, 15, 15, 112, 112, 15, 15});
}

TEST(Ratemenu, DeepStartDirectoryStillFindsItsColourFile) {
    Scenario s;
    std::string deep = "a-directory-name-of-some-length/another-directory-name-of-length/and-a-third-one-too";
    std::filesystem::create_directories(s.dir + "/" + deep);
    s.Put(deep + "/SCREEN.AUT", Bytes({7, 16, 16, 14, 112, 1, 14, 64, 15}));
    // The colour file must be put first: Put takes names relative to s.dir, which from here on is
    // the deep directory.
    s.dir += "/" + deep;
    // Makes sure the path is longer than the 64 characters a slot of the directory file has room
    // for.
    ASSERT_GT(s.dir.size(), 64u);
    s.Keys(Shot, 'Z');
    RunResult r = s.Run(RatemenuMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Row 4, column 1 is the DATE label: 7 + 16 = 23 from the file, where the default would be 7.
    EXPECT_EQ(r.shots[0].attr[3][0], 23);
}

}  // namespace
