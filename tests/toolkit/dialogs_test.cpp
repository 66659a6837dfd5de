// The dialog boxes: where they draw, what they answer, and that the screen
// comes back exactly.
#include <gtest/gtest.h>

#include "tests/support/scenario.h"
#include "tests/support/screen_compare.h"
#include "toolkit/host/notices.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/screen.h"

namespace {

struct DialogTest : ::testing::Test {
    ScreenShot before;
    void Start(std::vector<int> keys) {
        colours = ColourScheme{};
        display = DisplayConfig{};
        StartScript(keys);
        TextBackground(0);
        TextColor(15);
        for (int row = 1; row <= 25; ++row) WriteAt(1, row, uint8_t(row), std::string(80, char('a' + row % 26)));
        before = TakeScreenShot();
    }
    ::testing::AssertionResult ScreenUnchanged() const { return SameScreen(TakeScreenShot(), before); }
};

TEST_F(DialogTest, ConfirmBoxGeometry) {
    Start({Shot, 'y'});
    const std::string line1(20, 'L'), line2(12, 'Q');
    EXPECT_TRUE(ConfirmBox("ABCDEFGH", line1, line2));
    const ScreenShot& shot = ScriptShots()[0];
    EXPECT_EQ(uint8_t(shot.text[10][27]), 201);   // frame (28,11)
    EXPECT_EQ(uint8_t(shot.text[14][50]), 188);   // to (51,15)
    EXPECT_EQ(shot.attr[10][27], 112);
    EXPECT_EQ(ShotText(shot, 30, 12, 20), line1);
    EXPECT_EQ(ShotText(shot, 30, 14, 12), line2);
    EXPECT_EQ(uint8_t(shot.text[10][35]), 190);   // title mark at 36
    EXPECT_EQ(ShotText(shot, 37, 11, 8), "ABCDEFGH");
    EXPECT_EQ(uint8_t(shot.text[10][44]), 212);
    EXPECT_EQ(shot.cursorCol, 43);
    EXPECT_EQ(shot.cursorRow, 14);
    EXPECT_TRUE(ScreenUnchanged());
    EXPECT_EQ(TextAttr(), 15);
    EXPECT_EQ(WindowRight(), 80);
}

TEST_F(DialogTest, ConfirmBoxIgnoresEnterAndEscAndRingsOnOthers) {
    Start({Enter, Esc, 'x', 'n'});
    EXPECT_FALSE(ConfirmBox("T", "LINE ONE", "LINE TWO IS LONGER"));
    EXPECT_EQ(ScriptBells(), 1);
    EXPECT_TRUE(ScreenUnchanged());
}

TEST_F(DialogTest, ConfirmBoxWithTheLongerSecondLineWaitsRightAfterIt) {
    Start({Shot, 'Y'});
    EXPECT_TRUE(ConfirmBox("T", "SHORT", "THE SECOND LINE"));
    const ScreenShot& shot = ScriptShots()[0];
    // The move to length + 3 falls outside the window, so the cursor stays
    // where writing the second line left it.
    int left = (80 - 15) / 2 - 1;
    EXPECT_EQ(shot.cursorCol, left + 1 + 15);
    EXPECT_EQ(shot.cursorRow, 14);
}

TEST_F(DialogTest, MessageBoxGeometryAndAnyKeyCloses) {
    Start({Shot, F1, 'Q'});
    MessageBox("TWELVE CHARS");
    EXPECT_EQ(ReadKey(), 'Q');              // the extended key was taken whole
    const ScreenShot& shot = ScriptShots()[0];
    EXPECT_EQ(uint8_t(shot.text[10][22]), 201);   // (23,11)
    EXPECT_EQ(uint8_t(shot.text[14][56]), 188);   // (57,15)
    EXPECT_EQ(ShotText(shot, 25, 12, 12), "TWELVE CHARS");
    EXPECT_EQ(ShotText(shot, 25, 14, 30), "press any key to continue. . .");
    EXPECT_TRUE(ScreenUnchanged());
}

// A name too long for a message box gives way at its start, so that the
// file's own name stays; the whole never passes the box's width.
TEST(FitInBox, TheNameGivesWayAtItsStart) {
    const std::string longPath = "/home/agent/" + std::string(60, 'd') + "/autorate/autorate.ini";
    struct Case {
        std::string head, name, tail, want;
    };
    const Case cases[] = {
        {"NOT PRINTED: ", "C:\\SETUP\\PRINTERS.KWP", " is not a regular file",
         "NOT PRINTED: C:\\SETUP\\PRINTERS.KWP is not a regular file"},
        {"SETTINGS NOT READ: ", longPath, " is not a regular file",
         "SETTINGS NOT READ: ..." + longPath.substr(longPath.size() - 30) + " is not a regular file"},
        {"", std::string(74, 'n'), "", std::string(74, 'n')},
        {"", std::string(75, 'n'), "", "..." + std::string(71, 'n')},
        {std::string(80, 'h'), "NAME", "", std::string(74, 'h')},  // no room for the name at all
    };
    for (const Case& c : cases) {
        std::string got = FitInBox(c.head, c.name, c.tail);
        EXPECT_EQ(got, c.want);
        EXPECT_LE(got.size(), kWidestBoxText);
    }
}

// The held notices, one box each over the screen, each put away by a key.
TEST_F(DialogTest, HeldNoticesAreShownOneBoxEach) {
    HeldNotices().clear();
    HoldNotice({"SETTINGS NOT READ", "/etc/autorate/autorate.ini", "is not a regular file", "", true});
    HoldNotice({"COLOURS NOT READ", "C:\\SCREEN.AUT", "is not a regular file", "", false});
    Start({Shot, ' ', Shot, Ext(72), Shot});
    ShowHeldNotices();
    HeldNotices().clear();
    ASSERT_EQ(ScriptShots().size(), 2u);
    EXPECT_NE(ScriptShots()[0].text[11].find("SETTINGS NOT READ: /etc/autorate/autorate.ini is not a regular file"),
              std::string::npos)
        << ScriptShots()[0].text[11];
    EXPECT_NE(ScriptShots()[1].text[11].find("COLOURS NOT READ: C:\\SCREEN.AUT is not a regular file"),
              std::string::npos)
        << ScriptShots()[1].text[11];
    EXPECT_TRUE(ScreenUnchanged());
}

}  // namespace
