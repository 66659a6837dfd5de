// What stands at a data file's name when it is no file: a named pipe, a
// device (a node of its own, or the agent's own link to one), a directory or
// a socket, at each name the programs read or write, through the programs'
// real entries. Each is said as what it is ("a named pipe, not a file"),
// never as a read error, a missing file or a full disk; nothing is waited
// on, read or written through it, and it is still there, as it was, after.
//
// A named pipe has no writer: a program that opened it to read and waited
// would hang, and the planted pipe's own safety net (scenario.h) would then
// let it go on, so that the test fails rather than hangs. The agent's own
// link to a device leads to a node the test made, never to one of /dev: a
// program that replaced what a link leads to would replace that.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/quotecnv.h"
#include "menu/layout.h"
#include "menu/menu.h"
#include "symbols/vehcodes.h"
#include "tests/support/quotes_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/tempdir.h"
#include "tests/support/vehcodes_command.h"
#include "tests/support/vehcodes_screens.h"

namespace {

struct Kind {
    NoFile plant;
    bool throughLink;                      // the agent's own link at the name leads to it
    const char* words;                     // as the commands say it
    const char* shown;                     // as the screens say it
};

const Kind kKinds[] = {
    {NoFile::Pipe, false, "a named pipe", "A NAMED PIPE"},
    {NoFile::DeviceNode, false, "a device", "A DEVICE"},
    {NoFile::DeviceNode, true, "a device", "A DEVICE"},
    {NoFile::Directory, false, "a directory", "A DIRECTORY"},
    {NoFile::Socket, false, "a socket", "A SOCKET"},
};

std::string Describe(const Kind& kind) { return std::string(kind.words) + (kind.throughLink ? " through a link" : ""); }

// The file type of what stands at a path, its links not followed.
mode_t TypeAt(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// The thing at `dir`/`name`, or beside it with a link at the name; its type
// as it was put.
struct Plant {
    std::unique_ptr<PlantedNoFile> thing;
    mode_t type = 0;
    Plant(const std::string& dir, const char* name, const Kind& kind) {
        const std::string at = dir + "/" + name;
        thing = std::make_unique<PlantedNoFile>(kind.throughLink ? dir + "/DEVICE" : at, kind.plant);
        if (kind.throughLink) {
            unlink(at.c_str());
            if (symlink(thing->path.c_str(), at.c_str()) != 0) thing->planted = false;
        }
        type = TypeAt(thing->path);
    }
    bool Stands() const { return thing->planted && TypeAt(thing->path) == type; }
};

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran Vehcodes(const TempDir& dir, std::vector<std::string> args) {
    const std::string io = dir.Path(".io");
    std::filesystem::create_directory(io);
    Ran ran;
    ran.status = RunVehcodesIn(dir.path, std::move(args), io + "/out", io + "/err", io + "/none");
    ran.out = FileBytes(io + "/out");
    ran.err = FileBytes(io + "/err");
    std::filesystem::remove_all(io);
    return ran;
}

const std::vector<Make> kMakes = {{"AUDI", {M("A4"), M("A6")}}, {"FORD", {M("KA")}}};

// One manufacturer more than kMakes: an import of it changes the index.
std::string NewMakerCsv() { return std::string(kCsvHeader) + "KIA,RIO,,,,,,,,,,,,,,,,,,,,2\n"; }

// Every command at every name it reads or writes, with each kind of thing
// at that name: trouble (2) said in the kind's words, or for the check a
// save that would be refused; SYMBOLS.AUT and its index as they were, and
// the thing where it stood.
TEST(SpecialFiles, TheCommandsSayWhatStandsAtTheName) {
    struct Case {
        const char* name;                  // where the thing is put
        std::vector<std::string> args;
        bool cutShort = false;             // SYMBOLS.AUT ends in a part of a record, for SYMBOLS.BAD
        bool finding = false;              // the check's finding, not trouble
    };
    const Case cases[] = {
        {"SYMBOLS.AUT", {"--check"}},
        {"SYMBOLS.AUT", {"--repair"}},
        {"SYMBOLS.AUT", {"--export", "OUT.CSV"}},
        {"SYMBOLS.AUT", {"--import", "NEW.CSV"}},
        {"SYMBOLS.KWX", {"--check"}},
        {"SYMBOLS.KWX", {"--repair"}},                // nothing to change: the index is read
        {"SYMBOLS.KWX", {"--import", "NEW.CSV"}},     // the index changes: it would be replaced
        {"SYMBOLS.BAD", {"--repair"}, true},
        {"SYMBOLS.BAD", {"--check"}, false, true},
        {"IN.CSV", {"--import", "IN.CSV"}},
        {"OUT.CSV", {"--export", "OUT.CSV"}},
    };
    for (const Kind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + c.args[0] + ", " + Describe(kind));
            TempDir dir;
            const std::string data = DataFile(kMakes) + (c.cutShort ? "cut" : "");
            dir.Put("SYMBOLS.AUT", data);
            dir.Put("SYMBOLS.KWX", IndexFile(kMakes));
            dir.Put("NEW.CSV", NewMakerCsv());
            Plant planted(dir.path, c.name, kind);
            ASSERT_TRUE(planted.Stands());

            Ran ran = Vehcodes(dir, c.args);
            const std::string said = std::string(c.name) + (c.finding ? " is " : ": ") + kind.words + ", not a file";
            if (c.finding) {
                EXPECT_EQ(ran.status, 1) << ran.err;
                EXPECT_EQ(ran.out, "SYMBOLS.AUT: a save would be refused: " + said + "\n");
            } else {
                EXPECT_EQ(ran.status, 2);
                EXPECT_EQ(ran.err, "vehcodes: " + said + "\n");
            }
            // The data files as they were, but for the thing itself, which is never read.
            if (std::string(c.name) != "SYMBOLS.AUT") {
                EXPECT_EQ(dir.Read("SYMBOLS.AUT"), data);
            }
            if (std::string(c.name) != "SYMBOLS.KWX") {
                EXPECT_EQ(dir.Read("SYMBOLS.KWX"), IndexFile(kMakes));
            }
            EXPECT_TRUE(planted.Stands()) << "what stood there stands there still";
        }
    }
}

// A scenario on the data file `dataName` (SYMBOLS.AUT of kMakes with its
// index, by default), with the thing at `name` in place of whatever the
// data put there.
struct AtName {
    Scenario s;
    std::unique_ptr<Plant> planted;
    AtName(const char* name, const Kind& kind, const char* dataName = "SYMBOLS.AUT", const std::string& data = "") {
        s.Put(dataName, data.empty() ? DataFile(kMakes) : data);
        if (std::string(dataName) == "SYMBOLS.AUT") s.Put("SYMBOLS.KWX", IndexFile(kMakes));
        planted = std::make_unique<Plant>(s.dir, name, kind);
    }
};

bool ShownAnywhere(const RunResult& r, const std::string& text) {
    for (const ScreenShot& shot : r.shots)
        if (Shows(shot, text)) return true;
    return false;
}

std::string Screens(const RunResult& r) {
    std::string all;
    for (const ScreenShot& shot : r.shots)
        for (const std::string& line : shot.text) all += line + "\n";
    return all;
}

// The screens: the box (or, for the converter, the line) names the thing
// at the data file's name, and the program goes on; the files it would
// have written are as they were.
TEST(SpecialFiles, TheScreensSayWhatStandsAtTheName) {
    struct Case {
        const char* name;
        int (*entry)();
        std::vector<int> keys;
        const char* tail = " NOT A FILE.";
    };
    const Case cases[] = {
        {"SYMBOLS.AUT", VehcodesMain, {Shot, Esc}},                 // at the start
        {"SYMBOLS.KWX", VehcodesMain, {'B', Shot, ' ', 'Z'}},
        {"SYMBOLS.KWX", VehcodesMain, {'G', Shot, ' ', 'Z'}},
        {"SYMBOLS.BAD", VehcodesMain, {'A', Shot, ' ', 'Z'}},
        {"TERRAUTO.AUT", RatemenuMain, {'3', Shot, ' ', 'Z'}},
        {"QUOTES-2.AUT", QuotecnvMain, {'Y', Shot}, " NOT A FILE.  NOTHING WAS CONVERTED."},
    };
    for (const Kind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + Describe(kind));
            AtName at(c.name, kind);
            ASSERT_TRUE(at.planted->Stands());
            at.s.keys = c.keys;
            RunResult r = at.s.Run(c.entry);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            const std::string shown = std::string(c.name) + " IS " + kind.shown + "," + c.tail;
            EXPECT_TRUE(ShownAnywhere(r, shown)) << shown << "\n" << Screens(r);
            if (std::string(c.name) != "SYMBOLS.AUT") {
                EXPECT_EQ(at.s.File("SYMBOLS.AUT"), DataFile(kMakes));
            }
            EXPECT_TRUE(at.planted->Stands());
        }
    }
}

// Put there while the agent works in a screen: the save finds it, saves
// neither file and says what it is.
TEST(SpecialFiles, PutThereDuringAScreenTheSaveSaysWhatItIs) {
    for (const Kind& kind : kKinds) {
        for (const char* name : {"SYMBOLS.KWX", "SYMBOLS.BAD"}) {
            SCOPED_TRACE(std::string(name) + ", " + Describe(kind));
            // What SYMBOLS.BAD is written for: a cut-short last record, which
            // the start warns of (a key) and the save keeps there first.
            const bool cut = std::string(name) == "SYMBOLS.BAD";
            Scenario s;
            s.Put("SYMBOLS.AUT", DataFile(kMakes) + (cut ? "cut" : ""));
            s.Put("SYMBOLS.KWX", IndexFile(kMakes));
            const std::string data = s.File("SYMBOLS.AUT");
            Station station = s.Start(VehcodesMain, cut ? KeyList(' ', 'A', "kia", Gate) : KeyList('A', "kia", Gate));
            ASSERT_TRUE(station.AwaitGate());
            Plant planted(s.dir, name, kind);
            ASSERT_TRUE(planted.Stands());
            ASSERT_TRUE(station.Continue(KeyList(Enter, Enter, Shot, ' ', 'Z')));
            RunResult r = station.Finish();
            EXPECT_EQ(r.exitCode, 0) << r.err;
            const std::string shown = std::string(name) + " IS " + kind.shown + ", NOT A FILE.";
            EXPECT_TRUE(ShownAnywhere(r, shown)) << shown << "\n" << Screens(r);
            EXPECT_EQ(s.File("SYMBOLS.AUT"), data);
            EXPECT_TRUE(planted.Stands());
        }
    }
}

// The menu's modified-medicals option ends with the run-time error, its
// line below it naming what stands at INCLMOD.AUT (a directory is access
// denied, as on the PC, and named all the same).
TEST(SpecialFiles, TheMedicalsOptionsFatalReportSaysWhatItIs) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(Describe(kind));
        const std::string ccFactors(size_t(kZipNumbers) * kCcFactorRecordSize, '\0');
        AtName at(kMedicalsFile, kind, kCcFactorFile, ccFactors);
        ASSERT_TRUE(at.planted->Stands());
        at.s.Keys('5', 'Y', 'Z');
        RunResult r = at.s.Run(RatemenuMain);
        const int code = kind.plant == NoFile::Directory ? 5 : 12;
        EXPECT_EQ(r.exitCode, code);
        EXPECT_EQ(r.err, "Runtime error " + std::to_string(code) + " at SetModifiedMedicalsOption.\nINCLMOD.AUT is " +
                             kind.words + ", not a file.\n");
        EXPECT_TRUE(at.planted->Stands());
    }
}

}  // namespace
