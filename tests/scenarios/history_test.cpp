// The earlier versions of SYMBOLS.AUT that the saves keep: every kind of
// save leaves the file it replaced with its index and its words; the
// commands list them, compare them and put one back; the settings bound
// how many stay; two stations saving in turn lose none; and a check says
// what is wrong with a history that was damaged. Real processes
// throughout: the screens through the scripted console, the commands
// through the program's own start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "symbols/data/check.h"
#include "symbols/vehcodes.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/vehcodes_command.h"
#include "tests/support/vehcodes_screens.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/results.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

// vehcodes ARGS in `dir`, with the settings text given (none: the defaults).
Ran Vehcodes(const std::string& dir, std::vector<std::string> args, const std::string& settings = "") {
    char pattern[] = "/tmp/autorate-history-XXXXXX";
    std::string io = mkdtemp(pattern);
    fs::create_directories(io + "/config/autorate");
    if (!settings.empty()) std::ofstream(io + "/config/autorate/autorate.ini") << settings;
    Ran ran;
    ran.status = RunVehcodesIn(dir, std::move(args), io + "/out", io + "/err", io + "/config");
    ran.out = FileBytes(io + "/out");
    ran.err = FileBytes(io + "/err");
    fs::remove_all(io);
    return ran;
}

std::vector<HistoryVersion> Versions(const std::string& dir) {
    std::vector<HistoryVersion> versions;
    EXPECT_EQ(ListHistory(dir + "/SYMBOLS.AUT", versions, "SYMBOLS.KWX"), kIoOk);
    return versions;
}

std::string CsvOf(const std::vector<std::string>& rows) {
    std::string text = kCsvHeader;
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// A model row of the import's CSV with its 1994 symbol.
std::string Row(const std::string& maker, const std::string& model, const std::string& symbol94) {
    return maker + "," + model + std::string(19, ',') + "," + symbol94;
}

const std::vector<Make> kMakes = {{"AUDI", {M("A4")}}, {"FORD", Numbered(3)}, {"SAAB", {M("900")}}};

struct ScreenCase {
    const char* what;
    std::vector<int> keys;
    std::string words;
};

TEST(History, EverySelectionKeepsTheFileItReplacedWithItsWords) {
    const ScreenCase cases[] = {
        {"A", KeyList('A', "kia", Enter, Enter, 'Z'), "A add manufacturers: 1 manufacturer added (KIA)"},
        {"B", KeyList('B', "2", Enter, "ka", Down, Down, Enter, 'Z'), "B add models to FORD: 1 model added"},
        {"C", KeyList('C', "2", Enter, "2", Enter, "1", "9", Enter, Up, Enter, 'Z'),
         "C edit symbols of FORD: 1 model changed (MODEL 02)"},
        {"D", KeyList('D', "2", Enter, Enter, 'Y', 'Z'), "D delete manufacturers: 1 manufacturer deleted (FORD)"},
        {"E", KeyList('E', "2", Enter, "1", Enter, "3", Enter, Enter, 'Z'),
         "E delete models of FORD: 2 models deleted (MODEL 01, MODEL 03)"},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(kMakes));
        s.Put("SYMBOLS.KWX", IndexFile(kMakes));
        s.keys = c.keys;
        RunResult r = s.Run(VehcodesMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_NE(s.File("SYMBOLS.AUT"), DataFile(kMakes)) << "the selection saved nothing";
        std::vector<HistoryVersion> versions = Versions(s.dir);
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(versions[0].number, 1u);
        EXPECT_EQ(versions[0].what, c.words);
        EXPECT_EQ(FileBytes(versions[0].dataDos), DataFile(kMakes));
        EXPECT_EQ(FileBytes(versions[0].indexDos), IndexFile(kMakes));
        EXPECT_NE(versions[0].when, 0);
        EXPECT_FALSE(versions[0].user.empty());
        // Kept without a copy: the very file the rename took away.
        struct stat kept{};
        ASSERT_EQ(stat(versions[0].dataDos.c_str(), &kept), 0);
        EXPECT_EQ(kept.st_nlink, 1u);
    }
}

TEST(History, TheCommandsListCompareAndRestore) {
    TempDir dir;
    const std::vector<Group> start = {{"AUDI", {"A4"}}, {"FORD", {"KA"}}};
    const std::string data0 = SymbolFileBytes(start), index0 = IndexFileBytes({{"AUDI", 1}, {"FORD", 1}});
    dir.Put("SYMBOLS.AUT", data0);
    dir.Put("SYMBOLS.KWX", index0);
    dir.Put("one.csv", CsvOf({Row("KIA", "RIO", "5")}));
    dir.Put("two.csv", CsvOf({Row("KIA", "RIO", "6"), Row("AUDI", "A6", "7")}));
    ASSERT_EQ(Vehcodes(dir.path, {"--import", "one.csv"}).status, 0);
    const std::string data1 = dir.Read("SYMBOLS.AUT"), index1 = dir.Read("SYMBOLS.KWX");
    ASSERT_EQ(Vehcodes(dir.path, {"--import", "two.csv"}).status, 0);
    const std::string data2 = dir.Read("SYMBOLS.AUT"), index2 = dir.Read("SYMBOLS.KWX");

    // Newest first, one a line, tab-separated: number, time, who, what.
    Ran listed = Vehcodes(dir.path, {"--history"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::vector<std::string>> lines;
    std::istringstream text(listed.out);
    for (std::string line; std::getline(text, line);) {
        std::vector<std::string> fields;
        std::istringstream cut(line);
        for (std::string field; std::getline(cut, field, '\t');) fields.push_back(field);
        lines.push_back(fields);
    }
    ASSERT_EQ(lines.size(), 2u) << listed.out;
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[1].size(), 19u) << fields[1];  // 2027-01-04 03:22:09
        EXPECT_NE(fields[2].find('@'), std::string::npos);
    }
    EXPECT_EQ(lines[0][0], "2");
    EXPECT_EQ(lines[0][3], "--import two.csv: 0 manufacturers added, 1 model added, 1 model changed");
    EXPECT_EQ(lines[1][0], "1");
    EXPECT_EQ(lines[1][3], "--import one.csv: 1 manufacturer added, 1 model added, 0 models changed");

    // What each import did, and nothing between a version and itself.
    const std::string head = "change," + std::string(kCsvHeader).substr(0, std::string(kCsvHeader).size() - 1);
    auto csv = [&](const std::vector<std::string>& rows) {
        std::string out = head + "\r\n";
        for (const std::string& row : rows) out += row + "\r\n";
        return out;
    };
    EXPECT_EQ(Vehcodes(dir.path, {"--changes", "1", "2"}).out,
              csv({"added,KIA" + std::string(21, ','), "added," + Row("KIA", "RIO", "5")}));
    EXPECT_EQ(Vehcodes(dir.path, {"--changes", "2"}).out,
              csv({"added," + Row("AUDI", "A6", "7"), "changed," + Row("KIA", "RIO", "6")}));
    EXPECT_EQ(Vehcodes(dir.path, {"--changes", "1"}).out,
              csv({"added," + Row("AUDI", "A6", "7"), "added,KIA" + std::string(21, ','),
                   "added," + Row("KIA", "RIO", "6")}));
    Ran same = Vehcodes(dir.path, {"--changes", "2", "2"});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "");

    // Put back: the exact bytes of both files, and the file replaced kept.
    Ran back = Vehcodes(dir.path, {"--restore", "1"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find("SYMBOLS.AUT: version 1 (as it stood until "), std::string::npos) << back.out;
    EXPECT_NE(back.out.find(") put back, with its index; the file it replaced is kept as version 3\n"),
              std::string::npos)
        << back.out;
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), data0);
    EXPECT_EQ(dir.Read("SYMBOLS.KWX"), index0);
    std::vector<HistoryVersion> versions = Versions(dir.path);
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(FileBytes(versions[2].dataDos), data2);
    EXPECT_EQ(versions[2].what.rfind("--restore 1: version 1 (as it stood until ", 0), 0u) << versions[2].what;
    // And a restore is taken back by the next.
    ASSERT_EQ(Vehcodes(dir.path, {"--restore", "3"}).status, 0);
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), data2);
    EXPECT_EQ(dir.Read("SYMBOLS.KWX"), index2);
    ASSERT_EQ(Vehcodes(dir.path, {"--restore", "2"}).status, 0);
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), data1);
    EXPECT_EQ(dir.Read("SYMBOLS.KWX"), index1);
    EXPECT_EQ(Vehcodes(dir.path, {"--check"}).status, 0);

    // A number not kept is refused in words; so is one that is no number.
    for (const char* number : {"9", "0"}) {
        Ran refused = Vehcodes(dir.path, {"--restore", number});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(dir.Read("SYMBOLS.AUT"), data1);
        if (std::string(number) == "9") {
            EXPECT_EQ(refused.err, "vehcodes: SYMBOLS.AUT: no version 9 is kept (vehcodes --history lists them); "
                                   "nothing was changed\n");
        }
    }
    Ran word = Vehcodes(dir.path, {"--changes", "x"});
    EXPECT_EQ(word.status, 2);
    EXPECT_EQ(word.err.rfind("vehcodes: 'x' is not a version number (vehcodes --history lists them)\n", 0), 0u)
        << word.err;
    EXPECT_EQ(Vehcodes(dir.path, {"--changes", "7"}).status, 2);
}

TEST(History, TheSettingsBoundWhatIsKept) {
    struct Bound {
        const char* settings;
        size_t kept;
    };
    const Bound bounds[] = {
        {"", 6},                               // the defaults keep every one of six
        {"[history]\nkeep = 3\n", 3},
        {"[history]\nkeep = 0\n", 0},
        {"[history]\ndays = 0\n", 0},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.settings);
        TempDir dir;
        dir.Put("SYMBOLS.AUT", SymbolFileBytes({{"AUDI", {"A4"}}}));
        std::vector<std::string> states = {dir.Read("SYMBOLS.AUT")};
        for (int n = 1; n <= 6; ++n) {
            dir.Put("m.csv", CsvOf({Row("AUDI", "M" + std::to_string(n), "5")}));
            ASSERT_EQ(Vehcodes(dir.path, {"--import", "m.csv"}, b.settings).status, 0);
            states.push_back(dir.Read("SYMBOLS.AUT"));
        }
        std::vector<HistoryVersion> versions = Versions(dir.path);
        ASSERT_EQ(versions.size(), b.kept);
        // The newest stay, each the file its save replaced.
        for (size_t i = 0; i < versions.size(); ++i) {
            EXPECT_EQ(versions[i].number, 6 - b.kept + i + 1);
            EXPECT_EQ(FileBytes(versions[i].dataDos), states[6 - b.kept + i]);
        }
        if (b.kept == 0) {
            EXPECT_FALSE(dir.Exists("SYMBOLS.HIS"));
        }
    }
    // None older than the days allow: versions kept long ago go at the next save.
    TempDir dir;
    dir.Put("SYMBOLS.AUT", SymbolFileBytes({{"AUDI", {"A4"}}}));
    for (int n = 1; n <= 3; ++n) {
        dir.Put("m.csv", CsvOf({Row("AUDI", "M" + std::to_string(n), "5")}));
        ASSERT_EQ(Vehcodes(dir.path, {"--import", "m.csv"}, "[history]\ndays = 10\n").status, 0);
    }
    const time_t longAgo = time(nullptr) - 11 * 86400;
    for (const char* old : {"SYMBOLS.HIS/000001.TXT", "SYMBOLS.HIS/000002.TXT"}) {
        utimbuf times{longAgo, longAgo};
        ASSERT_EQ(utime(dir.Path(old).c_str(), &times), 0);
    }
    dir.Put("m.csv", CsvOf({Row("AUDI", "M4", "5")}));
    ASSERT_EQ(Vehcodes(dir.path, {"--import", "m.csv"}, "[history]\ndays = 10\n").status, 0);
    std::vector<HistoryVersion> versions = Versions(dir.path);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].number, 3u);
    EXPECT_EQ(versions[1].number, 4u);
    EXPECT_FALSE(dir.Exists("SYMBOLS.HIS/000001.AUT"));
    EXPECT_FALSE(dir.Exists("SYMBOLS.HIS/000002.KWX"));
}

// Two stations import a model each, again and again, each trying again
// when the other holds the file: every file that a save replaced is kept,
// in the order of the saves, none lost, none twice.
TEST(History, TwoStationsSavingInTurnKeepEveryReplacedVersionInOrder) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", SymbolFileBytes({{"AUDI", {"A4"}}}));
    const int kEach = 8;
    pid_t station[2];
    for (int a = 0; a < 2; ++a) {
        std::fflush(nullptr);
        station[a] = fork();
        if (station[a] != 0) continue;
        for (int n = 1; n <= kEach; ++n) {
            const std::string csv = dir.Path(std::to_string(a) + ".csv");
            std::ofstream(csv, std::ios::trunc) << CsvOf({Row("AUDI", "S" + std::to_string(a) + " " + std::to_string(n), "5")});
            int tries = 0;
            while (Vehcodes(dir.path, {"--import", csv}, "[history]\nkeep = 100\n").status != 0)
                if (++tries > 10000) _exit(1);
        }
        _exit(0);
    }
    for (pid_t p : station) {
        int status = 0;
        waitpid(p, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<HistoryVersion> versions = Versions(dir.path);
    ASSERT_EQ(versions.size(), size_t(2 * kEach));
    // Each version holds one model more than the one before it, and the
    // file now one more than the newest.
    for (size_t i = 0; i < versions.size(); ++i) {
        EXPECT_EQ(versions[i].number, i + 1);
        std::string kept = FileBytes(versions[i].dataDos);
        std::string next = i + 1 < versions.size() ? FileBytes(versions[i + 1].dataDos) : dir.Read("SYMBOLS.AUT");
        EXPECT_EQ(next.size(), kept.size() + 47) << "version " << i + 1;
    }
}

TEST(History, ACheckSaysWhatIsWrongWithTheHistoryAndSavesGoOn) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", SymbolFileBytes({{"AUDI", {"A4"}}}));
    dir.Put("SYMBOLS.KWX", IndexFileBytes({{"AUDI", 1}}));
    for (int n = 1; n <= 2; ++n) {
        dir.Put("m.csv", CsvOf({Row("AUDI", "M" + std::to_string(n), "5")}));
        ASSERT_EQ(Vehcodes(dir.path, {"--import", "m.csv"}).status, 0);
    }
    EXPECT_EQ(Vehcodes(dir.path, {"--check"}).status, 0);
    fs::remove(dir.Path("SYMBOLS.HIS/000001.AUT"));
    fs::remove(dir.Path("SYMBOLS.HIS/000002.TXT"));
    Ran check = Vehcodes(dir.path, {"--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "SYMBOLS.HIS: version 1 has lost its SYMBOLS.AUT\n"
                         "SYMBOLS.HIS: version 2 has lost its note (when, who, what)\n");
    // A version without its note is still listed, its words unknown.
    std::vector<HistoryVersion> versions = Versions(dir.path);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].what, "?");

    // Something else at the folder's name: saves keep nothing, and go on.
    fs::remove_all(dir.Path("SYMBOLS.HIS"));
    dir.Put("SYMBOLS.HIS", "not a folder");
    dir.Put("m.csv", CsvOf({Row("AUDI", "M9", "5")}));
    Ran saved = Vehcodes(dir.path, {"--import", "m.csv"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(dir.Read("SYMBOLS.AUT").find("M9"), std::string::npos);
    check = Vehcodes(dir.path, {"--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "SYMBOLS.HIS is not a folder: saves keep no earlier versions\n");
    EXPECT_EQ(Vehcodes(dir.path, {"--history"}).status, 2);
}

TEST(History, TheFolderIsSharedAsTheDataDirectoryIs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the directory a group of another";
    TempDir dir;
    const gid_t group = 65534;  // nogroup
    ASSERT_EQ(chown(dir.path.c_str(), uid_t(-1), group), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 02770), 0);
    dir.Put("SYMBOLS.AUT", SymbolFileBytes({{"AUDI", {"A4"}}}));
    dir.Put("m.csv", CsvOf({Row("AUDI", "M1", "5")}));
    ASSERT_EQ(Vehcodes(dir.path, {"--import", "m.csv"}).status, 0);
    struct stat folder{}, note{};
    ASSERT_EQ(stat(dir.Path("SYMBOLS.HIS").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 02770u);
    EXPECT_EQ(folder.st_gid, group);
    ASSERT_EQ(stat(dir.Path("SYMBOLS.HIS/000001.TXT").c_str(), &note), 0);
    EXPECT_EQ(note.st_gid, group);
    EXPECT_EQ(note.st_mode & 060, 060u);
}

}  // namespace
