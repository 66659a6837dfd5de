// --check beside a loop of saves, as a nightly script runs it while agents
// work: it reads the data file and its index of one save, never the new
// data file beside the old index, so it reports no fault that is not
// there; and it never waits for a station that keeps a screen open.
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/vehcodes_command.h"
#include "tests/support/vehcodes_screens.h"

namespace {

// Sixty manufacturers of fifty models: a save takes long enough that the
// checks fall inside it.
std::vector<Make> BigFile() {
    std::vector<Make> makes;
    for (int n = 10; n < 70; ++n) makes.push_back({"MAKE " + std::to_string(n), Numbered(50)});
    return makes;
}

TEST(CheckBesideSaves, NoFaultIsReportedThatIsNotThere) {
    constexpr int kChecks = 300;
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(BigFile()));
    s.Put("SYMBOLS.KWX", IndexFile(BigFile()));
    std::fflush(nullptr);
    pid_t saver = fork();
    if (saver == 0) {
        // Imports, each adding a model to a manufacturer (its count in the
        // index changes with every save), until the test is done.
        for (int n = 1;; ++n) {
            std::string csv = s.root + "/add.csv";
            std::ofstream(csv) << kCsvHeader << "MAKE " << (10 + n % 60) << ",ADDED " << n << ",,,,,,,,,,,,,,,,,,,,\n";
            if (VehcodesIn(s.dir, {"--import", csv}) != 0) _exit(1);
        }
    }
    int faults = 0;
    for (int i = 0; i < kChecks; ++i) faults += VehcodesIn(s.dir, {"--check"}) != 0;
    kill(saver, SIGKILL);
    int status = 0;
    waitpid(saver, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the saves stopped: exit " << WEXITSTATUS(status);
    EXPECT_EQ(faults, 0) << "of " << kChecks << " checks";
    EXPECT_EQ(VehcodesIn(s.dir, {"--check"}), 0);
}

// A station inside a selection holds the lock for as long as the agent
// likes; the check goes on without it.
TEST(CheckBesideSaves, ACheckDoesNotWaitForAStationInAScreen) {
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(BigFile()));
    s.Put("SYMBOLS.KWX", IndexFile(BigFile()));
    Station holder = s.Start(VehcodesMain, KeyList('B', "1", Enter, "new", Enter, Gate));
    ASSERT_TRUE(holder.AwaitGate());
    EXPECT_EQ(VehcodesIn(s.dir, {"--check"}), 0);
    ASSERT_TRUE(holder.Continue(KeyList(Esc, 'Y', 'Z')));
    holder.Finish();
}

}  // namespace
