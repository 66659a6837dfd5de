// The printer channel: what a [printers] value means, which setting a port
// takes, a job through a file and through a command in blocks, what a
// failure is told as, and real processes printing to one file at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/tempdir.h"
#include "toolkit/host/settings.h"
#include "toolkit/printer/printer.h"
#include "toolkit/storage/results.h"

namespace {

TEST(PrinterSetting, TheWordBeforeTheColonNamesTheSink) {
    struct Case {
        const char* value;
        PrinterSink sink;
        const char* where;
    };
    const Case cases[] = {
        {"file:LPT1.PRN", PrinterSink::File, "LPT1.PRN"},
        {"FILE: /var/spool/lpt1 ", PrinterSink::File, "/var/spool/lpt1"},
        {"device:/dev/usb/lp0", PrinterSink::Device, "/dev/usb/lp0"},
        {"Device:/dev/lp0", PrinterSink::Device, "/dev/lp0"},
        {"command:lp -d office -o raw", PrinterSink::Command, "lp -d office -o raw"},
        {"COMMAND: lpr -P 'back office'", PrinterSink::Command, "lpr -P 'back office'"},
        {"PRINT.TXT", PrinterSink::File, "PRINT.TXT"},                    // a bare value is a file
        {"C:\\AUTO\\LPT1.PRN", PrinterSink::File, "C:\\AUTO\\LPT1.PRN"},  // a drive letter is not a word
        {"/tmp/printer.out", PrinterSink::File, "/tmp/printer.out"},
        {"commander.txt", PrinterSink::File, "commander.txt"},  // the word needs its colon
    };
    for (const Case& c : cases) {
        PrinterTarget t = ParsePrinterSetting(c.value);
        EXPECT_EQ(t.sink, c.sink) << c.value;
        EXPECT_EQ(t.where, c.where) << c.value;
    }
}

TEST(PrinterSetting, EachPortHasItsOwnSetting) {
    Settings saved = CurrentSettings();
    CurrentSettings().lpt1 = "file:ONE";
    CurrentSettings().lpt2 = "command:two";
    EXPECT_EQ(PrinterTargetFor("LPT1").where, "ONE");
    EXPECT_EQ(PrinterTargetFor("LPT2").where, "two");
    EXPECT_EQ(PrinterTargetFor("lpt2").where, "two");
    EXPECT_EQ(PrinterTargetFor("LPT3").where, "ONE");
    CurrentSettings() = saved;
    EXPECT_EQ(PrinterTargetFor("LPT1").where, "LPT1.PRN");
    EXPECT_EQ(PrinterTargetFor("LPT2").where, "LPT2.PRN");
}

// A job of many blocks, every byte value, through each kind of sink.
std::string LongJob() {
    std::string job;
    for (int i = 0; i < 50000; ++i) job += char(i % 256);
    return job;
}

// The job's result and what the channel says went wrong.
struct Outcome {
    IoResult result = kIoOk;
    std::string trouble;
    bool abandoned = false;
};

// The channel of the job under way, for a hook that changes its waits.
PrinterChannel* jobChannel = nullptr;

// A sink is asked about after 50 ms of taking nothing, not the 1.5 s an
// office waits: the tests that wait for the hook wait no longer than they
// must. `started`: a file the command writes once it runs, waited for
// before the job is written, so that a command given up soon has begun.
Outcome PrintJobWith(const std::string& setting, const std::string& job, PrinterWaitHook hook,
                     const char* started = nullptr) {
    Settings saved = CurrentSettings();
    CurrentSettings().lpt1 = setting;
    CurrentSettings().printerPatienceMs = 50;
    PrinterChannel channel;
    jobChannel = &channel;
    IoResult result = OpenPrinterPort(channel, "LPT1", hook);
    while (result == kIoOk && started && FileBytes(started).empty()) usleep(1000);
    for (size_t at = 0; result == kIoOk && at < job.size(); at += 1000)
        result = PrinterWrite(channel, std::string_view(job).substr(at, 1000));
    if (PrinterIsOpen(channel)) {
        IoResult closed = ClosePrinterPort(channel);
        if (result == kIoOk) result = closed;
    }
    EXPECT_FALSE(PrinterIsOpen(channel));
    jobChannel = nullptr;
    CurrentSettings() = saved;
    return {result, channel.trouble, channel.abandoned};
}

IoResult PrintJob(const std::string& setting, const std::string& job) {
    return PrintJobWith(setting, job, nullptr).result;
}

TEST(PrinterChannel, AFileGetsTheJobAppended) {
    TempDir dir;
    dir.Put("OUT.PRN", "before");
    std::string job = LongJob();
    EXPECT_EQ(PrintJob("file:OUT.PRN", job), kIoOk);
    EXPECT_EQ(dir.Read("OUT.PRN"), "before" + job);
    EXPECT_EQ(PrintJob("NEW.PRN", "x"), kIoOk);
    EXPECT_EQ(dir.Read("NEW.PRN"), "x");
}

TEST(PrinterChannel, ACommandReadsTheJobOnItsInput) {
    TempDir dir;
    std::string job = LongJob();
    EXPECT_EQ(PrintJob("command:sh -c 'cat > job.out'", job), kIoOk);
    EXPECT_EQ(dir.Read("job.out"), job);
}

TEST(PrinterChannel, AFailureSaysWhatWentWrong) {
    TempDir dir;
    struct Case {
        const char* setting;
        std::string job;
        const char* trouble;
    };
    const Case cases[] = {
        {"command:false", "x", "false ended with status 1"},
        {"command:sh -c 'cat >/dev/null; exit 3'", "x", "sh ended with status 3"},
        {"command:sh -c 'cat >/dev/null; echo \"lp: printer office is offline\" >&2; exit 1'", "x",
         "lp: printer office is offline"},
        // The first line with something on it, without its blanks or control characters.
        {"command:sh -c 'cat >/dev/null; printf \"\\n  lp:\\tno queue \\nmore\\n\" >&2; exit 1'", "x",
         "lp:?no queue"},
        {"command:sh -c 'kill -TERM $$'", "x", "sh was ended by signal 15"},
        {"command:/no/such/program", "x", "/no/such/program: No such file or directory"},
        {"command:no-such-printing-command", "x", "no-such-printing-command: No such file or directory"},
        {"command:", "x", "no printing command is set for the printer"},
        // A command that stops reading: the writes fail, they do not kill the program.
        {"command:true", LongJob() + LongJob(), "true did not take the whole job"},
        {"command:sh -c 'head -c 5 >/dev/null; echo \"lp: job too large\" >&2'", LongJob() + LongJob(),
         "lp: job too large"},
        {"file:/nonexistent/dir/x.prn", "x", "/nonexistent/dir/x.prn: No such file or directory"},
        {"file:/dev/full", "x", "/dev/full: No space left on device"},
        {"device:/dev/full", "x", "/dev/full: No space left on device"},
        {"device:NO-PRINTER", "x", "NO-PRINTER: No such file or directory"},
    };
    for (const Case& c : cases) {
        Outcome o = PrintJobWith(c.setting, c.job, nullptr);
        EXPECT_NE(o.result, kIoOk) << c.setting;
        EXPECT_EQ(o.trouble, c.trouble) << c.setting;
        EXPECT_FALSE(o.abandoned) << c.setting;
    }
}

// A printing command is looked for as the launcher looks for a program: an
// empty entry of PATH is not the data directory, where anyone could leave a
// command of that name.
TEST(PrinterChannel, ACommandIsNeverTakenFromTheDataDirectoryByAnEmptyPathEntry) {
    TempDir dir;
    const std::string script = "#!/bin/sh\ncat > \"$(dirname \"$0\")/ran.out\"\n";
    dir.Put("office-lp", script);
    ASSERT_EQ(mkdir((dir.path + "/bin").c_str(), 0755), 0);
    dir.Put("bin/office-lp", script);
    ASSERT_EQ(chmod((dir.path + "/office-lp").c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir.path + "/bin/office-lp").c_str(), 0755), 0);
    struct PathKept {
        std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
        ~PathKept() { setenv("PATH", saved.c_str(), 1); }
    } kept;
    for (const char* path : {":/usr/bin:/bin", "/usr/bin:/bin:", "/usr/bin::/bin"}) {
        setenv("PATH", path, 1);
        Outcome o = PrintJobWith("command:office-lp", "x", nullptr);
        EXPECT_EQ(o.trouble, "office-lp: No such file or directory") << path;
        EXPECT_FALSE(dir.Exists("ran.out")) << path;
    }
    setenv("PATH", (":" + dir.path + "/bin:/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(PrintJobWith("command:office-lp", "job", nullptr).result, kIoOk);
    EXPECT_EQ(dir.Read("bin/ran.out"), "job");
    EXPECT_FALSE(dir.Exists("ran.out"));
}

// What the hook was asked, in order.
std::string asked;
bool AbandonAtOnce(PrinterWait what) {
    asked += what == PrinterWait::Queued ? "Q" : what == PrinterWait::NotTaking ? "N" : "O";
    return what != PrinterWait::NotTaking;
}
int waitsLeft = 0;
bool WaitOnceThenAbandon(PrinterWait what) {
    asked += what == PrinterWait::Queued ? "Q" : what == PrinterWait::NotTaking ? "N" : "O";
    return what != PrinterWait::NotTaking || waitsLeft-- > 0;
}

TEST(PrinterChannel, ACommandThatDoesNotReadIsAbandonedWhenTheHookSaysSo) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string job;
        PrinterWaitHook hook;
        const char* asked;
    };
    const Case cases[] = {
        {"the pipe fills", LongJob() + LongJob(), AbandonAtOnce, "NO"},
        {"the job fits in the pipe, the command never ends", "x", AbandonAtOnce, "NO"},
        // Asked again at the next slice, told it is over once given up.
        {"waited for once first", LongJob() + LongJob(), WaitOnceThenAbandon, "NNO"},
    };
    for (const Case& c : cases) {
        asked.clear();
        waitsLeft = 1;
        // The command and the process it starts both go with the job.
        Outcome o = PrintJobWith("command:sh -c 'echo $$ > sh.pid; tail -f /dev/null; echo late > late.out'", c.job, c.hook,
                                 "sh.pid");
        EXPECT_EQ(o.result, kIoWriteFailed) << c.what;
        EXPECT_TRUE(o.abandoned) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
        std::string pid = dir.Read("sh.pid");
        ASSERT_FALSE(pid.empty()) << c.what;
        EXPECT_NE(kill(pid_t(std::stol(pid)), 0), 0) << c.what;
        EXPECT_FALSE(dir.Exists("late.out")) << c.what;
    }
}

// A command that will not go when it is asked to (SIGTERM ignored) is made
// to once its grace is over, and the job is given up all the same.
TEST(PrinterChannel, ACommandThatIgnoresTheRequestToEndIsKilled) {
    TempDir dir;
    SetPrinterEndGrace(100);
    asked.clear();
    Outcome o = PrintJobWith("command:sh -c 'trap \"\" TERM; echo $$ > sh.pid; exec tail -f /dev/null'", "x",
                             AbandonAtOnce, "sh.pid");
    SetPrinterEndGrace(1000);
    EXPECT_EQ(o.result, kIoWriteFailed);
    EXPECT_TRUE(o.abandoned);
    EXPECT_EQ(asked, "NO");
    std::string pid = dir.Read("sh.pid");
    ASSERT_FALSE(pid.empty());
    EXPECT_NE(kill(pid_t(std::stol(pid)), 0), 0);
}

// A sink that takes nothing for a while and then takes again: the hook is
// asked while it does not, told the wait is over as soon as it takes, and
// the job goes on by itself, whole. The command waits for a byte on the
// named pipe "go", which the hook sends once it has been asked; from then
// on the job is given all the patience of a slow printer, so that a busy
// machine's pause in a command that reads is not taken for another wait.
bool WaitAndLetGo(PrinterWait what) {
    asked += what == PrinterWait::Queued ? "Q" : what == PrinterWait::NotTaking ? "N" : "O";
    if (what == PrinterWait::NotTaking) {
        // Not open for reading yet: the command is on its way; asked again at the next slice.
        int go = open("go", O_WRONLY | O_NONBLOCK);
        if (go >= 0) {
            if (write(go, "g\n", 2) == 2 && jobChannel) jobChannel->patienceMs = 60000;
            close(go);
        }
    }
    return true;
}

TEST(PrinterChannel, ASinkThatTakesAgainGoesOnByItself) {
    TempDir dir;
    struct Case {
        const char* what;
        const char* setting;
        std::string job;
    };
    const Case cases[] = {
        {"the pipe fills, the command reads later", "command:sh -c 'read go < go; cat > job.out'", LongJob() + LongJob()},
        {"the command has the job and ends late", "command:sh -c 'cat > job.out; read go < go'", "x"},
    };
    for (const Case& c : cases) {
        asked.clear();
        unlink("go");
        ASSERT_EQ(mkfifo("go", 0600), 0);
        Outcome o = PrintJobWith(c.setting, c.job, WaitAndLetGo);
        EXPECT_EQ(o.result, kIoOk) << c.what << ": " << o.trouble;
        EXPECT_FALSE(o.abandoned) << c.what;
        EXPECT_TRUE(std::regex_match(asked, std::regex("N+O"))) << c.what << ": " << asked;
        EXPECT_EQ(dir.Read("job.out"), c.job) << c.what;
    }
}

// Several processes print to one file printer at the same moment, round
// after round: each job is of one byte value and spans many blocks, so jobs
// that overwrote or interleaved with one another would show.
TEST(PrinterChannel, JobsFromSeveralProcessesFollowOneAnotherWhole) {
    TempDir dir;
    constexpr int kProcesses = 4;
    constexpr int kRounds = 25;
    constexpr size_t kJobBytes = 40000;
    for (int round = 0; round < kRounds; ++round) {
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(gate[1]);
                char c;
                if (read(gate[0], &c, 1) != 0) _exit(3);  // all go when the test closes the gate
                CurrentSettings().lpt1 = "file:SHARED.PRN";
                PrinterChannel channel;
                if (OpenPrinterPort(channel, "LPT1") != kIoOk) _exit(1);
                std::string block(1000, char('A' + p));
                for (size_t at = 0; at < kJobBytes; at += block.size())
                    if (PrinterWrite(channel, block) != kIoOk) _exit(1);
                _exit(ClosePrinterPort(channel) == kIoOk ? 0 : 2);
            }
            children.push_back(child);
        }
        close(gate[0]);
        close(gate[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
    }
    std::string all = dir.Read("SHARED.PRN");
    ASSERT_EQ(all.size(), kJobBytes * kProcesses * kRounds);
    std::vector<int> jobs(kProcesses, 0);
    for (size_t at = 0; at < all.size(); at += kJobBytes) {
        std::string job = all.substr(at, kJobBytes);
        ASSERT_EQ(job, std::string(kJobBytes, job[0])) << "the job at byte " << at << " is not whole";
        ++jobs[size_t(job[0] - 'A')];
    }
    for (int count : jobs) EXPECT_EQ(count, kRounds);
}

// A station whose printer file is held by another's job is told so, waits,
// and its job follows the other's.
PrinterHolder* releaseHolder = nullptr;
bool ReleaseTheHolder(PrinterWait what) {
    asked += what == PrinterWait::Queued ? "Q" : what == PrinterWait::NotTaking ? "N" : "O";
    if (what == PrinterWait::Queued && releaseHolder && releaseHolder->release >= 0) {
        close(releaseHolder->release);
        releaseHolder->release = -1;
    }
    return true;
}

TEST(PrinterChannel, AJobWaitsForTheOneThatHoldsThePrinter) {
    TempDir dir;
    for (const char* setting : {"file:HELD.PRN", "device:HELD.PRN"}) {
        dir.Put("HELD.PRN", "");
        PrinterHolder holder = HoldPrinter(".", setting);
        ASSERT_GT(holder.pid, 0);
        asked.clear();
        releaseHolder = &holder;
        Outcome o = PrintJobWith(setting, "SECOND JOB\n", ReleaseTheHolder);
        releaseHolder = nullptr;
        EXPECT_EQ(LetGo(holder), 0) << setting;
        EXPECT_EQ(o.result, kIoOk) << setting << " " << o.trouble;
        // Asked at every slice until the holder's job has ended.
        EXPECT_TRUE(std::regex_match(asked, std::regex("Q+O"))) << setting << ": " << asked;
        EXPECT_EQ(dir.Read("HELD.PRN"), "FIRST JOB ENDS\nSECOND JOB\n") << setting;
    }
}

// The wait for another station's job is given up when the hook says so:
// nothing of the job is written, and the other job is left whole.
int queuedLeft = 0;
bool GiveUpTheQueue(PrinterWait what) {
    asked += what == PrinterWait::Queued ? "Q" : what == PrinterWait::NotTaking ? "N" : "O";
    return what != PrinterWait::Queued || --queuedLeft > 0;
}

TEST(PrinterChannel, TheWaitForAnotherJobIsGivenUpWhenTheHookSaysSo) {
    TempDir dir;
    for (const char* setting : {"file:HELD.PRN", "device:HELD.PRN"})
        for (int asks : {1, 3}) {
            SCOPED_TRACE(std::string(setting) + ", given up at ask " + std::to_string(asks));
            dir.Put("HELD.PRN", "");
            PrinterHolder holder = HoldPrinter(".", setting);
            ASSERT_GT(holder.pid, 0);
            asked.clear();
            queuedLeft = asks;
            Outcome o = PrintJobWith(setting, "SECOND JOB\n", GiveUpTheQueue);
            EXPECT_EQ(LetGo(holder), 0);
            EXPECT_EQ(o.result, kIoWriteFailed);
            EXPECT_TRUE(o.abandoned);
            EXPECT_EQ(o.trouble, "the printing was abandoned");
            EXPECT_EQ(asked, std::string(size_t(asks), 'Q') + "O");
            EXPECT_EQ(dir.Read("HELD.PRN"), "FIRST JOB ENDS\n");
        }
}

}  // namespace
