// An office's shared directory as its agents use it: two real users of one
// group, each with the umask most systems give (022), in a directory that
// an administrator set up for the group (mode 2775). Whatever one agent's
// program makes there, the other's may read and write: the data file, its
// index and lock file, the medicals option, a CSV exported into it; and a
// scratch file left by one agent's station that died goes with the next
// save of another.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "menu/menu.h"
#include "symbols/commands/commands.h"
#include "symbols/vehcodes.h"
#include "tests/support/office.h"
#include "tests/support/scenario.h"
#include "tests/support/symbols_fixture.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/seam.h"

namespace {

const char* const kHeader =
    "manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,"
    "1991,1992,1993,1994\n";

// vehcodes with the arguments, its output kept out of the test's log.
int Vehcodes(void* args) {
    std::vector<std::string>& given = *static_cast<std::vector<std::string>*>(args);
    std::vector<char*> argv;
    for (std::string& a : given) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout)) return 98;
    return VehcodesProgram(int(given.size()), argv.data());
}

class SharedOffice : public testing::Test {
protected:
    std::optional<Office> office;
    void SetUp() override {
        std::string why;
        office = TheOffice(why);
        if (!office) GTEST_SKIP() << why;
    }
    // The file's mode lets the group read and write it, and it is the group's.
    void ExpectTheGroups(const OfficeDir& dir, const std::string& name) {
        struct stat st {};
        ASSERT_EQ(stat((dir.path + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0660, 0660u) << name << " mode " << std::oct << (st.st_mode & 07777);
        EXPECT_EQ(st.st_gid, office->group) << name;
    }
};

TEST_F(SharedOffice, WhatOneAgentsCommandsMakeTheOtherMayChange) {
    OfficeDir dir(*office);
    std::ofstream(dir.root + "/a.csv") << kHeader << "KIA,RIO,,,,,,,,,,,,,,,,,,,,2\n";
    std::ofstream(dir.root + "/b.csv") << kHeader << "KIA,SEDONA,,,,,,,,,,,,,,,,,,,,3\n";
    std::vector<std::string> first = {"vehcodes", "--import", dir.root + "/a.csv"};
    ASSERT_EQ(RunAsAgent(office->agent[0], dir.path, Vehcodes, &first), 0);
    for (const char* name : {"SYMBOLS.AUT", "SYMBOLS.KWX", "SYMBOLS.LCK"}) ExpectTheGroups(dir, name);

    std::vector<std::string> second = {"vehcodes", "--import", dir.root + "/b.csv"};
    ASSERT_EQ(RunAsAgent(office->agent[1], dir.path, Vehcodes, &second), 0);
    std::string data = dir.Read("SYMBOLS.AUT");
    EXPECT_NE(data.find("RIO"), std::string::npos);
    EXPECT_NE(data.find("SEDONA"), std::string::npos);
    std::vector<std::string> check = {"vehcodes", "--check"};
    EXPECT_EQ(RunAsAgent(office->agent[0], dir.path, Vehcodes, &check), 0);

    // An export into the directory, and what --repair keeps aside.
    std::vector<std::string> exported = {"vehcodes", "--export", "LIST.CSV"};
    ASSERT_EQ(RunAsAgent(office->agent[1], dir.path, Vehcodes, &exported), 0);
    ExpectTheGroups(dir, "LIST.CSV");
    std::ofstream(dir.path + "/SYMBOLS.AUT", std::ios::app) << "cut";
    std::vector<std::string> repair = {"vehcodes", "--repair"};
    ASSERT_EQ(RunAsAgent(office->agent[1], dir.path, Vehcodes, &repair), 0);
    ExpectTheGroups(dir, "SYMBOLS.BAD");
    ExpectTheGroups(dir, "SYMBOLS.AUT");
}

// The history that one agent's save made is the other's too: each keeps
// what it replaced there, with its own name, the folder and its notes the
// office's, and either may put back what the other replaced.
TEST_F(SharedOffice, EachAgentKeepsInTheHistoryTheOtherMade) {
    OfficeDir dir(*office);
    std::vector<std::string> before;
    for (int n = 0; n < 4; ++n) {
        const std::string csv = dir.root + "/" + std::to_string(n) + ".csv";
        std::ofstream(csv) << kHeader << "KIA,M" << n << ",,,,,,,,,,,,,,,,,,,,2\n";
        before.push_back(dir.Read("SYMBOLS.AUT"));
        std::vector<std::string> import = {"vehcodes", "--import", csv};
        ASSERT_EQ(RunAsAgent(office->agent[n % 2], dir.path, Vehcodes, &import), 0);
    }
    struct stat folder {};
    ASSERT_EQ(stat((dir.path + "/SYMBOLS.HIS").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 02775u) << std::oct << (folder.st_mode & 07777);
    EXPECT_EQ(folder.st_gid, office->group);
    std::vector<HistoryVersion> versions;
    ASSERT_EQ(ListHistory(dir.path + "/SYMBOLS.AUT", versions, "SYMBOLS.KWX"), kIoOk);
    ASSERT_EQ(versions.size(), 3u);  // the first import replaced no file
    for (size_t i = 0; i < versions.size(); ++i) {
        EXPECT_EQ(versions[i].user, office->agent[(i + 1) % 2].name);
        EXPECT_EQ(dir.Read("SYMBOLS.HIS/" + std::string(versions[i].dataDos.substr(versions[i].dataDos.rfind('/') + 1))),
                  before[i + 1]);
        ExpectTheGroups(dir, "SYMBOLS.HIS/" + versions[i].dataDos.substr(versions[i].dataDos.rfind('/') + 1, 6) + ".TXT");
    }
    // Agent 2 puts back what agent 1 replaced.
    std::vector<std::string> restore = {"vehcodes", "--restore", std::to_string(versions[0].number)};
    ASSERT_EQ(RunAsAgent(office->agent[1], dir.path, Vehcodes, &restore), 0);
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), before[1]);
    std::vector<std::string> check = {"vehcodes", "--check"};
    EXPECT_EQ(RunAsAgent(office->agent[0], dir.path, Vehcodes, &check), 0);
}

// A station killed at every file call of making its scratch file, as a
// kill or a power cut leaves it: whatever it left, the next save of a
// colleague removes it.
int LeaveScratch(void* call) {
    RecordFile scratch;
    ArmFault(*static_cast<long*>(call), Fault::Crash);
    CreateScratch(scratch, "SYMBOLS.AUT", 1);
    return 1;  // the fault came too late: every call is made
}

TEST_F(SharedOffice, AScratchFileOfAStationThatDiedGoesWithAColleaguesSave) {
    OfficeDir dir(*office);
    std::ofstream(dir.root + "/a.csv") << kHeader << "KIA,RIO,,,,,,,,,,,,,,,,,,,,2\n";
    std::vector<std::string> first = {"vehcodes", "--import", dir.root + "/a.csv"};
    ASSERT_EQ(RunAsAgent(office->agent[0], dir.path, Vehcodes, &first), 0);
    auto scratchFiles = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            if (IsScratchName(entry.path().filename().string(), "SYMBOLS.AUT"))
                found.push_back(entry.path().filename().string());
        return found;
    };
    int left = 0;
    for (long call = 1;; ++call) {
        SCOPED_TRACE("killed at call " + std::to_string(call));
        int status = RunAsAgent(office->agent[0], dir.path, LeaveScratch, &call);
        if (status == 1) break;
        ASSERT_EQ(status, 128 + SIGKILL);
        if (scratchFiles().empty()) continue;
        ++left;
        std::ofstream(dir.root + "/b.csv") << kHeader << "KIA,SEDONA " << call << ",,,,,,,,,,,,,,,,,,,,3\n";
        std::vector<std::string> second = {"vehcodes", "--import", dir.root + "/b.csv"};
        ASSERT_EQ(RunAsAgent(office->agent[1], dir.path, Vehcodes, &second), 0);
        EXPECT_EQ(scratchFiles(), std::vector<std::string>{});
    }
    EXPECT_GT(left, 0) << "no kill left a scratch file";
}

TEST_F(SharedOffice, TheMedicalsOptionOneAgentMadeTheOtherMaySet) {
    Scenario s;
    chmod(s.root.c_str(), 0777);  // the agents' screens are kept there
    std::filesystem::remove_all(s.dir);
    MakeOfficeDirectory(*office, s.dir);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(office->agent[i].name);
        runAs = office->agent[i];
        s.keys.clear();
        s.Keys('5', i == 0 ? 'Y' : 'N', 'Z');
        RunResult r = s.Run(AsAgent<RatemenuMain>);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(s.File("INCLMOD.AUT"), std::string(1, char(i == 0 ? 1 : 0)));
    }
    struct stat st {};
    ASSERT_EQ(stat((s.dir + "/INCLMOD.AUT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0660, 0660u);
    EXPECT_EQ(st.st_gid, office->group);
}

// A data file copied in with a mode that keeps the group out: the colleague
// is told which file and why, not that there is none.
TEST_F(SharedOffice, ADataFileAColleagueCannotWriteIsSaidToBeSo) {
    Scenario s;
    chmod(s.root.c_str(), 0777);  // the agents' screens are kept there
    std::filesystem::remove_all(s.dir);
    MakeOfficeDirectory(*office, s.dir);
    std::ofstream(s.root + "/a.csv") << kHeader << "KIA,RIO,,,,,,,,,,,,,,,,,,,,2\n";
    std::vector<std::string> first = {"vehcodes", "--import", s.root + "/a.csv"};
    ASSERT_EQ(RunAsAgent(office->agent[0], s.dir, Vehcodes, &first), 0);
    chmod((s.dir + "/SYMBOLS.AUT").c_str(), 0644);
    runAs = office->agent[1];
    s.Keys(Shot, Esc);
    RunResult r = s.Run(AsAgent<VehcodesMain>);
    ASSERT_GE(r.shots.size(), 1u) << r.err;
    bool said = false;
    for (const std::string& line : r.shots[0].text)
        said = said || line.find("SYMBOLS.AUT CANNOT BE WRITTEN HERE (ACCESS DENIED).") != std::string::npos;
    EXPECT_TRUE(said);

    // A command refuses it as the screens do, though the group's directory
    // would take a replace, and the check says a save would be refused.
    const std::string before = s.File("SYMBOLS.AUT");
    std::ofstream(s.root + "/b.csv") << kHeader << "KIA,SEDONA,,,,,,,,,,,,,,,,,,,,2\n";
    std::vector<std::string> second = {"vehcodes", "--import", s.root + "/b.csv"};
    EXPECT_EQ(RunAsAgent(office->agent[1], s.dir, Vehcodes, &second), 2);
    EXPECT_EQ(s.File("SYMBOLS.AUT"), before);
    std::vector<std::string> check = {"vehcodes", "--check"};
    EXPECT_EQ(RunAsAgent(office->agent[1], s.dir, Vehcodes, &check), 1);
    EXPECT_EQ(RunAsAgent(office->agent[0], s.dir, Vehcodes, &check), 0) << "its owner may";
}

}  // namespace

// A colleague watches the directory and puts a file of its own at the
// agent's new scratch file's name while the agent writes it (every other
// one, so that some saves go through): the rename would then put the
// colleague's file at SYMBOLS.AUT. No import that says it saved is without
// its model, or leaves the pair out of step; the others say "not saved".
struct Swapper {
    std::string dir;
    int stop = -1;           // readable once the test is done
};

int SwapScratchFiles(void* with) {
    Swapper& swapper = *static_cast<Swapper*>(with);
    int watch = inotify_init1(IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, swapper.dir.c_str(), IN_CREATE) < 0) return 1;
    const std::string theirs = SymbolFileBytes({{"ZED", {}}});
    int seen = 0;
    for (;;) {
        pollfd waits[2] = {{watch, POLLIN, 0}, {swapper.stop, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents) return 0;
        alignas(inotify_event) char events[4096];
        ssize_t n = read(watch, events, sizeof events);
        for (char* at = events; n > 0 && at < events + n;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->len == 0 || !IsScratchName(event->name, "SYMBOLS.AUT") || ++seen % 2 == 0) continue;
            std::string mine = swapper.dir + "/.mine";
            std::ofstream(mine, std::ios::binary) << theirs;
            chmod(mine.c_str(), 0664);  // the office's file from then on: the agent may write it
            std::rename(mine.c_str(), (swapper.dir + "/" + event->name).c_str());
        }
    }
}

TEST_F(SharedOffice, AFilePutAtTheScratchFilesNameIsNeverTakenForTheSave) {
    OfficeDir dir(*office);
    std::ofstream(dir.root + "/a.csv") << kHeader << "KIA,RIO,,,,,,,,,,,,,,,,,,,,2\n";
    std::vector<std::string> first = {"vehcodes", "--import", dir.root + "/a.csv"};
    ASSERT_EQ(RunAsAgent(office->agent[0], dir.path, Vehcodes, &first), 0);
    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    Swapper swapper{dir.path, stop[0]};
    std::fflush(nullptr);
    pid_t colleague = fork();
    if (colleague == 0) {
        close(stop[1]);
        _exit(BecomeAgent(office->agent[1]) ? SwapScratchFiles(&swapper) : 97);
    }
    close(stop[0]);
    int saved = 0, notSaved = 0;
    for (int round = 1; round <= 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string model = "ROUND " + std::to_string(round);
        std::ofstream(dir.root + "/r.csv", std::ios::trunc) << kHeader << "KIA," << model << ",,,,,,,,,,,,,,,,,,,,2\n";
        std::vector<std::string> import = {"vehcodes", "--import", dir.root + "/r.csv"};
        int status = RunAsAgent(office->agent[0], dir.path, Vehcodes, &import);
        if (status == 0) {
            ++saved;
            EXPECT_NE(dir.Read("SYMBOLS.AUT").find(model), std::string::npos) << "reported saved, and not there";
            std::vector<std::string> check = {"vehcodes", "--check"};
            EXPECT_EQ(RunAsAgent(office->agent[0], dir.path, Vehcodes, &check), 0) << "the pair out of step";
        } else {
            EXPECT_EQ(status, 2);
            ++notSaved;
        }
    }
    close(stop[1]);
    int status = 0;
    waitpid(colleague, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(notSaved, 0) << "the colleague never got at a scratch file";
    EXPECT_GT(saved, 0);
}

// Two agents import at once, round after round, and either may be killed
// (kill -9) at any moment of its save: a save that reported itself done is
// never lost, whoever's kill came after it, and once a save after the
// campaign has mended what a kill between the two renames left, the pair
// is in step.
TEST_F(SharedOffice, NoReportedSaveIsLostToKillsOfTwoAgentsSaving) {
    OfficeDir dir(*office);
    std::ofstream(dir.root + "/a.csv") << kHeader << "KIA,RIO,,,,,,,,,,,,,,,,,,,,2\n";
    std::vector<std::string> first = {"vehcodes", "--import", dir.root + "/a.csv"};
    ASSERT_EQ(RunAsAgent(office->agent[0], dir.path, Vehcodes, &first), 0);
    std::srand(29);  // the same campaign every run
    std::vector<std::string> reported;
    int kills = 0;
    // Each agent imports one model after another; now and then one of the
    // imports under way is killed somewhere in its save. The campaign goes
    // on until it has both its saves and its kills, however the two
    // agents' turns fall on this machine.
    const size_t kSaves = 150;
    const int kKills = 30, kMostRounds = 3000;
    int next[2] = {1, 1};
    pid_t running[2] = {-1, -1};
    std::string model[2];
    auto start = [&](int a) {
        model[a] = "A" + std::to_string(a) + " R" + std::to_string(next[a]++);
        const std::string csv = dir.root + "/" + std::to_string(a) + ".csv";
        std::ofstream(csv, std::ios::trunc) << kHeader << "KIA," << model[a] << ",,,,,,,,,,,,,,,,,,,,2\n";
        std::fflush(nullptr);
        running[a] = fork();
        if (running[a] == 0) {
            std::vector<std::string> import = {"vehcodes", "--import", csv};
            if (!std::freopen("/dev/null", "w", stderr)) _exit(98);
            if (!BecomeAgent(office->agent[a]) || chdir(dir.path.c_str()) != 0) _exit(97);
            _exit(Vehcodes(&import));
        }
    };
    for (;;) {
        bool enough = reported.size() >= kSaves && kills >= kKills;
        for (int a = 0; a < 2; ++a)
            if (running[a] < 0 && !enough && next[a] <= kMostRounds) start(a);
        if (running[0] < 0 && running[1] < 0) break;
        int victim = std::rand() % 6;
        if (victim < 2 && running[victim] > 0) {
            usleep(useconds_t(std::rand() % 4000));
            kill(running[victim], SIGKILL);
        }
        int status = 0;
        pid_t ended = waitpid(-1, &status, 0);
        int a = ended == running[0] ? 0 : 1;
        ASSERT_EQ(ended, running[a]);
        running[a] = -1;
        if (WIFSIGNALED(status)) ++kills;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) reported.push_back(model[a]);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 97);
    }
    std::ofstream(dir.root + "/z.csv") << kHeader << "KIA,LAST,,,,,,,,,,,,,,,,,,,,2\n";
    std::vector<std::string> last = {"vehcodes", "--import", dir.root + "/z.csv"};
    ASSERT_EQ(RunAsAgent(office->agent[1], dir.path, Vehcodes, &last), 0);
    const std::string data = dir.Read("SYMBOLS.AUT");
    for (const std::string& model : reported) EXPECT_NE(data.find(model), std::string::npos) << model << " was lost";
    std::vector<std::string> check = {"vehcodes", "--check"};
    EXPECT_EQ(RunAsAgent(office->agent[0], dir.path, Vehcodes, &check), 0);
    RecordProperty("kills", kills);
    RecordProperty("reported", int(reported.size()));
    EXPECT_GE(kills, kKills) << "the campaign killed too little";
    EXPECT_GE(reported.size(), kSaves) << "too few saves went through";
}
