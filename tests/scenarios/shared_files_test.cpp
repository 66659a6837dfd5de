// Data directories the programs share with other stations and with whatever
// else stands in them, through the programs' real entries: links planted at
// the names a scratch file had or might have and at the lock files' names,
// data files that are symbolic links into another directory, and a
// directory that takes no new file.
//
// The planted links lead to a file outside the data directory (or to a
// name there that does not exist), owned by another user with a mode of its
// own: a program that wrote, created, truncated or chmod-ed anything through
// one would change it. Every write path of both programs is run against
// every kind of plant, and must still do its work. Tests run as root, so
// the read-only directory is tried by an unprivileged child.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/quotecnv.h"
#include "tests/support/quotes_fixture.h"
#include "tests/support/unprivileged.h"
#include "tests/support/vehcodes_command.h"
#include "tests/support/vehcodes_screens.h"
#include "toolkit/text/text.h"

namespace {

namespace fs = std::filesystem;

// A key list as Scenario::Keys takes it: characters, strings and keys.
void Add(std::vector<int>& keys, int key) { keys.push_back(key); }
void Add(std::vector<int>& keys, const char* text) {
    for (const char* c = text; *c; ++c) keys.push_back(uint8_t(*c));
}
template <typename... Ks>
std::vector<int> Typing(Ks... ks) {
    std::vector<int> keys;
    (Add(keys, ks), ...);
    return keys;
}

using Files = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// One change a station makes, and the files it leaves.
struct WritePath {
    std::string what;
    int (*entry)();
    std::vector<int> keys;
    Files before, after;
    std::string lockFile;
};

const std::vector<Make> kMakes = {
    {"AUDI", {M("A4")}}, {"FORD", {M("ESCORT"), M("FIESTA"), M("TAURUS")}}, {"SAAB", {M("900")}}};

// An index that does not match the data file, one entry longer than the right one:
// the start of every selection rebuilds it, and a rebuild over it must cut it.
std::string StaleIndex() { return IndexFile(kMakes) + IndexFileBytes({{"GONE", 4}}); }

WritePath Vehcodes(std::string what, std::vector<int> keys, const std::vector<Make>& want) {
    return {std::move(what),
            VehcodesMain,
            std::move(keys),
            {{"SYMBOLS.AUT", DataFile(kMakes)}, {"SYMBOLS.KWX", StaleIndex()}},
            {{"SYMBOLS.AUT", DataFile(want)}, {"SYMBOLS.KWX", IndexFile(want)}},
            "SYMBOLS.LCK"};
}

std::vector<WritePath> SymbolWritePaths() {
    std::vector<Make> added = kMakes, models = kMakes, edited = kMakes, dropped = kMakes, deleted = kMakes;
    added.insert(added.begin() + 2, {"KIA", {}});
    models[1].models.insert(models[1].models.begin() + 2, M("KA", std::string(20, '-')));
    edited[1].models[1].symbols[0] = 9;
    dropped.pop_back();
    deleted[1].models.pop_back();
    return {
        Vehcodes("A add a manufacturer", Typing('A', "kia", Enter, Enter, 'Z'), added),
        Vehcodes("B add models", Typing('B', "2", Enter, "ka", Down, Down, Enter, 'Z'), models),
        Vehcodes("C edit symbols", Typing('C', "2", Enter, "2", Enter, "1", "9", Enter, Up, Enter, 'Z'),
                 edited),
        Vehcodes("D delete a manufacturer", Typing('D', "3", Enter, Enter, 'Y', 'Z'), dropped),
        Vehcodes("E delete models", Typing('E', "2", Enter, "3", Enter, Enter, 'Z'), deleted),
        Vehcodes("G re-index", Typing('G', 'Z'), kMakes),
    };
}

WritePath Conversion() {
    return {"quote conversion",
            QuotecnvMain,
            {'Y'},
            {{"QUOTES-2.AUT", OldQuotes(25)}},
            {{"QUOTES-2.AUT", NewQuotes(25)}},
            "QUOTES-2.LCK"};
}

std::vector<WritePath> AllWritePaths() {
    std::vector<WritePath> paths = SymbolWritePaths();
    paths.push_back(Conversion());
    return paths;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Everything about a file that a write through a link would change: its
// bytes, mode, owner, inode and time of change. "missing" when there is none.
std::string Stamp(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "missing";
    std::ostringstream out;
    out << "mode " << std::oct << st.st_mode << std::dec << " owner " << st.st_uid << ":" << st.st_gid
        << " inode " << st.st_ino << " modified " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << "\n"
        << Slurp(path);
    return out.str();
}

// Mode and owner only: what a replace must carry over to the new file.
std::string ModeAndOwner(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "missing";
    std::ostringstream out;
    out << "mode " << std::oct << st.st_mode << std::dec << " owner " << st.st_uid << ":" << st.st_gid;
    return out.str();
}

// Files compared whole, with a short account of the first difference
// rather than the bytes of two quote files.
// Whether a change replaces the symbol file, and so keeps the file it
// replaces in the history beside it.
bool KeepsHistory(const WritePath& path) {
    return !path.before.empty() && !path.after.empty() && path.before[0].first == "SYMBOLS.AUT" &&
           path.after[0].first == "SYMBOLS.AUT" && path.before[0].second != path.after[0].second;
}

testing::AssertionResult Holds(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were wanted, the first difference at byte " << at;
}

void Give(const std::string& path, mode_t mode, uid_t owner) {
    chmod(path.c_str(), mode);
    if (geteuid() == 0) {
        EXPECT_EQ(chown(path.c_str(), owner, owner), 0) << path;
    }
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Another user's file outside the data directory, for the plants to lead to.
std::string MakeVictim(const Scenario& s) {
    const std::string outside = s.root + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/victim") << "another user's file, not the program's\n";
    Give(outside + "/victim", 0604, kNobody);
    return outside + "/victim";
}

std::string MenuPrompt() { return "ENTER ONE OF THE SELECTIONS LISTED ABOVE"; }

// --- links planted where a scratch file might go ---------------------------

// The names an older version used, and names of the new form that anybody
// can write down beforehand.
const char* const kPlantedNames[] = {
    "TEMP.FIL",
    "TEMP.KWX",
    "TEMP.AUT",
    ".SYMBOLS.AUT.AAAAAA",
    ".SYMBOLS.AUT.000000",
    ".SYMBOLS.AUT.zzzzzz",
    ".SYMBOLS.KWX.AAAAAA",
    ".SYMBOLS.KWX.000000",
    ".SYMBOLS.KWX.zzzzzz",
    ".QUOTES-2.AUT.AAAAAA",
    ".QUOTES-2.AUT.000000",
    ".QUOTES-2.AUT.zzzzzz",
};

// What is planted at those names. The links and the hard links lead to a
// file of another user outside the directory, or to a name there that does
// not exist; a FIFO would hang a program that opened it to read, and a
// directory holds a file of its own. None of it is the program's.
enum class Plant { LinkToFile, LinkToNothing, HardLink, Fifo, Directory };

struct PlantCase {
    const char* what;
    Plant plant;
};

const PlantCase kPlants[] = {
    {"symbolic links to another user's file", Plant::LinkToFile},
    {"symbolic links to names that do not exist", Plant::LinkToNothing},
    {"hard links to another user's file", Plant::HardLink},
    {"FIFOs", Plant::Fifo},
    {"directories", Plant::Directory},
};

void PlantAt(Plant plant, const std::string& at, const std::string& victim, const std::string& nowhere) {
    switch (plant) {
    case Plant::LinkToFile: fs::create_symlink(victim, at); break;
    case Plant::LinkToNothing: fs::create_symlink(nowhere, at); break;
    case Plant::HardLink: fs::create_hard_link(victim, at); break;
    case Plant::Fifo: ASSERT_EQ(mkfifo(at.c_str(), 0666), 0) << at; break;
    case Plant::Directory:
        fs::create_directory(at);
        std::ofstream(at + "/inside") << "kept\n";
        break;
    }
}

// A FIFO or a directory is still there as it was put; the links may have
// been taken for scratch files and removed, which harms nobody.
void ExpectStillStands(Plant plant, const std::string& at) {
    if (plant == Plant::Fifo) {
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(at))) << at;
    } else if (plant == Plant::Directory) {
        EXPECT_EQ(Slurp(at + "/inside"), "kept\n") << at;
    }
}

TEST(PlantedLinks, NoWritePathGoesThroughThem) {
    for (const WritePath& path : AllWritePaths()) {
        for (const PlantCase& plant : kPlants) {
            SCOPED_TRACE(path.what + ", " + plant.what);
            Scenario s;
            for (const auto& [name, bytes] : path.before) s.Put(name, bytes);
            const std::string victim = MakeVictim(s), outside = s.root + "/outside";
            for (const char* name : kPlantedNames)
                PlantAt(plant.plant, s.dir + "/" + name, victim, outside + "/made-" + name);
            const std::string victimBefore = Stamp(victim);
            s.keys = path.keys;

            RunResult r = s.Run(path.entry);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            for (const auto& [name, bytes] : path.after) EXPECT_TRUE(Holds(s.File(name), bytes)) << name;
            EXPECT_EQ(Stamp(victim), victimBefore);
            EXPECT_EQ(Names(outside), std::vector<std::string>{"victim"});  // nothing made through a link
            for (const char* name : kPlantedNames) ExpectStillStands(plant.plant, s.dir + "/" + name);
            // Nothing of the program's own is left beside the plants.
            for (const std::string& name : s.List()) {
                bool known = name == path.lockFile || (KeepsHistory(path) && name == "SYMBOLS.HIS");
                for (const auto& file : path.after) known = known || name == file.first;
                for (const char* planted : kPlantedNames) known = known || name == planted;
                EXPECT_TRUE(known) << name << " left in the directory";
            }
        }
    }
}

// What may stand at a lock file's name without being a lock file.
const PlantCase kLockPlants[] = {
    {"a symbolic link to another user's file", Plant::LinkToFile},
    {"a symbolic link to a name that does not exist", Plant::LinkToNothing},
    {"a FIFO", Plant::Fifo},
    {"a directory", Plant::Directory},
};

// The words the selection is refused with: the lock file named, and what
// is wrong with it.
std::string LockRefusal(Plant plant) {
    bool link = plant == Plant::LinkToFile || plant == Plant::LinkToNothing;
    return std::string("UNABLE TO LOCK SYMBOLS.AUT: SYMBOLS.LCK ") +
           (link ? "IS A SYMBOLIC LINK." : "IS NOT A REGULAR FILE.");
}

void ExpectLockPlantStands(Plant plant, const std::string& at) {
    if (plant == Plant::LinkToFile || plant == Plant::LinkToNothing) {
        EXPECT_TRUE(fs::is_symlink(at)) << at;
    }
    ExpectStillStands(plant, at);
}

// The lock file is never followed or taken for one either: whatever stands
// at its name leaves the selection undone, with the agent told, and what
// it leads to as it was.
TEST(PlantedLinks, AtTheLockFileTheSelectionIsRefused) {
    for (char selection : {'A', 'B', 'C', 'D', 'E', 'G'}) {
        for (const PlantCase& plant : kLockPlants) {
            SCOPED_TRACE(std::string(1, selection) + ", " + plant.what);
            Scenario s;
            s.Put("SYMBOLS.AUT", DataFile(kMakes));
            s.Put("SYMBOLS.KWX", StaleIndex());
            const std::string victim = MakeVictim(s), outside = s.root + "/outside";
            PlantAt(plant.plant, s.dir + "/SYMBOLS.LCK", victim, outside + "/made");
            const std::string victimBefore = Stamp(victim);
            s.Keys(selection, Shot, ' ', Shot, 'Z');

            RunResult r = s.Run(VehcodesMain);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            ASSERT_EQ(r.shots.size(), 3u);
            EXPECT_TRUE(Shows(r.shots[0], LockRefusal(plant.plant)));
            EXPECT_TRUE(Shows(r.shots[1], MenuPrompt()));
            EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(kMakes));
            EXPECT_EQ(s.File("SYMBOLS.KWX"), StaleIndex());  // not even the check of the index ran
            EXPECT_EQ(Stamp(victim), victimBefore);
            EXPECT_EQ(Names(outside), std::vector<std::string>{"victim"});
            ExpectLockPlantStands(plant.plant, s.dir + "/SYMBOLS.LCK");
            EXPECT_EQ(s.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.KWX", "SYMBOLS.LCK"}));
        }
    }
}

// The converter's lock file likewise: it stops with the run-time error and
// converts nothing.
TEST(PlantedLinks, AtTheConvertersLockFileNothingIsConverted) {
    for (const PlantCase& plant : kLockPlants) {
        SCOPED_TRACE(plant.what);
        Scenario s;
        s.Put("QUOTES-2.AUT", OldQuotes(5));
        const std::string victim = MakeVictim(s), outside = s.root + "/outside";
        PlantAt(plant.plant, s.dir + "/QUOTES-2.LCK", victim, outside + "/made");
        const std::string victimBefore = Stamp(victim);
        s.Keys('Y');

        RunResult r = s.Run(QuotecnvMain);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find("Runtime error " + std::to_string(r.exitCode) + " at "), std::string::npos)
            << r.err;
        EXPECT_TRUE(Holds(s.File("QUOTES-2.AUT"), OldQuotes(5)));
        EXPECT_EQ(Stamp(victim), victimBefore);
        EXPECT_EQ(Names(outside), std::vector<std::string>{"victim"});
        ExpectLockPlantStands(plant.plant, s.dir + "/QUOTES-2.LCK");
        EXPECT_EQ(s.List(), (std::vector<std::string>{"QUOTES-2.AUT", "QUOTES-2.LCK"}));
    }
}

// A hard link at the lock file's name is another user's file under the
// program's name: it must not be written, for the program would write its
// note into that file and empty it when the lock is given up. Refused, as
// what else stands there.
TEST(PlantedLinks, AHardLinkAtTheLockFileIsNotWrittenThrough) {
    {
        SCOPED_TRACE("vehcodes, G");
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(kMakes));
        s.Put("SYMBOLS.KWX", StaleIndex());
        const std::string victim = MakeVictim(s);
        fs::create_hard_link(victim, s.dir + "/SYMBOLS.LCK");
        const std::string victimBefore = Stamp(victim);
        s.Keys('G', Shot, ' ', Shot, 'Z');
        RunResult r = s.Run(VehcodesMain);
        EXPECT_EQ(Stamp(victim), victimBefore);
        EXPECT_TRUE(Shows(r.shots[0], "UNABLE TO LOCK SYMBOLS.AUT: SYMBOLS.LCK HAS ANOTHER NAME (A HARD LINK)."));
        EXPECT_EQ(s.File("SYMBOLS.KWX"), StaleIndex());
    }
    {
        SCOPED_TRACE("quotecnv");
        Scenario s;
        s.Put("QUOTES-2.AUT", OldQuotes(5));
        const std::string victim = MakeVictim(s);
        fs::create_hard_link(victim, s.dir + "/QUOTES-2.LCK");
        const std::string victimBefore = Stamp(victim);
        s.Keys('Y');
        RunResult r = s.Run(QuotecnvMain);
        EXPECT_EQ(Stamp(victim), victimBefore);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(Holds(s.File("QUOTES-2.AUT"), OldQuotes(5)));
    }
}

// --- data files that are symbolic links -------------------------------------

// How a data file's name leads to its file in the store directory: a link
// that names it by its whole path or from the data directory, a link to a
// link in a third directory, and links to files of other names.
enum class Via { Absolute, Relative, Chain, OtherName, LowerCase };

struct LinkCase {
    const char* what;
    std::vector<std::string> linked;  // the names that are links; the others are plain files
    Via via;
};

const LinkCase kLinkCases[] = {
    {"data file by an absolute link", {"SYMBOLS.AUT", "QUOTES-2.AUT"}, Via::Absolute},
    {"data file by a relative link", {"SYMBOLS.AUT", "QUOTES-2.AUT"}, Via::Relative},
    {"index by a link", {"SYMBOLS.KWX"}, Via::Absolute},
    {"every file by a chain of two links", {"SYMBOLS.AUT", "SYMBOLS.KWX", "QUOTES-2.AUT"}, Via::Chain},
    {"every file by a link to another name", {"SYMBOLS.AUT", "SYMBOLS.KWX", "QUOTES-2.AUT"}, Via::OtherName},
    {"every file by a link to a lower-case name",
     {"SYMBOLS.AUT", "SYMBOLS.KWX", "QUOTES-2.AUT"},
     Via::LowerCase},
};

// The name of the store's file that a linked name leads to.
std::string TargetName(Via via, const std::string& name) {
    if (via == Via::OtherName) return "ARCHIVE" + name.substr(name.find('.'));
    if (via != Via::LowerCase) return name;
    std::string lower = name;
    for (char& ch : lower) ch = char(std::tolower(uint8_t(ch)));
    return lower;
}

// The lock file stands beside the data file's target, named after it.
std::string LockNameFor(const std::string& target) {
    bool lower = target.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
    return target.substr(0, target.find('.')) + (lower ? ".lck" : ".LCK");
}

TEST(LinkedDataFiles, TheTargetIsReplacedAndTheLinkStays) {
    for (const LinkCase& c : kLinkCases) {
        for (const WritePath& path : AllWritePaths()) {
            SCOPED_TRACE(path.what + ", " + c.what);
            Scenario s;
            const std::string store = s.root + "/store", chain = s.root + "/chain";
            fs::create_directories(store);
            fs::create_directories(chain);
            std::vector<std::string> inWork, inStore, inChain;
            std::vector<std::pair<std::string, std::string>> links;  // link, what it says
            std::string lockAt = s.dir + "/" + path.lockFile;
            for (const auto& [name, bytes] : path.before) {
                bool linked = std::find(c.linked.begin(), c.linked.end(), name) != c.linked.end();
                std::string target = linked ? TargetName(c.via, name) : name;
                std::string file = (linked ? store : s.dir) + "/" + target;
                std::ofstream(file, std::ios::binary) << bytes;
                Give(file, 0640, kNobody);
                inWork.push_back(name);
                if (!linked) continue;
                inStore.push_back(target);
                if (name == path.before[0].first) lockAt = store + "/" + LockNameFor(target);
                std::string link = s.dir + "/" + name;
                if (c.via == Via::Chain) {
                    inChain.push_back(name);
                    links.push_back({chain + "/" + name, "../store/" + target});
                    links.push_back({link, chain + "/" + name});
                } else {
                    links.push_back({link, c.via == Via::Relative ? "../store/" + target : file});
                }
            }
            for (const auto& [link, says] : links) fs::create_symlink(says, link);
            std::vector<std::string> modes;
            for (const auto& [name, bytes] : path.before) modes.push_back(ModeAndOwner(s.dir + "/" + name));
            s.keys = path.keys;

            RunResult r = s.Run(path.entry);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            for (const auto& [link, says] : links) {
                EXPECT_TRUE(fs::is_symlink(link)) << link;
                EXPECT_EQ(fs::read_symlink(link).string(), says) << link;
            }
            for (size_t i = 0; i < path.after.size(); ++i) {
                const auto& [name, bytes] = path.after[i];
                EXPECT_TRUE(Holds(s.File(name), bytes)) << name;
                EXPECT_EQ(ModeAndOwner(s.dir + "/" + name), modes[i]) << name;
            }
            // Nothing left in any of the directories but the files and the
            // lock file.
            (lockAt.rfind(store, 0) == 0 ? inStore : inWork).push_back(fs::path(lockAt).filename());
            // The history beside the data file the save replaced, as its lock file is.
            if (KeepsHistory(path)) {
                std::string lock = fs::path(lockAt).filename();
                bool lower = lock.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
                (lockAt.rfind(store, 0) == 0 ? inStore : inWork)
                    .push_back(lock.substr(0, lock.find('.')) + (lower ? ".his" : ".HIS"));
            }
            std::sort(inWork.begin(), inWork.end());
            std::sort(inStore.begin(), inStore.end());
            EXPECT_EQ(s.List(), inWork);
            EXPECT_EQ(Names(store), inStore);
            EXPECT_EQ(Names(chain), inChain);
        }
    }
}

// An index kept in the store whose first rebuild is still to come: the
// link is there, its target not yet. The rebuild must make the target, so
// that every station that links to the store finds the one index; the
// link itself stays.
TEST(LinkedDataFiles, AnIndexLinkToAFileNotYetMadeLeadsToTheNewIndex) {
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(kMakes));
    const std::string store = s.root + "/store";
    fs::create_directories(store);
    fs::create_symlink("../store/SYMBOLS.KWX", s.dir + "/SYMBOLS.KWX");
    s.Keys('G', 'Z');
    RunResult r = s.Run(VehcodesMain);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(s.dir + "/SYMBOLS.KWX"));
    EXPECT_EQ(Slurp(store + "/SYMBOLS.KWX"), IndexFile(kMakes));
    EXPECT_EQ(s.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.KWX", "SYMBOLS.LCK"}));
    EXPECT_EQ(Names(store), std::vector<std::string>{"SYMBOLS.KWX"});
}

// --- a directory that takes no new file --------------------------------------

// A data directory the agent may not add files to, its files writable by
// all: no scratch file and no lock file can be made there. The rewrite of a
// group and the index are then written into the files themselves; a merge,
// which needs a whole new file, is refused as for a full disk, and the
// program goes on.
struct ReadOnlyCase {
    const char* what;
    std::vector<int> keys;
    std::vector<Make> want;
    bool refused;  // the merge's message shown, then the main menu
};

std::vector<ReadOnlyCase> ReadOnlyCases() {
    std::vector<Make> edited = kMakes, deleted = kMakes;
    edited[1].models[1].symbols[0] = 9;
    deleted[1].models.erase(deleted[1].models.begin());
    return {
        {"G re-index", Typing('G', 'Z'), kMakes, false},
        {"C edit symbols", Typing('C', "2", Enter, "2", Enter, "1", "9", Enter, Up, Enter, 'Z'), edited,
         false},
        {"E delete models", Typing('E', "2", Enter, "1", Enter, Enter, 'Z'), deleted, false},
        {"A add a manufacturer", Typing('A', "kia", Enter, Enter, Shot, ' ', Shot, 'Z'), kMakes, true},
        {"B add models", Typing('B', "2", Enter, "ka", Down, Down, Enter, Shot, ' ', Shot, 'Z'), kMakes,
         true},
        {"D delete a manufacturer", Typing('D', "3", Enter, Enter, 'Y', Shot, ' ', Shot, 'Z'), kMakes, true},
    };
}

// Gives the directory its write permission back, so that it can be removed.
struct WritableAgain {
    std::string dir;
    ~WritableAgain() { chmod(dir.c_str(), 0755); }
};

TEST(ReadOnlyDirectory, InPlaceWhereItCanBeAndRefusedWhereNot) {
    for (const ReadOnlyCase& c : ReadOnlyCases()) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(kMakes));
        s.Put("SYMBOLS.KWX", StaleIndex());
        chmod((s.dir + "/SYMBOLS.AUT").c_str(), 0666);
        chmod((s.dir + "/SYMBOLS.KWX").c_str(), 0666);
        chmod(s.root.c_str(), 0777);  // the unprivileged child leaves its screens there
        WritableAgain guard{s.dir};
        ASSERT_EQ(chmod(s.dir.c_str(), 0555), 0);
        s.keys = c.keys;

        RunResult r = s.Run(RunAsNobody<VehcodesMain>);
        ASSERT_NE(r.exitCode, kCannotDropRoot);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Describe(s.File("SYMBOLS.AUT")), Describe(DataFile(c.want)));
        EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(c.want));
        EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(c.want));  // rebuilt over itself, and cut
        EXPECT_EQ(s.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.KWX"}));
        if (c.refused) {
            ASSERT_EQ(r.shots.size(), 3u);
            // Said as what it is: no full disk.
            EXPECT_TRUE(Shows(r.shots[0], "UNABLE TO WRITE SYMBOLS.AUT IN THIS DIRECTORY (ACCESS DENIED)."));
            EXPECT_TRUE(Shows(r.shots[1], MenuPrompt()));
        }
    }
}

}  // namespace

// --- a file system mounted read-only --------------------------------------

// A tmpfs of the test's own, mounted read-only once the files are in: the
// selections and the commands say "read-only file system", not access
// denied, nor a full disk.
TEST(ReadOnlyFileSystem, TheWordsSaySo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a file system";
    Scenario s;
    if (mount("autorate-test", s.dir.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{s.dir};
    s.Put("SYMBOLS.AUT", DataFile(kMakes));
    s.Put("SYMBOLS.KWX", IndexFile(kMakes));
    s.Put("one.csv", std::string(kCsvHeader) + "KIA,RIO,,,,,,,,,,,,,,,,,,,,\n");
    ASSERT_EQ(mount(nullptr, s.dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);

    s.Keys('B', Shot, ' ', 'Z');
    RunResult r = s.Run(VehcodesMain);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_GE(r.shots.size(), 1u);
    EXPECT_TRUE(Shows(r.shots[0], "SYMBOLS.AUT CANNOT BE WRITTEN HERE (READ-ONLY FILE SYSTEM)."));

    std::string err = s.root + "/err";
    EXPECT_EQ(RunVehcodesIn(s.dir, {"--import", "one.csv"}, "/dev/null", err), 2);
    std::ifstream in(err);
    std::string said((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(said.find("read-only file system"), std::string::npos) << said;
    EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(kMakes));
}
