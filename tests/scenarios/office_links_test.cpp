// Symbolic links in an office's shared directory. A colleague may put a
// link at any name there; one that leads to an agent's own files must never
// make the agent's programs write them, read them into the directory, or
// make a file beside them. So a link is followed only when the agent running
// the program made it, or the directory's owner (the administrator) did;
// any other is refused in words, and nothing is changed. An agent's own
// link to a data file elsewhere keeps working.
//
// agent1 keeps private files in a directory only agent1 may enter; agent2
// puts links to them at the names of the shared directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "convert/quotecnv.h"
#include "menu/menu.h"
#include "symbols/commands/commands.h"
#include "symbols/vehcodes.h"
#include "tests/support/office.h"
#include "tests/support/scenario.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/vehcodes_command.h"
#include "toolkit/printer/printer.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/seam.h"

namespace {

constexpr const char* kPrecious = "agent1's own ledger, not for the office\n";
constexpr const char* kRefused = "a symbolic link made by another user (autorate-agent2), not followed";

std::string ReadPath(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A link `name` -> `target` in the directory the agent is in, made by that
// agent in place of whatever stood there.
struct PlannedLink {
    std::string name, target;
};
int MakeLink(void* planned) {
    const PlannedLink& link = *static_cast<PlannedLink*>(planned);
    unlink(link.name.c_str());
    return symlink(link.target.c_str(), link.name.c_str()) == 0 ? 0 : 1;
}

// vehcodes with the arguments; its standard error kept in `err`.
struct CommandRun {
    std::vector<std::string> args;
    std::string errPath;
};
int VehcodesKeepingErr(void* what) {
    CommandRun& run = *static_cast<CommandRun*>(what);
    std::vector<char*> argv;
    for (std::string& a : run.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(run.errPath.c_str(), "w", stderr)) return 98;
    int status = VehcodesProgram(int(run.args.size()), argv.data());
    std::fflush(nullptr);
    return status;
}

class OfficeLinks : public testing::Test {
protected:
    std::optional<Office> office;
    std::optional<OfficeDir> dir;
    std::string home, precious;
    void SetUp() override {
        std::string why;
        office = TheOffice(why);
        if (!office) GTEST_SKIP() << why;
        dir.emplace(*office);
        mkdir((dir->root + "/out").c_str(), 0777);  // where every agent's messages are kept
        chmod((dir->root + "/out").c_str(), 0777);
        // agent1's own directory, which no colleague may enter.
        home = dir->root + "/home1";
        mkdir(home.c_str(), 0700);
        ASSERT_EQ(chown(home.c_str(), office->agent[0].uid, office->agent[0].gid), 0);
        precious = home + "/ledger";
        std::ofstream(precious) << kPrecious;
        ASSERT_EQ(chown(precious.c_str(), office->agent[0].uid, office->agent[0].gid), 0);
        chmod(precious.c_str(), 0600);
    }
    // The files of one manufacturer, made by agent1's import.
    void StartFiles(const std::string& in) {
        std::ofstream(dir->root + "/a.csv") << kCsvHeader << "KIA,RIO,,,,,,,,,,,,,,,,,,,,2\n";
        std::ofstream(dir->root + "/b.csv") << kCsvHeader << "KIA,SEDONA,,,,,,,,,,,,,,,,,,,,3\n";
        std::vector<std::string> args = {"vehcodes", "-C", in, "--import", dir->root + "/a.csv"};
        CommandRun run{args, dir->root + "/out/err.txt"};
        ASSERT_EQ(RunAsAgent(office->agent[0], dir->path, VehcodesKeepingErr, &run), 0) << ReadPath(run.errPath);
    }
    void Link(int agent, const std::string& name, const std::string& target, const std::string& in = "") {
        PlannedLink planned{name, target};
        ASSERT_EQ(RunAsAgent(office->agent[agent], in.empty() ? dir->path : in, MakeLink, &planned), 0);
    }
    int Command(int agent, std::vector<std::string> args, std::string& err) {
        args.insert(args.begin(), "vehcodes");
        CommandRun run{args, dir->root + "/out/err.txt"};
        std::filesystem::remove(run.errPath);  // the other agent's, which this one may not write
        int status = RunAsAgent(office->agent[agent], dir->path, VehcodesKeepingErr, &run);
        err = ReadPath(run.errPath);
        return status;
    }
    // agent1's files just as they were, with nothing made beside them.
    void ExpectPreciousUntouched() {
        EXPECT_EQ(ReadPath(precious), kPrecious);
        struct stat st {};
        ASSERT_EQ(stat(precious.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(home)) names.push_back(entry.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"ledger"});
    }
};

TEST_F(OfficeLinks, AColleaguesLinkIsNeverWrittenReadOrMadeBesideByTheCommands) {
    struct Case {
        const char* link;
        std::vector<std::string> args;
        const char* said;
        bool cutShort = false;
    };
    const Case cases[] = {
        {"SYMBOLS.KWX", {"--import", "../b.csv"}, kRefused},
        {"SYMBOLS.KWX", {"--repair"}, kRefused},
        {"SYMBOLS.KWX", {"--check"}, kRefused},
        {"SYMBOLS.AUT", {"--import", "../b.csv"}, kRefused},
        {"SYMBOLS.AUT", {"--repair"}, kRefused},
        {"SYMBOLS.AUT", {"--check"}, kRefused},
        {"SYMBOLS.AUT", {"--export", "OUT.CSV"}, kRefused},
        {"SYMBOLS.BAD", {"--repair"}, kRefused, true},
        {"LIST.CSV", {"--export", "LIST.CSV"}, kRefused},
        {"SYMBOLS.LCK", {"--import", "../b.csv"}, "SYMBOLS.LCK is a symbolic link; nothing was changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " " + c.args[0]);
        for (const auto& entry : std::filesystem::directory_iterator(dir->path))
            std::filesystem::remove(entry.path());
        StartFiles(".");
        if (c.cutShort) std::ofstream(dir->path + "/SYMBOLS.AUT", std::ios::app) << "cut";
        Link(1, c.link, precious);
        const std::string data = dir->Read("SYMBOLS.AUT"), index = dir->Read("SYMBOLS.KWX");
        std::string err;
        EXPECT_EQ(Command(0, c.args, err), 2) << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_NE(err.find(c.link), std::string::npos) << err;
        ExpectPreciousUntouched();
        EXPECT_EQ(dir->Read("SYMBOLS.AUT"), data);
        EXPECT_EQ(dir->Read("SYMBOLS.KWX"), index);
        EXPECT_FALSE(std::filesystem::exists(dir->path + "/OUT.CSV"));
        EXPECT_TRUE(std::filesystem::is_symlink(dir->path + "/" + c.link)) << "the link itself stays";
    }
}

// A colleague's link in a folder's place along a path: the export target's
// folder, the folder of the agent's own link to the data file, the
// directory given with -C. Each is refused in words, and nothing is made or
// changed in the agent's own directory that it leads to.
TEST_F(OfficeLinks, AColleaguesLinkAlongThePathIsNeverFollowed) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* folder;                // agent2's link, to agent1's own directory
    };
    const Case cases[] = {
        {"the export's folder", {"--export", "reports/ledger"}, "reports"},
        {"the folder of agent1's own link to the data file", {"--import", "../b.csv"}, "sub"},
        {"the directory given", {"-C", "elsewhere", "--import", "../b.csv"}, "elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : std::filesystem::directory_iterator(dir->path))
            std::filesystem::remove_all(entry.path());
        StartFiles(".");
        if (std::string(c.folder) == "sub") {
            // agent1's data file lives in a folder, named by agent1's own
            // link; the folder is what agent2 then replaces.
            MakeOfficeDirectory(*office, dir->path + "/sub");
            std::filesystem::rename(dir->path + "/SYMBOLS.AUT", dir->path + "/sub/SYMBOLS.AUT");
            Link(0, "SYMBOLS.AUT", "sub/SYMBOLS.AUT");
            std::string err;
            ASSERT_EQ(Command(0, {"--check"}, err), 0) << "agent1's own link is followed: " << err;
            std::filesystem::remove_all(dir->path + "/sub");
        }
        Link(1, c.folder, home);
        std::string err;
        EXPECT_EQ(Command(0, c.args, err), 2) << err;
        EXPECT_NE(err.find(kRefused), std::string::npos) << err;
        EXPECT_NE(err.find(c.folder), std::string::npos) << err;
        ExpectPreciousUntouched();
    }
}

// The colleague swaps a folder for a link to agent1's own directory at the
// worst moment: after agent1's export judged the path, just before its
// open. The open goes through no link, so the swap changes nothing.
struct FolderSwap {
    int ask = -1, done = -1;               // the colleague's pipes: told, and answering
    bool asked = false;
};
FolderSwap folderSwap;
void SwapBeforeTheOpen(const SeamCall& call) {
    if (folderSwap.asked || call.done || call.kind != SeamCallKind::Open || !call.path) return;
    if (!call.path->ends_with("list.csv")) return;
    folderSwap.asked = true;
    char c = 's';
    if (write(folderSwap.ask, &c, 1) != 1 || read(folderSwap.done, &c, 1) != 1) _exit(96);
}
int ExportWithTheSwap(void* what) {
    WatchSeam(SwapBeforeTheOpen);
    return VehcodesKeepingErr(what);
}

TEST_F(OfficeLinks, AFolderSwappedForALinkAfterTheLookChangesNothing) {
    StartFiles(".");
    MakeOfficeDirectory(*office, dir->path + "/reports");
    int ask[2], done[2];
    ASSERT_EQ(pipe(ask), 0);
    ASSERT_EQ(pipe(done), 0);
    std::fflush(nullptr);
    pid_t colleague = fork();
    if (colleague == 0) {
        char c;
        close(ask[1]);  // so that a command that ends without asking ends the wait too
        if (!BecomeAgent(office->agent[1]) || chdir(dir->path.c_str()) != 0) _exit(97);
        if (read(ask[0], &c, 1) != 1) _exit(0);  // never asked
        int swapped = rename("reports", "reports.old") == 0 && symlink(home.c_str(), "reports") == 0 ? 0 : 1;
        if (write(done[1], &c, 1) != 1) _exit(1);
        _exit(swapped);
    }
    folderSwap = FolderSwap{ask[1], done[0]};
    CommandRun run{{"vehcodes", "--export", "reports/list.csv"}, dir->root + "/out/err.txt"};
    int status = RunAsAgent(office->agent[0], dir->path, ExportWithTheSwap, &run);
    close(ask[1]);
    int swapped = -1;
    waitpid(colleague, &swapped, 0);
    ASSERT_TRUE(WIFEXITED(swapped) && WEXITSTATUS(swapped) == 0) << "the colleague did not swap";
    std::string err = ReadPath(run.errPath);
    EXPECT_EQ(status, 2) << err;
    EXPECT_NE(err.find(kRefused), std::string::npos) << err;
    ExpectPreciousUntouched();
}

// A directory that a colleague owns (made by agent2, shared with the group
// as an administrator would): its owner's link leads agent1's programs only
// where agent2 could go, and agent1's own files are no such place.
TEST_F(OfficeLinks, TheLinkOfTheDirectorysOwnerLeadsOnlyWhereTheOwnerCouldGo) {
    const std::string owned = dir->root + "/owned";
    MakeOfficeDirectory(*office, owned);
    ASSERT_EQ(chown(owned.c_str(), office->agent[1].uid, office->group), 0);
    StartFiles(owned);
    Link(1, "SYMBOLS.KWX", precious, owned);
    const std::string data = ReadPath(owned + "/SYMBOLS.AUT");
    std::string err;
    EXPECT_EQ(Command(0, {"-C", owned, "--import", dir->root + "/b.csv"}, err), 2) << err;
    EXPECT_NE(err.find(kRefused), std::string::npos) << err;
    ExpectPreciousUntouched();
    EXPECT_EQ(ReadPath(owned + "/SYMBOLS.AUT"), data);

    // Where the owner could write the file as well, the link serves.
    const std::string shared = owned + "/shared.kwx";
    std::ofstream{shared};
    ASSERT_EQ(chown(shared.c_str(), office->agent[1].uid, office->group), 0);
    chmod(shared.c_str(), 0664);
    Link(1, "SYMBOLS.KWX", "shared.kwx", owned);
    EXPECT_EQ(Command(0, {"-C", owned, "--import", dir->root + "/b.csv"}, err), 0) << err;
    EXPECT_NE(ReadPath(owned + "/SYMBOLS.AUT").find("SEDONA"), std::string::npos);
}

TEST_F(OfficeLinks, TheScreensRefuseAColleaguesLinkInWords) {
    const std::string kwx = "SYMBOLS.KWX: A LINK MADE BY ANOTHER USER (autorate-agent2), NOT FOLLOWED.";
    struct Case {
        const char* link;
        int (*entry)();
        std::vector<int> keys;
        const char* shown;  // on a screen, or below the last one
        int exitCode;
    };
    const Case cases[] = {
        {"SYMBOLS.KWX", AsAgent<VehcodesMain>, {'B', Shot, ' ', 'Z'}, kwx.c_str(), 0},
        {"SYMBOLS.KWX", AsAgent<VehcodesMain>, {'G', Shot, ' ', 'Z'}, kwx.c_str(), 0},
        {"SYMBOLS.BAD", AsAgent<VehcodesMain>, {'A', Shot, ' ', 'Z'},
         "SYMBOLS.BAD: A LINK MADE BY ANOTHER USER (autorate-agent2), NOT FOLLOWED.", 0},
        {"SYMBOLS.AUT", AsAgent<VehcodesMain>, {Shot, Esc},
         "SYMBOLS.AUT: A LINK MADE BY ANOTHER USER (autorate-agent2), NOT FOLLOWED.", 0},
        {"INCLMOD.AUT", AsAgent<RatemenuMain>, {'5', 'Y', 'Z'},
         "INCLMOD.AUT is a symbolic link made by another user (autorate-agent2); it was not followed.", 35},
        {"TERRAUTO.AUT", AsAgent<RatemenuMain>, {'3', Shot, ' ', 'Z'},
         "TERRAUTO.AUT: A LINK MADE BY ANOTHER USER (autorate-agent2), NOT FOLLOWED.", 0},
        {"QUOTES-2.AUT", AsAgent<QuotecnvMain>, {'Y', Shot},
         "QUOTES-2.AUT: A LINK MADE BY ANOTHER USER (autorate-agent2), NOT FOLLOWED.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        Scenario s;
        chmod(s.root.c_str(), 0777);  // the agents' screens are kept there
        std::filesystem::remove_all(s.dir);
        MakeOfficeDirectory(*office, s.dir);
        StartFiles(s.dir);
        Link(1, c.link, precious, s.dir);
        const std::string data = s.File("SYMBOLS.AUT");
        runAs = office->agent[0];
        s.keys = c.keys;
        RunResult r = s.Run(c.entry);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        bool shown = r.err.find(c.shown) != std::string::npos;
        for (const ScreenShot& shot : r.shots)
            for (const std::string& line : shot.text) shown = shown || line.find(c.shown) != std::string::npos;
        std::string screens;
        for (const ScreenShot& shot : r.shots)
            for (const std::string& line : shot.text) screens += line + "\n";
        EXPECT_TRUE(shown) << r.err << screens;
        ExpectPreciousUntouched();
        if (std::string(c.link) != "SYMBOLS.AUT") {
            EXPECT_EQ(s.File("SYMBOLS.AUT"), data);
        }
    }
}

// The link put there while the agent works in a screen: the save finds it,
// saves neither file and says why.
TEST_F(OfficeLinks, ALinkPutThereDuringAScreenStopsTheSaveInWords) {
    Scenario s;
    chmod(s.root.c_str(), 0777);
    std::filesystem::remove_all(s.dir);
    MakeOfficeDirectory(*office, s.dir);
    StartFiles(s.dir);
    const std::string data = s.File("SYMBOLS.AUT"), index = s.File("SYMBOLS.KWX");
    runAs = office->agent[0];
    Station station = s.Start(AsAgent<VehcodesMain>, {'B', '1', Enter, 'S', 'O', 'U', 'L', Enter, Gate});
    ASSERT_TRUE(station.AwaitGate());
    Link(1, "SYMBOLS.KWX", precious, s.dir);
    ASSERT_TRUE(station.Continue({Down, Enter, Shot, ' ', 'Z'}));
    RunResult r = station.Finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    bool said = false;
    for (const ScreenShot& shot : r.shots)
        for (const std::string& line : shot.text)
            said = said || line.find("SYMBOLS.KWX: A LINK MADE BY ANOTHER USER (autorate-agent2), NOT FOLLOWED.") !=
                               std::string::npos;
    EXPECT_TRUE(said);
    ExpectPreciousUntouched();
    EXPECT_EQ(s.File("SYMBOLS.AUT"), data);
}

// The printer's file in the shared directory (LPT1.PRN, appended to): a
// colleague's link there is refused in the words of the data files' links,
// the job not printed and nothing written through it; the printer channel
// gives the file module's own line as its trouble, never the system's word
// for a link not followed. The agent's own link, and the administrator's,
// are followed, as for the data files.
struct PrintedJob {
    std::string troublePath;
};
int PrintAJob(void* with) {
    const PrintedJob& job = *static_cast<PrintedJob*>(with);
    PrinterChannel channel;
    IoResult r = OpenPrinterPort(channel, "LPT1");
    if (r == kIoOk) r = PrinterWrite(channel, "A JOB\r\n");
    IoResult closed = PrinterIsOpen(channel) ? ClosePrinterPort(channel) : kIoOk;
    std::ofstream(job.troublePath) << channel.trouble;
    return r != kIoOk ? r : closed;
}

TEST_F(OfficeLinks, AColleaguesLinkAtThePrinterFileIsRefusedInTheLinksWords) {
    Scenario s;
    chmod(s.root.c_str(), 0777);
    std::filesystem::remove_all(s.dir);
    MakeOfficeDirectory(*office, s.dir);
    StartFiles(s.dir);
    Link(1, "LPT1.PRN", precious, s.dir);

    // The channel's own words.
    PrintedJob job{dir->root + "/out/trouble.txt"};
    EXPECT_EQ(RunAsAgent(office->agent[0], s.dir, PrintAJob, &job), kIoForeignLink);
    EXPECT_EQ(ReadPath(job.troublePath),
              "LPT1.PRN is a symbolic link made by another user (autorate-agent2); it was not followed.");
    ExpectPreciousUntouched();

    // The printed model list's box.
    runAs = office->agent[0];
    s.Keys('F', "KIA", Enter, "KIA", Enter, Shot, ' ', 'Z');
    RunResult r = s.Run(AsAgent<VehcodesMain>);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(r.shots.size(), 1u);
    bool shown = false;
    for (const std::string& line : r.shots[0].text)
        shown = shown || line.find("LPT1.PRN: A LINK MADE BY ANOTHER USER (autorate-agent2), NOT FOLLOWED.") !=
                             std::string::npos;
    std::string screen;
    for (const std::string& line : r.shots[0].text) screen += line + "\n";
    EXPECT_TRUE(shown) << screen;
    ExpectPreciousUntouched();
    EXPECT_TRUE(std::filesystem::is_symlink(s.dir + "/LPT1.PRN")) << "the link itself stays";
}

TEST_F(OfficeLinks, AnAgentsOwnLinkAtThePrinterFileAndTheAdministratorsAreFollowed) {
    // The printer's file lives in a directory of the office's own.
    const std::string printed = dir->root + "/printed";
    MakeOfficeDirectory(*office, printed);
    const std::string target = printed + "/OFFICE.PRN";
    PrintedJob job{dir->root + "/out/trouble.txt"};
    auto print = [&](int agent) {
        std::filesystem::remove(job.troublePath);  // the other agent's, which this one may not write
        return RunAsAgent(office->agent[agent], dir->path, PrintAJob, &job);
    };

    Link(0, "LPT1.PRN", target);
    EXPECT_EQ(print(0), kIoOk) << ReadPath(job.troublePath);
    EXPECT_EQ(ReadPath(target), "A JOB\r\n");
    // For agent2 that is a colleague's link.
    EXPECT_EQ(print(1), kIoForeignLink);
    EXPECT_EQ(ReadPath(job.troublePath),
              "LPT1.PRN is a symbolic link made by another user (autorate-agent1); it was not followed.");
    EXPECT_EQ(ReadPath(target), "A JOB\r\n");

    // The administrator's link, the directory's owner's, serves every agent.
    std::filesystem::remove(dir->path + "/LPT1.PRN");
    std::filesystem::create_symlink(target, dir->path + "/LPT1.PRN");
    EXPECT_EQ(print(1), kIoOk) << ReadPath(job.troublePath);
    EXPECT_EQ(print(0), kIoOk) << ReadPath(job.troublePath);
    EXPECT_EQ(ReadPath(target), "A JOB\r\nA JOB\r\nA JOB\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir->path + "/LPT1.PRN"));
}

TEST_F(OfficeLinks, AnAgentsOwnLinkAndTheAdministratorsAreFollowed) {
    // The data file lives in a directory of its own; the shared directory
    // names it by a link.
    const std::string elsewhere = dir->root + "/elsewhere";
    MakeOfficeDirectory(*office, elsewhere);
    StartFiles(elsewhere);
    const std::string target = "../elsewhere/SYMBOLS.AUT";

    // agent1's own link: agent1's import goes through it, into the file there.
    Link(0, "SYMBOLS.AUT", target);
    std::string err;
    ASSERT_EQ(Command(0, {"--import", "../b.csv"}, err), 0) << err;
    EXPECT_NE(ReadPath(elsewhere + "/SYMBOLS.AUT").find("SEDONA"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(dir->path + "/SYMBOLS.AUT"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "/SYMBOLS.LCK")) << "the lock stands beside the data file";
    EXPECT_EQ(Command(0, {"--check"}, err), 0) << err;

    // For agent2 that is a colleague's link.
    EXPECT_EQ(Command(1, {"--check"}, err), 2) << err;
    EXPECT_NE(err.find("a symbolic link made by another user (autorate-agent1)"), std::string::npos) << err;

    // The administrator's link, the directory's owner's, serves every agent.
    std::filesystem::remove(dir->path + "/SYMBOLS.AUT");
    std::filesystem::create_symlink(target, dir->path + "/SYMBOLS.AUT");
    std::ofstream(dir->root + "/c.csv") << kCsvHeader << "KIA,SOUL,,,,,,,,,,,,,,,,,,,,4\n";
    EXPECT_EQ(Command(1, {"--import", "../c.csv"}, err), 0) << err;
    EXPECT_NE(ReadPath(elsewhere + "/SYMBOLS.AUT").find("SOUL"), std::string::npos);
    EXPECT_EQ(Command(0, {"--check"}, err), 0) << err;
}

}  // namespace
