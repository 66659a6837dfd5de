// Every save of the three programs with the power cut at each of its file
// calls in turn, the disk keeping only what was flushed (power_cut.h): the
// menu's CC factors and modified-medicals option, the symbol utility's
// selections A to E and G (in a directory the agent may write, and in one
// it may not, where the saves rewrite the files in place) and its commands,
// and the converter. After each cut every data file is whole, the old one
// or the new one, and the new one wherever the program had said the save
// was done: the screen moved on from it, or the command reported it. After
// a cut of the symbol utility its next start finds the index in step with
// the data file, whichever that is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "convert/quotecnv.h"
#include "menu/layout.h"
#include "menu/menu.h"
#include "symbols/vehcodes.h"
#include "tests/support/power_cut.h"
#include "tests/support/quotes_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/unprivileged.h"
#include "tests/support/vehcodes_command.h"
#include "tests/support/vehcodes_screens.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/results.h"

namespace {

constexpr int kKilled = 128 + 9;

// Set before each run forks; the child arms the cut with it.
long cutAt = 0;
std::vector<std::string> commandArgs;

template <int (*Entry)()>
int Armed() {
    ArmPowerCut(cutAt);
    return Entry();
}

int ArmedCommand() {
    ArmPowerCut(cutAt);
    std::vector<char*> argv;
    for (std::string& a : commandArgs) argv.push_back(a.data());
    argv.push_back(nullptr);
    return VehcodesProgram(int(commandArgs.size()), argv.data());
}

// A file's contents, or nothing where there is no file.
using Contents = std::optional<std::string>;

struct SaveCase {
    const char* what;
    std::map<std::string, std::string> files;  // before the run
    std::vector<std::string> checked;          // the data files the save changes
    int (*entry)() = nullptr;                  // a program on the screens, armed
    std::vector<int> toDone;                   // the keys up to the screen that follows the save
    std::vector<int> rest;                     // from there to the end
    std::vector<std::string> args;             // or a command (entry null)
    bool readOnlyDirectory = false;            // run as nobody, in a directory it may not write
    bool symbols = false;                      // the index must be in step at the next start
    // Contents that count as the old file besides the one set up: what a
    // first use makes before any answer.
    std::vector<Contents> alsoOld;
};

struct Ran {
    int status = -1;
    bool said = false;  // the program had said the save was done
};

Contents Read(const Scenario& s, const std::string& name) {
    if (!s.Exists(name)) return std::nullopt;
    return s.File(name);
}

std::string Show(const Contents& c) {
    if (!c) return "no file";
    return std::to_string(c->size()) + " bytes";
}

void Reset(Scenario& s, const SaveCase& c) {
    chmod(s.dir.c_str(), 0755);
    for (const std::string& name : s.List()) std::filesystem::remove_all(s.dir + "/" + name);
    for (const auto& [name, bytes] : c.files) s.Put(name, bytes);
    if (c.readOnlyDirectory) {
        for (const auto& [name, bytes] : c.files) chmod((s.dir + "/" + name).c_str(), 0666);
        chmod(s.root.c_str(), 0777);
        chmod(s.dir.c_str(), 0555);
    }
}

int (*EntryFor(const SaveCase& c))() {
    if (!c.readOnlyDirectory) return c.entry;
    return RunAsNobody<Armed<VehcodesMain>>;
}

Ran RunOnce(Scenario& s, const SaveCase& c, long k) {
    cutAt = k;
    Ran ran;
    if (!c.entry) {
        commandArgs = c.args;
        commandArgs.insert(commandArgs.begin(), "vehcodes");
        std::string out = s.root + "/out.txt";
        ran.status = RunInChild([&] {
            if (chdir(s.dir.c_str()) != 0) return 99;
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 98;
            std::exit(ArmedCommand());  // as the program ends, the cut at its end included
        });
        // What reached the file is what was said; a line still in the
        // program's buffer at the cut was never seen.
        std::string said;
        if (FILE* f = std::fopen(out.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) said.append(buf, n);
            std::fclose(f);
        }
        ran.said = ran.status == 0 || !said.empty();
        return ran;
    }
    std::vector<int> keys = c.toDone;
    keys.push_back(Gate);
    Station station = s.Start(EntryFor(c), keys);
    if (station.AwaitGate()) {
        ran.said = true;
        station.Continue(c.rest);
    }
    ran.status = station.Finish().exitCode;
    ran.said = ran.said || ran.status == 0;
    return ran;
}

// What an index says: "AUDI 1, FORD 3", whatever the bytes past the names.
std::string Entries(const Contents& index) {
    if (!index) return "no index";
    std::string out;
    for (size_t at = 0; at + 28 <= index->size(); at += 28) {
        size_t length = std::min<size_t>(uint8_t((*index)[at]), 25);
        out += index->substr(at + 1, length) + " " +
               std::to_string(uint8_t((*index)[at + 26]) + 256 * uint8_t((*index)[at + 27])) + ", ";
    }
    return out;
}

// The index the data file's own groups give.
std::string EntriesOf(const Contents& data) {
    std::string out;
    if (!data) return out;
    std::string name;
    int models = -1;
    for (size_t at = 0; at + 47 <= data->size(); at += 47) {
        if ((*data)[at + 26] == 0) {
            if (models >= 0) out += name + " " + std::to_string(models) + ", ";
            name = data->substr(at + 1, std::min<size_t>(uint8_t((*data)[at]), 25));
            models = 0;
        } else {
            ++models;
        }
    }
    if (models >= 0) out += name + " " + std::to_string(models) + ", ";
    return out;
}

// The symbol utility started again on what the cut left: a selection given
// up at once, then the end.
void ExpectIndexInStep(Scenario& s, const SaveCase& c) {
    cutAt = 0;
    SaveCase again = c;
    again.entry = Armed<VehcodesMain>;
    again.toDone = KeyList('C', "0", Enter);
    again.rest = KeyList('Z');
    Ran ran = RunOnce(s, again, 0);
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(Entries(Read(s, "SYMBOLS.KWX")), EntriesOf(Read(s, "SYMBOLS.AUT")));
}

// What the history holds after the cut is no more than the file the one
// save replaced, with its index, or nothing: never the new file, nor a
// version cut short.
void ExpectHistoryInStep(const Scenario& s, const SaveCase& c) {
    std::vector<HistoryVersion> versions;
    ASSERT_EQ(ListHistory(s.dir + "/SYMBOLS.AUT", versions, "SYMBOLS.KWX"), kIoOk);
    ASSERT_LE(versions.size(), 1u);
    for (const HistoryVersion& v : versions) {
        EXPECT_EQ(FileBytes(v.dataDos), c.files.at("SYMBOLS.AUT"));
        std::string index = FileBytes(v.indexDos);
        // An index kept as a copy the power took is empty: a restore then
        // puts back the data file's own.
        EXPECT_TRUE(index.empty() || index == c.files.at("SYMBOLS.KWX")) << index.size() << " bytes";
    }
}

void Sweep(const SaveCase& c) {
    SCOPED_TRACE(c.what);
    Scenario s;
    // The uncut run: what the save leaves.
    Reset(s, c);
    Ran clean = RunOnce(s, c, 0);
    ASSERT_EQ(clean.status, 0);
    ASSERT_TRUE(clean.said);
    std::map<std::string, Contents> before, after;
    bool changes = false;
    for (const std::string& name : c.checked) {
        auto given = c.files.find(name);
        before[name] = given == c.files.end() ? Contents() : Contents(given->second);
        after[name] = Read(s, name);
        changes = changes || before[name] != after[name];
    }
    ASSERT_TRUE(changes) << "the save changes nothing";

    int oldSeen = 0, newSeen = 0, saidSeen = 0;
    long k = 1;
    for (;; ++k) {
        SCOPED_TRACE("the power cut at file call " + std::to_string(k));
        ASSERT_LT(k, 3000);
        Reset(s, c);
        Ran ran = RunOnce(s, c, k);
        if (ran.status != kKilled) {
            EXPECT_EQ(ran.status, 0);
            break;  // the run made fewer than k calls
        }
        bool allNew = true, allOld = true;
        for (const std::string& name : c.checked) {
            Contents now = Read(s, name);
            bool isOld = now == before[name], isNew = now == after[name];
            for (const Contents& old : c.alsoOld) isOld = isOld || now == old;
            EXPECT_TRUE(isOld || isNew) << name << ": " << Show(now);
            if (ran.said) {
                EXPECT_TRUE(isNew) << name << " is " << (isOld ? "the old file" : Show(now))
                                   << ", after the program said it was saved";
            }
            allNew = allNew && isNew;
            allOld = allOld && isOld;
        }
        oldSeen += allOld && !allNew;
        newSeen += allNew && !allOld;
        saidSeen += ran.said;
        if (c.symbols && !c.readOnlyDirectory && c.files.count("SYMBOLS.AUT")) ExpectHistoryInStep(s, c);
        if (c.symbols) ExpectIndexInStep(s, c);
    }
    // The sweep went through the save: cuts before it and after it.
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
    if (c.entry && !c.rest.empty()) {
        EXPECT_GT(saidSeen, 0);
    }
}

std::string Terrauto() {
    std::string bytes(size_t(kZipNumbers) * kCcFactorRecordSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 90);
    return bytes;
}

const std::vector<Make> kMakes = WithModels(3);

SaveCase Screens(const char* what, std::vector<int> toDone, std::vector<int> rest, bool readOnly = false) {
    SaveCase c;
    c.what = what;
    c.files = {{"SYMBOLS.AUT", DataFile(kMakes)}, {"SYMBOLS.KWX", OldIndex(kMakes)}};
    c.checked = {"SYMBOLS.AUT", "SYMBOLS.KWX"};
    c.entry = Armed<VehcodesMain>;
    c.toDone = std::move(toDone);
    c.rest = std::move(rest);
    c.readOnlyDirectory = readOnly;
    c.symbols = true;
    return c;
}

SaveCase Command(const char* what, std::vector<std::string> args, std::map<std::string, std::string> files,
                 std::vector<std::string> checked) {
    SaveCase c;
    c.what = what;
    c.files = std::move(files);
    c.checked = std::move(checked);
    c.args = std::move(args);
    c.symbols = true;
    return c;
}

TEST(PowerCut, TheMenusSavesAreOnTheDiskOnceTheScreenMovesOn) {
    SaveCase cc;
    cc.what = "CC factors";
    cc.files = {{"TERRAUTO.AUT", Terrauto()}};
    cc.checked = {"TERRAUTO.AUT"};
    cc.entry = Armed<RatemenuMain>;
    cc.toDone = KeyList('3', "0123", 'Y', "42", "7", Enter);
    cc.rest = KeyList("0000", 'Z');
    Sweep(cc);

    SaveCase medicals;
    medicals.what = "modified medicals";
    medicals.files = {{"INCLMOD.AUT", std::string(1, '\0')}};
    medicals.checked = {"INCLMOD.AUT"};
    medicals.entry = Armed<RatemenuMain>;
    medicals.toDone = KeyList('5', 'Y');
    medicals.rest = KeyList('Z');
    Sweep(medicals);

    // First use: the file made, empty until the answer is saved.
    SaveCase first = medicals;
    first.what = "modified medicals, first use";
    first.files.clear();
    first.alsoOld = {std::string()};
    Sweep(first);
}

TEST(PowerCut, TheSymbolUtilitysSelectionsKeepTheirWord) {
    const SaveCase cases[] = {
        Screens("A", KeyList('A', "kia", Enter, Enter), KeyList('Z')),
        Screens("B", KeyList('B', "2", Enter, "mustang", Enter, Down, Enter), KeyList('Z')),
        Screens("C", KeyList('C', "2", Enter, "2", Enter, "1", "9", Enter, Up, Enter), KeyList('Z')),
        Screens("D", KeyList('D', "2", Enter, Enter, 'Y'), KeyList('Z')),
        Screens("E", KeyList('E', "2", Enter, "3", Enter, Enter), KeyList('Z')),
        Screens("G", KeyList('G'), KeyList('Z')),
    };
    for (const SaveCase& c : cases) Sweep(c);
}

TEST(PowerCut, TheInPlaceRewritesOfADirectoryNotWritableKeepTheirWord) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody in a directory nobody may write";
    const SaveCase cases[] = {
        Screens("C in place", KeyList('C', "2", Enter, "2", Enter, "1", "9", Enter, Up, Enter), KeyList('Z'), true),
        Screens("E in place", KeyList('E', "2", Enter, "3", Enter, Enter), KeyList('Z'), true),
        Screens("G in place", KeyList('G'), KeyList('Z'), true),
    };
    for (const SaveCase& c : cases) Sweep(c);
}

TEST(PowerCut, TheSymbolUtilitysCommandsKeepTheirWord) {
    const std::map<std::string, std::string> files = {{"SYMBOLS.AUT", DataFile(kMakes)},
                                                      {"SYMBOLS.KWX", OldIndex(kMakes)},
                                                      {"new.csv", std::string(kCsvHeader) + "KIA,RIO,,,,,,,,,,,,,,,,,,,,2\n"}};
    Sweep(Command("--import", {"--import", "new.csv"}, files, {"SYMBOLS.AUT", "SYMBOLS.KWX"}));
    std::map<std::string, std::string> stale = files;
    stale["SYMBOLS.KWX"] = IndexFile({{"AUDI", {}}});
    Sweep(Command("--repair", {"--repair"}, stale, {"SYMBOLS.AUT", "SYMBOLS.KWX"}));
    SaveCase exported = Command("--export", {"--export", "LIST.CSV"}, files, {"LIST.CSV"});
    exported.symbols = false;
    Sweep(exported);
}

TEST(PowerCut, TheConversionKeepsItsWord) {
    SaveCase c;
    c.what = "quotes conversion";
    c.files = {{"QUOTES-2.AUT", OldQuotes(5)}};
    c.checked = {"QUOTES-2.AUT"};
    c.entry = Armed<QuotecnvMain>;
    c.toDone = KeyList('Y');  // it ends without a key wait: said once it has ended
    Sweep(c);
}

}  // namespace
