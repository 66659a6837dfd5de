// The car symbol utility's commands as a shell runs them: the arguments
// through the program's own start, standard output, standard error and the
// exit status, and the files afterwards. Each run is a child process in a
// directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "symbols/commands/commands.h"
#include "symbols/commands/csv.h"
#include "symbols/commands/csv_merge.h"
#include "symbols/commands/csv_read.h"
#include "symbols/data/check.h"
#include "symbols/vehcodes.h"
#include "tests/support/csv_whole.h"
#include "tests/support/damaged_files.h"
#include "tests/support/lock_file.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/vehcodes_command.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/results.h"

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// vehcodes ARGS, started in `where`; its standard output to a file of its
// own, or to `out` when given.
Ran Vehcodes(const std::string& where, std::vector<std::string> args, const char* out = nullptr) {
    char pattern[] = "/tmp/autorate-cmd-XXXXXX";
    std::string io = mkdtemp(pattern);
    Ran ran;
    ran.status = RunVehcodesIn(where, std::move(args), out ? out : io + "/out", io + "/err", io + "/none");
    ran.out = Slurp(io + "/out");
    ran.err = Slurp(io + "/err");
    std::filesystem::remove_all(io);
    return ran;
}

const std::string kSound = SymbolFileBytes({{"AUDI", {"A4", "A6"}}, {"BMW", {}}, {"FORD", {"KA"}}});
const std::string kSoundIndex = IndexFileBytes({{"AUDI", 2}, {"BMW", 0}, {"FORD", 1}});
const std::string kOutOfOrder = SymbolFileBytes({{"FORD", {"KA"}}, {"AUDI", {"A6", "A4", "A4"}}, {"BMW", {}}});

ino_t Inode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

TEST(VehcodesCommands, CheckReportsAndSaysSoInItsStatus) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", kSound);
    dir.Put("SYMBOLS.KWX", kSoundIndex);
    Ran ran = Vehcodes(dir.path, {"--check"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");

    dir.Put("symbols.aut", kOutOfOrder);  // found whatever the case of its name
    std::filesystem::remove(dir.Path("SYMBOLS.AUT"));
    ran = Vehcodes(dir.path, {"--check"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out,
              "SYMBOLS.AUT: record 2: manufacturer AUDI out of order, after FORD\n"
              "SYMBOLS.AUT: record 4: model A4 out of order in AUDI, after A6\n"
              "SYMBOLS.AUT: record 5: model A4 again in AUDI, first at record 4\n"
              "SYMBOLS.KWX: record 0: AUDI with 2 models, SYMBOLS.AUT has FORD with 1\n"
              "SYMBOLS.KWX: record 1: BMW with 0 models, SYMBOLS.AUT has AUDI with 3\n"
              "SYMBOLS.KWX: record 2: FORD with 1 models, SYMBOLS.AUT has BMW with 0\n");
    EXPECT_EQ(dir.Read("symbols.aut"), kOutOfOrder);

    std::filesystem::remove(dir.Path("symbols.aut"));
    ran = Vehcodes(dir.path, {"--check"});
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err, "vehcodes: SYMBOLS.AUT: no such file\n");
}

// Run with -C from elsewhere, a command names the directory it looked in, as
// it was given, so that a script's log says which office's file is missing.
TEST(VehcodesCommands, AMissingFileIsNamedWithTheDirectoryOfC) {
    TempDir empty, elsewhere;
    for (const std::string& given : {empty.path, empty.path + "/"})
        for (const char* command : {"--check", "--repair", "--export"}) {
            SCOPED_TRACE(given + " " + command);
            Ran ran = Vehcodes(elsewhere.path, {"-C", given, command});
            EXPECT_EQ(ran.status, 2);
            std::string plainly = std::string(command) == "--repair" ? ": nothing to repair" : "";
            EXPECT_EQ(ran.err, "vehcodes: " + empty.path + "/SYMBOLS.AUT: no such file" + plainly + "\n");
        }
}

TEST(VehcodesCommands, RepairPutsTheFileInOrderAndKeepsWhatItCannotPlace) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", kOutOfOrder + "cut");
    Ran ran = Vehcodes(dir.path, {"--repair"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out,
              "SYMBOLS.AUT: record 2: manufacturer AUDI out of order, after FORD: put in its place\n"
              "SYMBOLS.AUT: record 4: model A4 out of order in AUDI: put in its place\n"
              "SYMBOLS.AUT: record 5: model A4 again in AUDI, first at record 4, same symbols: dropped\n"
              "SYMBOLS.AUT: record 7: cut short, 3 of 47 bytes: to SYMBOLS.BAD\n"
              "SYMBOLS.KWX: rebuilt\n"
              "SYMBOLS.BAD: 3 bytes kept\n");
    EXPECT_EQ(Describe(dir.Read("SYMBOLS.AUT")), Describe(kSound));
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), kSound);
    EXPECT_EQ(dir.Read("SYMBOLS.KWX"), kSoundIndex);
    EXPECT_EQ(dir.Read("SYMBOLS.BAD"), "cut");
    EXPECT_EQ(Vehcodes(dir.path, {"--check"}).status, 0);

    // On a sound file nothing is written at all.
    ino_t data = Inode(dir.Path("SYMBOLS.AUT")), index = Inode(dir.Path("SYMBOLS.KWX"));
    ran = Vehcodes(dir.path, {"--rep"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(Inode(dir.Path("SYMBOLS.AUT")), data);
    EXPECT_EQ(Inode(dir.Path("SYMBOLS.KWX")), index);
    EXPECT_EQ(dir.Read("SYMBOLS.BAD"), "cut");
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// Each damaged file through both commands, with an index that matches it,
// so that only the data file's faults show.
TEST(VehcodesCommands, EveryDamagedFileThroughCheckAndRepair) {
    for (const damaged::Damage& d : damaged::Damages()) {
        SCOPED_TRACE(d.what);
        TempDir dir;
        SymbolFileImage image;
        image.bytes = d.file;
        image.records = d.file.size() / 47;
        dir.Put("SYMBOLS.AUT", d.file);
        dir.Put("SYMBOLS.KWX", IndexBytesFor(image));
        Ran check = Vehcodes(dir.path, {"--check"});
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, Joined(d.check));
        EXPECT_EQ(check.err, "");

        Ran repair = Vehcodes(dir.path, {"--repair"});
        EXPECT_EQ(repair.status, 0) << repair.err;
        EXPECT_EQ(repair.out.substr(0, Joined(d.repair).size()), Joined(d.repair));
        EXPECT_EQ(dir.Read("SYMBOLS.AUT"), d.repaired);
        EXPECT_EQ(dir.Read("SYMBOLS.BAD"), d.bad);
        EXPECT_EQ(dir.Exists("SYMBOLS.BAD"), !d.bad.empty());
        Ran after = Vehcodes(dir.path, {"--check"});
        EXPECT_EQ(after.status, 0) << after.out;
    }
}

// Every kind of symbol code, a manufacturer without models, and names that
// CSV must quote or convert.
std::string EveryCode() {
    std::string codes;
    for (int c : std::initializer_list<int>{45, '1', '9', 'F', 'H', 'J', 'Z', 1, 9, 10, 19, 58, 62, 45 + 127,
                                            '5' + 127, 'G' + 127, 3 + 127, 12 + 127, 60 + 127, 'K'})
        codes += char(c);
    std::string accented = "CITRO\x89" "N";  // CITROëN, as code page 437 has no capital
    return HeaderBytes("ALFA, ROMEO") + RecordBytes("\"GIULIA\" GT", codes) + HeaderBytes("BMW") +
           HeaderBytes(accented) + RecordBytes(" DS 21 ", std::string(20, '-'));
}

TEST(VehcodesCommands, ExportThenImportIntoAnEmptyDirectoryGivesTheSameFile) {
    TempDir dir, empty;
    dir.Put("SYMBOLS.AUT", EveryCode());
    Ran exported = Vehcodes(dir.path, {"--export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out,
              "manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,"
              "1991,1992,1993,1994\r\n"
              "\"ALFA, ROMEO\",\"\"\"GIULIA\"\" GT\",,1,9,F,H,J,Z,11,19,20,29,9A,9E,*,5*,G*,13*,22*,9C*,K\r\n"
              "BMW,,,,,,,,,,,,,,,,,,,,,\r\n"
              "CITRO\u00ebN,\" DS 21 \",,,,,,,,,,,,,,,,,,,,\r\n");

    // To a file named from where the command was typed, then -C to the empty directory.
    Ran toFile = Vehcodes(dir.path, {"--export", "list.csv"});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(dir.Read("list.csv"), exported.out);
    Ran imported = Vehcodes(dir.path, {"-C", empty.path, "--import", "list.csv"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "SYMBOLS.AUT: 3 manufacturers added, 2 models added, 0 models changed\n");
    EXPECT_EQ(empty.Read("SYMBOLS.AUT"), EveryCode());
    EXPECT_EQ(Vehcodes(empty.path, {"--check"}).status, 0) << "the index is made too";
}

TEST(VehcodesCommands, ExportNamesWhatAnImportWouldNotGiveBack) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", HeaderBytes("Ford") + RecordBytes("KA", std::string(20, '5')));
    Ran exported = Vehcodes(dir.path, {"--export", "list.csv"});
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.err,
              "vehcodes: SYMBOLS.AUT: record 0: name \"Ford\" has lower-case letters: exported, but an import "
              "will not take it back as it is\n");
    EXPECT_NE(dir.Read("list.csv").find("\r\nFord,KA,5,"), std::string::npos) << "written all the same";
}

// A file of several pieces of the command's read, with records that are
// no row on either side of the pieces' ends and a cut-short tail: the
// export is the text of the whole file made at once, to standard output
// and to a file alike; and that text imported, read in pieces too, is the
// file the text gives read whole.
TEST(VehcodesCommands, ExportOfAFileLargerThanOneReadIsTheWholeFilesText) {
    const size_t piece = 128 * 1024 / 47;  // records in one read of the command
    std::vector<std::string> records;
    for (size_t i = 0; i < 3 * piece + 50; ++i) {
        if (i % 900 == 0)
            records.push_back(HeaderBytes("MAKE " + std::to_string(i / 900)));
        else
            records.push_back(RecordBytes("MODEL " + std::to_string(i), std::string(20, char('1' + i % 9))));
    }
    std::string badCode = std::string(20, '5');
    badCode[4] = char(200);
    for (size_t at : {piece - 1, piece, 2 * piece + 1}) records[at] = RecordBytes("BAD", badCode);
    std::string longName = HeaderBytes("LONG");
    longName[0] = char(30);
    records[2 * piece - 1] = longName;  // its models, over the piece's end, are left out with it
    records[2 * piece + 20] = HeaderBytes("AFTER");
    std::string file;
    for (const std::string& r : records) file += r;
    file += "abc";

    std::vector<std::string> skipped;
    std::string whole = ExportCsv(SymbolFileImage{file, file.size() / 47}, skipped);
    ASSERT_EQ(skipped.size(), 3u + 1u + 19u + 1u);  // bad codes, the header, its other models, the tail

    TempDir dir;
    dir.Put("SYMBOLS.AUT", file);
    Ran out = Vehcodes(dir.path, {"--export"});
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(out.out == whole);
    Ran toFile = Vehcodes(dir.path, {"--export", "list.csv"});
    EXPECT_EQ(toFile.status, 1);
    EXPECT_TRUE(dir.Read("list.csv") == whole);
    EXPECT_EQ(toFile.err, out.err);
    std::string said;
    for (const std::string& s : skipped) said += "vehcodes: SYMBOLS.AUT: " + s + ": not exported\n";
    EXPECT_EQ(out.err, said);

    // Imported again, read a piece at a time as well: the file that the
    // whole text, read and merged in memory, gives.
    CsvRows rows;
    std::vector<std::string> faults;
    ASSERT_TRUE(ReadCsv(whole, rows, faults)) << ::testing::PrintToString(faults);
    MergeCounts counts;
    const std::string merged = MergeCsvRows(SymbolFileImage{}, rows, counts, faults);
    TempDir empty;
    Ran imported = Vehcodes(dir.path, {"-C", empty.path, "--import", "list.csv"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(empty.Read("SYMBOLS.AUT") == merged);
    EXPECT_EQ(merged.size() / 47, 3 * piece + 50 - 23);  // all but the records left out

    // A data file that cannot be read leaves the file to be written as it was.
    TempDir none;
    none.Put("list.csv", "kept");
    Ran missing = Vehcodes(none.path, {"--export", "list.csv"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(none.Read("list.csv"), "kept");
}

// An export written over the data file or its index, under whatever name,
// or through standard output, would destroy what it is made from (and
// read its own text back as records): it is refused, and nothing changes.
TEST(VehcodesCommands, AnExportOverTheFileItIsMadeFromIsRefused) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", kSound);
    dir.Put("SYMBOLS.KWX", kSoundIndex);
    ASSERT_EQ(link(dir.Path("SYMBOLS.AUT").c_str(), dir.Path("HARD.AUT").c_str()), 0);
    ASSERT_EQ(symlink("SYMBOLS.AUT", dir.Path("SOFT.AUT").c_str()), 0);
    struct Case {
        const char* name;
        const char* is;
    };
    dir.Put("SUB/KEEP", "");
    const Case cases[] = {{"SYMBOLS.AUT", "SYMBOLS.AUT"}, {"SUB/../SYMBOLS.AUT", "SYMBOLS.AUT"},
                          {"./SYMBOLS.AUT", "SYMBOLS.AUT"}, {"HARD.AUT", "SYMBOLS.AUT"},
                          {"SOFT.AUT", "SYMBOLS.AUT"},      {"SYMBOLS.KWX", "SYMBOLS.KWX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ran ran = Vehcodes(dir.path, {"--export", c.name});
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, std::string("vehcodes: ") + c.name + " is " + c.is + " itself: nothing exported\n");
        EXPECT_TRUE(dir.Read("SYMBOLS.AUT") == kSound);
        EXPECT_TRUE(dir.Read("SYMBOLS.KWX") == kSoundIndex);
    }
    // Standard output made SYMBOLS.AUT (emptied, as a shell's ">" empties it).
    Ran out = Vehcodes(dir.path, {"--export"}, dir.Path("SYMBOLS.AUT").c_str());
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(out.err, "vehcodes: standard output is SYMBOLS.AUT itself: nothing exported\n");
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), "");
    // Another file is written as ever.
    EXPECT_EQ(Vehcodes(dir.path, {"--export", "list.csv"}).status, 0);
}

TEST(VehcodesCommands, ImportMergesAndAFaultyFileChangesNothing) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", kSound);
    dir.Put("SYMBOLS.KWX", kSoundIndex);
    const std::string header =
        "manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,1991,"
        "1992,1993,1994\n";
    const std::string twenty = ",1,2,3,4,5,6,7,8,9,F,G,H,J,K,L,M,N,P,Q,R";
    dir.Put("bad.csv", header + "audi,a8" + twenty + "\n" + "kia,rio,1,2\n" + "fiat,punto,1,2,3,4,5,6,7,8,9,I,1,1,1,1,1,1,1,1,1,1\n" +
                           "a manufacturer name,x" + twenty + "\n");
    Ran ran = Vehcodes(dir.path, {"--import", "bad.csv"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    // Every faulty line, each with its number; nothing written.
    for (const char* line : {"bad.csv:3:", "bad.csv:4:", "bad.csv:5:"})
        EXPECT_NE(ran.err.find(line), std::string::npos) << line << " in " << ran.err;
    EXPECT_EQ(ran.err.find("bad.csv:2:"), std::string::npos) << ran.err;
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), kSound);
    EXPECT_EQ(dir.Read("SYMBOLS.KWX"), kSoundIndex);

    dir.Put("good.csv", header + "audi,a8" + twenty + "\r\n" + "KIA,,,,,,,,,,,,,,,,,,,,,\r\n");
    ran = Vehcodes(dir.path, {"--import", "good.csv"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "SYMBOLS.AUT: 1 manufacturers added, 1 models added, 0 models changed\n");
    EXPECT_EQ(dir.Read("SYMBOLS.KWX"), IndexFileBytes({{"AUDI", 3}, {"BMW", 0}, {"FORD", 1}, {"KIA", 0}}));
    EXPECT_EQ(Vehcodes(dir.path, {"--check"}).status, 0);
}

TEST(VehcodesCommands, AFileInUseAtAnotherStationIsNotTouched) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", kOutOfOrder);
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    pid_t holder = fork();
    if (holder == 0) {
        StationLock lock;
        LockHolder who;
        char ok = TryLockDataFile(lock, "SYMBOLS.AUT", who) == kIoOk ? 'y' : 'n';
        if (write(held[1], &ok, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(held[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    for (const char* command : {"--repair", "--import"}) {
        SCOPED_TRACE(command);
        dir.Put("one.csv", "manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,"
                           "1988,1989,1990,1991,1992,1993,1994\nKIA,,,,,,,,,,,,,,,,,,,,,\n");
        std::vector<std::string> args = {command};
        if (std::string(command) == "--import") args.push_back("one.csv");
        Ran ran = Vehcodes(dir.path, args);
        EXPECT_EQ(ran.status, 2);
        EXPECT_NE(ran.err.find("vehcodes: SYMBOLS.AUT is in use at another station ("), std::string::npos) << ran.err;
        EXPECT_EQ(dir.Read("SYMBOLS.AUT"), kOutOfOrder);
    }
    // A note written over by someone, escape sequences and all, reaches
    // the message with its control characters shown as "?".
    dir.Put("SYMBOLS.LCK", LockFileWithNote("\x1b]2;pwned\x07 \xc2\x9b" "31m 700000000 1\n"));
    Ran hostile = Vehcodes(dir.path, {"--repair"});
    EXPECT_EQ(hostile.status, 2);
    EXPECT_NE(hostile.err.find(" (?]2;pwned?@??31m since "), std::string::npos) << hostile.err;
    for (char c : hostile.err) EXPECT_TRUE(c == '\n' || (uint8_t(c) >= 32 && uint8_t(c) < 127)) << hostile.err;
    // Reading needs no lock.
    EXPECT_EQ(Vehcodes(dir.path, {"--check"}).status, 1);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(Vehcodes(dir.path, {"--repair"}).status, 0);
}

// A lock file that cannot be used is named, with what is wrong with it,
// and nothing is changed.
TEST(VehcodesCommands, ABadLockFileIsNamedWithItsFault) {
    struct Case {
        const char* what;
        void (*plant)(const TempDir& dir);
        const char* says;
    };
    const Case cases[] = {
        {"a symbolic link", [](const TempDir& dir) { EXPECT_EQ(symlink("/etc/passwd", dir.Path("SYMBOLS.LCK").c_str()), 0); },
         "is a symbolic link"},
        {"a FIFO", [](const TempDir& dir) { EXPECT_EQ(mkfifo(dir.Path("SYMBOLS.LCK").c_str(), 0666), 0); }, "is not a regular file"},
        {"a directory", [](const TempDir& dir) { EXPECT_EQ(mkdir(dir.Path("SYMBOLS.LCK").c_str(), 0777), 0); },
         "is not a regular file"},
        {"a hard link",
         [](const TempDir& dir) {
             dir.Put("other", "");
             EXPECT_EQ(link(dir.Path("other").c_str(), dir.Path("SYMBOLS.LCK").c_str()), 0);
         },
         "has another name (a hard link)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, elsewhere;
        dir.Put("SYMBOLS.AUT", kOutOfOrder);
        c.plant(dir);
        Ran ran = Vehcodes(elsewhere.path, {"-C", dir.path, "--repair"});
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.err, "vehcodes: cannot lock " + dir.path + "/SYMBOLS.AUT: " + dir.path + "/SYMBOLS.LCK " +
                               c.says + "; nothing was changed\n");
        EXPECT_EQ(dir.Read("SYMBOLS.AUT"), kOutOfOrder);
    }
}

TEST(VehcodesCommands, CommandsGivenWrongly) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", kSound);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"--check", "--repair"}, 2, "one command at a time"},
        {{"--export", "a.csv", "b.csv"}, 2, "extra operand 'b.csv'"},
        {{"--check", "extra"}, 2, "extra operand 'extra'"},
        {{"-C", "."}, 2, "needs a command"},
        {{"--import"}, 2, "requires an argument"},
        {{"--check", "--bogus"}, 2, "unrecognized option '--bogus'"},
        {{"-C", "/nonexistent/dir", "--check"}, 2, "/nonexistent/dir"},
        {{"--import", "missing.csv"}, 2, "missing.csv: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        Ran ran = Vehcodes(dir.path, c.args);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
        EXPECT_EQ(dir.Read("SYMBOLS.AUT"), kSound);
    }
    Ran help = Vehcodes(dir.path, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--import FILE"), std::string::npos);
}

// What stands at a data file's name may be no file at all: a named pipe
// would hold the command forever, a device would be read without end. Each
// is refused at once, as trouble; and output that cannot be written is
// trouble too, not a finding.
TEST(VehcodesCommands, WhatIsNoRegularFileIsRefusedAndLostOutputIsTrouble) {
    TempDir pipe, endless, full;
    ASSERT_EQ(mkfifo(pipe.Path("SYMBOLS.AUT").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", endless.Path("SYMBOLS.AUT").c_str()), 0);
    for (const TempDir* dir : {&pipe, &endless})
        for (const char* command : {"--check", "--export", "--repair"}) {
            SCOPED_TRACE(dir->path + " " + command);
            Ran ran = Vehcodes(dir->path, {command});
            EXPECT_EQ(ran.status, 2);
            EXPECT_EQ(ran.err, dir == &pipe ? "vehcodes: SYMBOLS.AUT: a named pipe, not a file\n"
                                            : "vehcodes: SYMBOLS.AUT: a device, not a file\n");
        }
    ASSERT_EQ(mkfifo(pipe.Path("fifo.csv").c_str(), 0644), 0);
    Ran import = Vehcodes(pipe.path, {"--import", "fifo.csv"});
    EXPECT_EQ(import.status, 2);
    EXPECT_EQ(import.err, "vehcodes: fifo.csv: a named pipe, not a file\n");

    // A check that finds faults, or an export, to a full disk.
    full.Put("SYMBOLS.AUT", kOutOfOrder);
    for (const char* command : {"--check", "--export"}) {
        SCOPED_TRACE(command);
        Ran ran = Vehcodes(full.path, {command}, "/dev/full");
        EXPECT_EQ(ran.status, 2);
        EXPECT_NE(ran.err.find("write error"), std::string::npos) << ran.err;
    }
}

}  // namespace

namespace {

// The export's target alternated by another process between nothing and a
// hard link to SYMBOLS.AUT (and to SYMBOLS.KWX), as a colleague may: the
// data file and its index are never written, whatever moment the export
// opens the name at; an export refused says so.
TEST(VehcodesCommands, AnExportNeverWritesTheDataFileThroughATargetSwappedUnderIt) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", kSound);
    ASSERT_EQ(Vehcodes(dir.path, {"--repair"}).status, 0);  // its index in step
    const std::string index = dir.Read("SYMBOLS.KWX");
    std::fflush(nullptr);
    pid_t swapper = fork();
    if (swapper == 0) {
        const std::string target = dir.Path("LIST.CSV");
        for (unsigned n = 0;; ++n) {
            // Where an export made the file meanwhile, the link waits for the next turn.
            [[maybe_unused]] int linked =
                link(dir.Path(n % 4 == 0 ? "SYMBOLS.KWX" : "SYMBOLS.AUT").c_str(), target.c_str());
            usleep(20 + (n * 37) % 200);
            unlink(target.c_str());
            usleep(20 + (n * 53) % 200);
        }
    }
    struct Stop {
        pid_t pid;
        ~Stop() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } stop{swapper};
    // 300 exports, and more until the swap has met a few, within a bound.
    int refused = 0;
    for (int run = 0; run < 3000 && (run < 300 || refused < 5); ++run) {
        Ran ran = Vehcodes(dir.path, {"--export", "LIST.CSV"});
        ASSERT_EQ(dir.Read("SYMBOLS.AUT"), kSound) << "run " << run << ": " << ran.err;
        ASSERT_EQ(dir.Read("SYMBOLS.KWX"), index) << "run " << run;
        if (ran.status != 0) {
            EXPECT_NE(ran.err.find("itself: nothing exported"), std::string::npos) << ran.err;
            ++refused;
        }
    }
    EXPECT_GT(refused, 0) << "the swap never met an export";
}

}  // namespace
