// Printing with several stations and with set-up that is not a file: two
// real vehcodes processes print the model list to one printer file at the
// same moment, round after round, and both jobs land whole, one after the
// other; a named pipe, a device or a directory at the settings file's name
// is passed over at once with a message naming it, never waited on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenarios/vehcodes_screens.h"

namespace {

const std::string kMainMenu = "ENTER ONE OF THE SELECTIONS LISTED ABOVE";

// Two groups of many models: each job spans several of the printer's blocks.
std::vector<Make> TwoLongGroups() { return {{"FORD", Numbered(95)}, {"OPEL", Numbered(80)}}; }

std::vector<int> PrintKeys(const std::string& make) { return KeyList('F', make, Enter, make, Enter, 'Z'); }

// What one station alone puts in the printer file for a group.
std::string JobAlone(const std::string& make) {
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(TwoLongGroups()));
    s.keys = PrintKeys(make);
    RunResult r = s.Run(VehcodesMain);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return s.File("LPT1.PRN");
}

TEST(Printing, TwoStationsAtOnceGiveBothJobsWholeOneAfterTheOther) {
    const std::string ford = JobAlone("FORD"), opel = JobAlone("OPEL");
    ASSERT_GT(ford.size(), 8192u);
    ASSERT_GT(opel.size(), 8192u);
    ASSERT_NE(ford, opel);
    constexpr int kRounds = 15;
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(TwoLongGroups()));
    std::string before;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each station stands at the last Enter of the range; both go at once.
        Station st[2] = {s.Start(VehcodesMain, KeyList('F', "FORD", Enter, "FORD", Gate)),
                         s.Start(VehcodesMain, KeyList('F', "OPEL", Enter, "OPEL", Gate))};
        for (Station& one : st) ASSERT_TRUE(one.AwaitGate());
        for (Station& one : st) ASSERT_TRUE(one.Continue(KeyList(Enter, 'Z')));
        for (Station& one : st) {
            RunResult r = one.Finish();
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
        }
        std::string now = s.File("LPT1.PRN");
        ASSERT_TRUE(now == before + ford + opel || now == before + opel + ford)
            << "the file holds " << now.size() << " bytes, " << before.size() << " before the round and "
            << ford.size() + opel.size() << " in the two jobs";
        before = now;
    }
}

TEST(Printing, SettingsThatAreNoFileArePassedOverAtOnceAndTold) {
    for (NoFile kind : {NoFile::Pipe, NoFile::Directory, NoFile::Device}) {
        SCOPED_TRACE(Describe(kind));
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(TwoLongGroups()));
        std::string ini = s.root + "/config/autorate/autorate.ini";
        PlantedNoFile planted(ini, kind);
        ASSERT_TRUE(planted.planted);
        // The next file on the search path is the one used.
        std::string next = s.root + "/none/autorate";
        ASSERT_EQ(system(("mkdir -p '" + next + "'").c_str()), 0);
        {
            FILE* f = std::fopen((next + "/autorate.ini").c_str(), "w");
            ASSERT_TRUE(f);
            std::fputs("[printers]\nLPT1 = file:NEXT.PRN\n", f);
            std::fclose(f);
        }
        // Told over the first screen; a key and the menu is there.
        s.keys = KeyList(Shot, ' ', Shot, PrintKeys("OPEL"));
        RunResult r = s.Run(VehcodesMain);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.err.find(ini + " is not a regular file; its settings are not read\n"), std::string::npos)
            << r.err;
        ASSERT_GE(r.shots.size(), 2u);
        EXPECT_TRUE(Shows(r.shots[0], "SETTINGS NOT READ: ")) << r.shots[0].text[12];
        EXPECT_TRUE(Shows(r.shots[0], "autorate.ini is not a regular file")) << r.shots[0].text[12];
        EXPECT_TRUE(Shows(r.shots[0], "press any key to continue"));
        EXPECT_TRUE(Shows(r.shots[1], kMainMenu));
        EXPECT_FALSE(Shows(r.shots[1], "SETTINGS NOT READ"));
        EXPECT_TRUE(s.Exists("NEXT.PRN"));
        EXPECT_FALSE(s.Exists("LPT1.PRN"));
    }
}

}  // namespace
