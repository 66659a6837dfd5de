// The locks of an office's shared directory against whoever else can open
// its files: a user outside the office's group, who may read the data file
// (the rating programs' users need it), and a colleague's stuck program.
// No save waits for them for good, Ctrl-C still ends a save that waits, a
// check waits no longer than a save's moment, and the lock file is no
// file that an outsider can open at all.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "symbols/commands/commands.h"
#include "symbols/vehcodes.h"
#include "tests/support/office.h"
#include "tests/support/tempdir.h"
#include "tests/support/vehcodes_command.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/replace.h"

namespace {

// A process of `who` that opens a file of the directory and locks bytes of
// it, and holds them until it is killed; `opened` false when the open was
// refused (the lock file, to anybody outside the group).
struct ForeignLock {
    pid_t pid = -1;
    bool opened = false;
    ForeignLock(const Agent& who, const std::string& path, short type, uint64_t start) {
        int ready[2];
        if (pipe(ready) != 0) std::abort();
        pid_t test = getpid();
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            char said = 'n';
            bool became = BecomeAgent(who);
            // Gone with the test, should the test be killed: a process of
            // an agent left behind would keep the agent from being removed.
            // (Set as the agent: a change of user clears it.)
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != test) _exit(1);
            int fd = became ? open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY) : -1;
            struct flock lock{};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            lock.l_start = off_t(start);
            lock.l_len = 1;
            if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0) said = 'y';
            if (write(ready[1], &said, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char said = 0;
        opened = read(ready[0], &said, 1) == 1 && said == 'y';
        close(ready[0]);
    }
    ~ForeignLock() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

struct Command {
    std::vector<std::string> args;
    std::string err;                       // where its standard error goes
};

// vehcodes ARGS as the agent; ended by an alarm where it would wait for
// good, so that a wait that never ends fails the test instead of hanging it.
int Vehcodes(void* given) {
    Command& command = *static_cast<Command*>(given);
    alarm(60);
    std::vector<std::string> args = command.args;
    args.insert(args.begin(), "vehcodes");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(command.err.c_str(), "w", stderr)) return 98;
    int status = VehcodesProgram(int(args.size()), argv.data());
    std::fflush(nullptr);  // the child ends with _exit
    return status;
}

class OfficeLocks : public testing::Test {
protected:
    std::optional<Office> office;
    std::optional<OfficeDir> dir;
    std::string csv, err;
    void SetUp() override {
        std::string why;
        office = TheOffice(why);
        if (!office) GTEST_SKIP() << why;
        dir.emplace(*office);
        csv = dir->root + "/one.csv";
        err = dir->root + "/err.txt";
        std::ofstream{err};
        chmod(err.c_str(), 0666);  // written by every agent's command
        std::ofstream(csv) << kCsvHeader << "KIA,RIO,,,,,,,,,,,,,,,,,,,,2\n";
        Command first{{"--import", csv}, err};
        ASSERT_EQ(RunAsAgent(office->agent[0], dir->path, Vehcodes, &first), 0) << FileBytes(err);
        std::ofstream(csv) << kCsvHeader << "KIA,SEDONA,,,,,,,,,,,,,,,,,,,,3\n";
        SetLockWait(200);
    }
    void TearDown() override { SetLockWait(5000); }
    std::string File(const char* name) const { return dir->Read(name); }
};

TEST_F(OfficeLocks, AnOutsiderCannotOpenTheLockFile) {
    struct stat st{};
    ASSERT_EQ(stat((dir->path + "/SYMBOLS.LCK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0007, 0u) << std::oct << (st.st_mode & 0777);
    for (short type : {F_RDLCK, F_WRLCK}) {
        ForeignLock outsider(office->outsider, dir->path + "/SYMBOLS.LCK", type, kLockBase);
        EXPECT_FALSE(outsider.opened) << "the outsider locked the station's byte";
    }
}

// An outsider's read lock on the byte a save locks on SYMBOLS.AUT: the
// import ends by itself, in words, with nothing changed.
TEST_F(OfficeLocks, AnOutsidersReadLockHoldsNoSaveForGood) {
    ForeignLock outsider(office->outsider, dir->path + "/SYMBOLS.AUT", F_RDLCK, kReplaceGuard);
    ASSERT_TRUE(outsider.opened) << "the data file is readable by all, as the office keeps it";
    std::string before = File("SYMBOLS.AUT"), index = File("SYMBOLS.KWX");
    for (int round = 0; round < 5; ++round) {
        Command import{{"--import", csv}, err};
        EXPECT_EQ(RunAsAgent(office->agent[round % 2], dir->path, Vehcodes, &import), 2);
        EXPECT_NE(FileBytes(err).find("SYMBOLS.AUT: another process kept it locked past the wait; nothing was changed"),
                  std::string::npos)
            << FileBytes(err);
        EXPECT_EQ(File("SYMBOLS.AUT"), before);
        EXPECT_EQ(File("SYMBOLS.KWX"), index);
    }
}

// Ctrl-C (or SIGTERM, or SIGHUP) given while the save waits ends it then,
// though a save holds the interrupts until its files are in place.
TEST_F(OfficeLocks, AnInterruptEndsASaveThatWaitsForALock) {
    SetLockWait(120000);  // far longer than the test
    ForeignLock outsider(office->outsider, dir->path + "/SYMBOLS.AUT", F_RDLCK, kReplaceGuard);
    ASSERT_TRUE(outsider.opened);
    std::string before = File("SYMBOLS.AUT");
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            Command import{{"--import", csv}, err};
            if (!BecomeAgent(office->agent[0]) || chdir(dir->path.c_str()) != 0) _exit(97);
            _exit(Vehcodes(&import));
        }
        // Its scratch files are made under the hold, just before the wait.
        auto scratch = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(dir->path))
                if (IsScratchName(entry.path().filename().string(), "SYMBOLS.KWX")) return true;
            return false;
        };
        while (!scratch()) usleep(1000);
        kill(child, sig);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << std::hex << status << " " << FileBytes(err);
        EXPECT_EQ(File("SYMBOLS.AUT"), before);
    }
}

// A colleague's program that holds the byte a save holds over the pair: a
// check waits for it no longer than a save's moment, then checks without it.
TEST_F(OfficeLocks, ACheckWaitsNoLongerThanASavesMoment) {
    ForeignLock colleague(office->agent[1], dir->path + "/SYMBOLS.LCK", F_WRLCK, kPairByte);
    ASSERT_TRUE(colleague.opened);
    Command check{{"--check"}, err};
    EXPECT_EQ(RunAsAgent(office->agent[0], dir->path, Vehcodes, &check), 0) << FileBytes(err);
    EXPECT_NE(FileBytes(err).find("SYMBOLS.LCK: a save's lock was held past the wait; checked without it"),
              std::string::npos)
        << FileBytes(err);
    // And a save goes on without the hold, and says so.
    Command import{{"--import", csv}, err};
    EXPECT_EQ(RunAsAgent(office->agent[0], dir->path, Vehcodes, &import), 0) << FileBytes(err);
    EXPECT_NE(FileBytes(err).find("SYMBOLS.LCK: another process kept it locked past the wait; saving without its hold"),
              std::string::npos)
        << FileBytes(err);
    EXPECT_NE(File("SYMBOLS.AUT").find("SEDONA"), std::string::npos);
}

}  // namespace
