// The boxes around the data file's long work: the busy notice as the PC drew
// it (the dispatcher shows it before a model list is loaded or a list is
// written back; tests/scenarios/busy_notice_test.cpp sees it come first).
#include <gtest/gtest.h>

#include <string>

#include "symbols/screens/screens.h"
#include "tests/support/script.h"

namespace {

TEST(Notices, TheBusyNoticeIsTheBoxOfThePC) {
    StartScript({});
    ShowBusyNotice("Loading");
    ScreenShot shot = TakeScreenShot();
    EXPECT_EQ(uint8_t(shot.text[10][32]), 201);  // (33, 11)
    EXPECT_EQ(uint8_t(shot.text[12][46]), 188);  // (47, 13)
    EXPECT_EQ(uint8_t(shot.text[10][35]), 190);  // (80 - 7) div 2 = 36
    EXPECT_EQ(shot.text[10].substr(36, 7), "Loading");
    EXPECT_EQ(uint8_t(shot.text[10][43]), 212);
    EXPECT_EQ(shot.text[11].substr(33, 13), " PLEASE WAIT ");
    EXPECT_EQ(shot.attr[11][34], 0xF0);  // blinking black on light grey
    EXPECT_EQ(shot.attr[11][33], 0x70);
    EXPECT_EQ(shot.attr[10][32], 0x70);
}

}  // namespace
