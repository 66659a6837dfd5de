// Printing with several stations and with set-up that is not a file: two
// real vehcodes processes print the model list to one printer file at the
// same moment, round after round, and both jobs land whole, one after the
// other; Esc gives up the wait for another station's job; a printer that
// stops taking data for a while is shown as such and goes on by itself; a
// named pipe, a device or a directory at the settings file's name is passed
// over at once with a message naming it, never waited on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "symbols/screens/printout.h"
#include "tests/support/vehcodes_screens.h"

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
        // The one that waits for the other's job leaves the keys alone meanwhile.
        for (Station& one : st) ASSERT_TRUE(one.Continue(KeyList(Enter, Idle, 'Z')));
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

const std::string kQueued = "PRINTER IS IN USE BY ANOTHER STATION - WAITING FOR IT, PRESS Esc TO ABORT";
const std::string kNotTaking = "PRINTER IS NOT TAKING DATA - WAITING FOR IT, PRESS Esc TO ABORT";

// Another station's job holds the printer file; this one says so, and Esc
// gives its job up: nothing of it is printed, no message, the menu is back,
// and the other job is left whole. Real processes, round after round.
TEST(Printing, EscGivesUpTheWaitForAnotherStationsJob) {
    constexpr int kRounds = 12;
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(TwoLongGroups()));
    std::string before;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PrinterHolder holder = HoldPrinter(s.dir, "file:LPT1.PRN");
        ASSERT_GT(holder.pid, 0);
        Station station = s.Start(VehcodesMain, KeyList('F', "FORD", Enter, "FORD", Enter, Gate));
        std::optional<ScreenShot> waiting = station.AwaitGate();
        ASSERT_TRUE(waiting);
        EXPECT_EQ(ShotText(*waiting, 1, 6, int(kQueued.size())), kQueued);
        ASSERT_TRUE(station.Continue(KeyList(Esc, Shot, 'Z')));
        RunResult r = station.Finish();
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_EQ(r.shots.size(), 2u);
        EXPECT_TRUE(Shows(r.shots[0], kMainMenu));
        EXPECT_FALSE(Shows(r.shots[0], "PRINTER IS"));
        EXPECT_FALSE(Shows(r.shots[0], "NOT PRINTED"));
        EXPECT_EQ(LetGo(holder), 0);
        before += "FIRST JOB ENDS\n";
        ASSERT_EQ(s.File("LPT1.PRN"), before);
    }
}

// Whether the printout's channel is open, at each presentation.
std::string PrinterState() { return PrinterIsOpen(printer) ? "open" : "closed"; }

// A printing command that takes nothing for a while: the status line says
// so, goes as soon as the command takes the job (or ends) while the job is
// still open, and the job goes on by itself, with no key, whole. The
// command waits for a line on the named pipe GO, which the test sends once
// the station stands at its gate in the wait, the line on the screen; the
// patience is short, but longer than a command that reads would pause.
TEST(Printing, APrinterThatTakesAgainGoesOnByItself) {
    struct Case {
        const char* what;
        const char* command;
        int models;
    };
    const Case cases[] = {
        {"the pipe fills, the command reads late", "sh -c 'read go < GO; cat > JOB.OUT'", 2000},
        {"the command has the job and ends late", "sh -c 'cat > JOB.OUT; read go < GO'", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Make> data = {{"FORD", Numbered(c.models)}};
        std::string want;
        {
            Scenario alone;
            alone.Put("SYMBOLS.AUT", DataFile(data));
            alone.keys = PrintKeys("FORD");
            ASSERT_EQ(alone.Run(VehcodesMain).exitCode, 0);
            want = alone.File("LPT1.PRN");
        }
        Scenario s;
        s.Settings(std::string("[printers]\nLPT1 = command:") + c.command + "\npatience = 200\n");
        s.Put("SYMBOLS.AUT", DataFile(data));
        const std::string go = s.dir + "/GO";
        ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
        s.recordPresentations = true;
        s.presentationNote = PrinterState;
        // The hook's look for a key is the first key wait after the last Enter.
        Station station = s.Start(VehcodesMain, KeyList('F', "FORD", Enter, "FORD", Enter, Gate));
        std::optional<ScreenShot> waiting = station.AwaitGate();
        ASSERT_TRUE(waiting);
        EXPECT_EQ(ShotText(*waiting, 1, 6, int(kNotTaking.size())), kNotTaking);
        // Opened both ways, so that the line waits in the pipe for a
        // command that is still on its way to it, and held until the end.
        int fd = open(go.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write(fd, "go\n", 3), 3);
        ASSERT_TRUE(station.Continue(KeyList(Idle, Shot, 'Z')));
        RunResult r = station.Finish();
        close(fd);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(s.File("JOB.OUT"), want);
        size_t shown = r.presented.size(), gone = r.presented.size();
        for (size_t i = 0; i < r.presented.size(); ++i) {
            bool says = ShotText(r.presented[i].shot, 1, 6, int(kNotTaking.size())) == kNotTaking;
            if (says && shown == r.presented.size()) shown = i;
            if (!says && shown < i && gone == r.presented.size()) gone = i;
        }
        ASSERT_LT(shown, r.presented.size()) << "the line never showed";
        ASSERT_LT(gone, r.presented.size()) << "the line never went";
        EXPECT_EQ(r.presented[shown].note, "open");
        EXPECT_EQ(r.presented[gone].note, "open");
        EXPECT_FALSE(r.presented[gone].keyWait);
        ASSERT_EQ(r.shots.size(), 2u);
        EXPECT_TRUE(Shows(r.shots[0], kMainMenu));
        EXPECT_FALSE(Shows(r.shots[0], "PRINTER IS"));
        EXPECT_FALSE(Shows(r.shots[0], "NOT PRINTED"));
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
