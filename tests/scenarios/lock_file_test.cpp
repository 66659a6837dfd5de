// A lock file that someone removes or replaces while a station holds it (a
// colleague tidying up, a backup tool that moves stray files): the station
// keeps a lock on a file that is no longer the lock file, and the next
// station takes the new one. No save that a program reported as done may
// then be lost: at its replace a station finds SYMBOLS.AUT changed since it
// read it, saves nothing and says so, and the agent does the work again.
// In both orders, in many rounds, with real processes.
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/vehcodes_command.h"
#include "tests/support/vehcodes_screens.h"

namespace {

constexpr int kRounds = 20;
const std::string kChangedElsewhere = "SYMBOLS.AUT WAS CHANGED AT ANOTHER STATION.  YOUR CHANGES WERE NOT SAVED.";
const std::string kNoSymbols(20, '-');
const std::vector<Make> kFord = {{"FORD", {M("ESCORT"), M("TAURUS")}}, {"OPEL", {M("ASTRA")}}};

// FORD with one more model, in its sorted place.
std::vector<Make> WithFordModel(std::vector<Make> makes, const std::string& name) {
    std::vector<Model>& models = makes[0].models;
    auto at = models.begin();
    while (at != models.end() && at->name < name) ++at;
    models.insert(at, M(name, kNoSymbols));
    return makes;
}

// The files the rounds start from, FORD and OPEL with their index.
void PutFord(Scenario& s) {
    s.Put("SYMBOLS.AUT", DataFile(kFord));
    s.Put("SYMBOLS.KWX", IndexFile(kFord));
}

// A station in B with a new FORD model typed in the grid, the lock held.
std::vector<int> EnterModel(const std::string& name) { return KeyList('B', "1", Enter, name, Enter, Gate); }
// From there: on to a blank name and Enter, which saves; a shot of what
// follows (the refusal's box, or the menu), a key for the box, and the end.
const std::vector<int> kSaveAndEnd = KeyList(Down, Enter, Shot, ' ', 'Z');

// What befalls the lock file while its holder is inside a selection.
void Befall(const Scenario& s, int round) {
    std::string lock = s.dir + "/SYMBOLS.LCK";
    if (round % 2) {
        ASSERT_EQ(unlink(lock.c_str()), 0);
    } else {
        std::string other = s.dir + "/NEW.LCK";
        std::ofstream(other) << "";
        ASSERT_EQ(rename(other.c_str(), lock.c_str()), 0);
    }
}

// vehcodes --import of one row, run from a shell in the scenario's directory.
int Import(const Scenario& s, const std::string& row) {
    std::string csv = s.root + "/one.csv";
    std::ofstream(csv) << kCsvHeader << row << "\n";
    return VehcodesIn(s.dir, {"--import", csv});
}

// The import comes between the holder's reading and its save: it reports
// its model added, so the holder's save must not undo it.
TEST(LockFile, AnImportAfterTheLockFileWentKeepsItsModel) {
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + (round % 2 ? ", removed" : ", replaced"));
        Scenario s;
        PutFord(s);
        Station holder = s.Start(VehcodesMain, EnterModel("mustang"));
        ASSERT_TRUE(holder.AwaitGate());
        Befall(s, round);
        ASSERT_EQ(Import(s, "FORD,FIESTA,,,,,,,,,,,,,,,,,,,,"), 0);
        ASSERT_TRUE(holder.Continue(kSaveAndEnd));
        RunResult r = holder.Finish();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(Shows(r.shots[0], kChangedElsewhere)) << "the holder is not told";
        std::vector<Make> want = WithFordModel(kFord, "FIESTA");
        EXPECT_EQ(Describe(s.File("SYMBOLS.AUT")), Describe(DataFile(want)));
        EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(want));
    }
}

// Two stations read the same file, one before the lock file went and one
// after: whichever saves first keeps its save, the other is told.
TEST(LockFile, OfTwoStationsThatReadOneVersionTheFirstToSaveKeepsIt) {
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + (round % 2 ? ", removed" : ", replaced"));
        Scenario s;
        PutFord(s);
        Station st[2] = {s.Start(VehcodesMain, EnterModel("mustang")), Station()};
        ASSERT_TRUE(st[0].AwaitGate());
        Befall(s, round);
        st[1] = s.Start(VehcodesMain, EnterModel("fiesta"));
        ASSERT_TRUE(st[1].AwaitGate());
        int first = round % 3 == 0 ? 1 : 0, second = 1 - first;
        ASSERT_TRUE(st[first].Continue(kSaveAndEnd));
        RunResult saved = st[first].Finish();
        ASSERT_TRUE(st[second].Continue(kSaveAndEnd));
        RunResult refused = st[second].Finish();
        EXPECT_EQ(saved.exitCode, 0) << saved.err;
        EXPECT_EQ(refused.exitCode, 0) << refused.err;
        EXPECT_FALSE(Shows(saved.shots[0], kChangedElsewhere));
        EXPECT_TRUE(Shows(refused.shots[0], kChangedElsewhere)) << "the second station is not told";
        std::vector<Make> want = WithFordModel(kFord, first == 0 ? "MUSTANG" : "FIESTA");
        EXPECT_EQ(Describe(s.File("SYMBOLS.AUT")), Describe(DataFile(want)));
        EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(want));
    }
}

}  // namespace
