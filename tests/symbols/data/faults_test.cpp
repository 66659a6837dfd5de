// Every write-back and the index rebuild with the k-th file call failing,
// for every k: the data file and the index are whole afterwards, old or new,
// no scratch file is left, and the agent is told when a merge did not
// happen. The write-backs that change what the index says save it with the
// data file, both or neither; only a failure of the index's own rename, the
// last step, leaves the new data file beside the old index, and the rebuild
// that follows in the selection mends that. Then the same with the process
// killed at the k-th call: there the data file may be new and its index old,
// so after every kill the program is started again, and its first
// selection must bring the index in step; a scratch file the kill left
// behind goes with the next write of its file.
//
// Each run is a forked child: the rewrite and the index end the program on
// a failure, and each run starts from the same files. The write-backs are
// also run as the selections run them, with the index rebuild after them: a
// fault in either leaves an index that is the old one or the one of the
// data file as it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "symbols/data/lists.h"
#include "symbols/data/loaders.h"
#include "symbols/data/operation.h"
#include "symbols/data/writeback.h"
#include "symbols/screens/screens.h"
#include "symbols/vehcodes.h"
#include "tests/support/scenario.h"
#include "tests/support/script.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/seam.h"

namespace {

// What a child reports besides a run-time error number.
constexpr int kClean = 0;
constexpr int kDiskSpaceShown = 10;
constexpr int kReplaceFailShown = 11;
constexpr int kNotOnDiskShown = 12;
constexpr int kNotReached = 77;  // the run made fewer than k calls
constexpr int kKilled = 128 + 9;

enum class Job {
    AddManufacturer,
    DeleteManufacturer,
    AddModels,
    DeleteModels,
    EditSymbols,
    Index,
    // The write-back and then the index rebuild, as the selection runs them.
    AddManufacturerAndIndex,
    DeleteManufacturerAndIndex,
    AddModelsAndIndex,
    DeleteModelsAndIndex,
};

bool RebuildsIndex(Job job) { return job >= Job::AddManufacturerAndIndex; }

// The write-backs that change what the index says, and so save it too.
bool SavesIndex(Job job) { return job != Job::EditSymbols && job != Job::Index; }

// The write-back a job runs.
Job WriteBackOf(Job job) {
    switch (job) {
    case Job::AddManufacturerAndIndex: return Job::AddManufacturer;
    case Job::DeleteManufacturerAndIndex: return Job::DeleteManufacturer;
    case Job::AddModelsAndIndex: return Job::AddModels;
    case Job::DeleteModelsAndIndex: return Job::DeleteModels;
    default: return job;
    }
}

const std::string kNewSymbols = "12345678912345678912";

const std::vector<Group> kOld = {
    {"AUDI", {"A4", "A6"}}, {"BMW", {"M3", "M5", "Z3"}}, {"FORD", {}}, {"SAAB", {"900"}}};

std::string OldFile() { return SymbolFileBytes(kOld); }
std::string OldIndex() { return IndexFileBytes({{"STALE", 3}}); }

// The groups a job leaves; editing symbols leaves the groups as they were.
std::vector<Group> NewGroups(Job job) {
    switch (WriteBackOf(job)) {
    case Job::AddManufacturer:
        return {{"AUDI", {"A4", "A6"}},
                {"BMW", {"M3", "M5", "Z3"}},
                {"CITROEN", {}},
                {"FORD", {}},
                {"SAAB", {"900"}}};
    case Job::DeleteManufacturer: return {{"AUDI", {"A4", "A6"}}, {"FORD", {}}, {"SAAB", {"900"}}};
    case Job::AddModels:
        return {{"AUDI", {"A4", "A6"}}, {"BMW", {"M3", "M5", "X5", "Z3"}}, {"FORD", {}}, {"SAAB", {"900"}}};
    case Job::DeleteModels: return {{"AUDI", {"A4", "A6"}}, {"BMW", {"M5"}}, {"FORD", {}}, {"SAAB", {"900"}}};
    default: return kOld;
    }
}

std::string NewFile(Job job) {
    if (job != Job::EditSymbols) return SymbolFileBytes(NewGroups(job));
    std::string file = OldFile();
    file.replace(5 * 47, 47, RecordBytes("M5", kNewSymbols));
    return file;
}

std::string IndexOf(const std::vector<Group>& groups) {
    std::vector<std::pair<std::string, int>> entries;
    for (const Group& g : groups) entries.emplace_back(g.name, int(g.models.size()));
    return IndexFileBytes(entries);
}

std::string NewIndex() { return IndexOf(kOld); }

// The old data file's own index, with the bytes past each name (which carry
// no meaning) set: an index that matches its data, but one that a rebuild
// would not write byte for byte, so a rebuild shows.
std::string MatchingOldIndex() {
    std::string index = IndexOf(kOld);
    for (size_t at = 0; at + 28 <= index.size(); at += 28)
        for (size_t i = 1 + uint8_t(index[at]); i < 26; ++i) index[at + i] = '~';
    return index;
}

// What an index says, for comparing indexes whatever the bytes past the
// names: "AUDI 2, BMW 3" (a torn record shows as its length).
std::string Entries(const std::string& index) {
    std::string out;
    for (size_t at = 0; at < index.size(); at += 28) {
        if (!out.empty()) out += ", ";
        if (at + 28 > index.size()) {
            out += "+" + std::to_string(index.size() - at) + " bytes";
            break;
        }
        size_t length = std::min<size_t>(uint8_t(index[at]), 25);
        out += index.substr(at + 1, length) + " " +
               std::to_string(uint8_t(index[at + 26]) + 256 * uint8_t(index[at + 27]));
    }
    return out;
}

// The scratch files of the data file and of the index in the directory.
std::vector<std::string> Scratches(const TempDir& dir) {
    std::vector<std::string> found;
    for (const std::string& name : dir.List())
        if (IsScratchName(name, "SYMBOLS.AUT") || IsScratchName(name, "SYMBOLS.KWX")) found.push_back(name);
    return found;
}

const std::vector<std::string> kNone;

bool IsMerge(Job job) {
    job = WriteBackOf(job);
    return job == Job::AddManufacturer || job == Job::DeleteManufacturer || job == Job::AddModels;
}

SymbolNode* Entry(SymbolList& list, const char* name) {
    SymbolNode* n = list.head->next;
    while (n && n->record.name != name) n = n->next;
    if (!n) std::abort();
    return n;
}

// The child: the list as the screen leaves it, then the routine with the
// fault armed for the k-th call.
int RunJob(Job job, long k, Fault fault) {
    if (!std::freopen("/dev/null", "w", stderr)) return 98;  // not a status the sweep expects
    StartScript({kSnapshot, ' '});  // the one key a message box waits for
    SymbolList list;
    NewList(list);
    // The routines on their own, under no station lock: nothing recorded.
    OpenOperation operation{kUnguardedSave};
    const Job writeBack = WriteBackOf(job);
    if (job != Job::Index) {
        Check(OpenSymbolFile(operation), "test");
    }
    switch (writeBack) {
    case Job::AddManufacturer:
    case Job::DeleteManufacturer: LoadManufacturers(list); break;
    case Job::Index: break;
    default: LoadModels(list, "BMW"); break;
    }
    ArmFault(k, fault);
    switch (writeBack) {
    case Job::AddManufacturer:
        InsertSorted(list, {"CITROEN", ""});
        TellWriteBack(MergeManufacturers(operation, list.head->next, 'A'));
        break;
    case Job::DeleteManufacturer:
        ToggleMark(Entry(list, "BMW")->record.name);
        TellWriteBack(MergeManufacturers(operation, list.head->next, 'D'));
        break;
    case Job::AddModels:
        InsertSorted(list, {"X5", ModelSymbols("X5")});
        TellWriteBack(MergeNewModels(operation, list.head->next, "BMW"));
        break;
    case Job::DeleteModels:
        ToggleMark(Entry(list, "M3")->record.name);
        ToggleMark(Entry(list, "Z3")->record.name);
        TellWriteBack(RewriteModelsInPlace(operation, list.head->next, "BMW", 'E'));
        break;
    case Job::EditSymbols:
        Entry(list, "M5")->record.symbols = kNewSymbols;
        TellWriteBack(RewriteModelsInPlace(operation, list.head->next, "BMW", 'C'));
        break;
    case Job::Index: RebuildIndex(); break;
    default: break;
    }
    if (RebuildsIndex(job)) {
        if (IsOpen(symbolFile)) CloseFile(symbolFile);
        RebuildIndex();
    }
    long calls = FileCallCount();
    DisarmFault();
    if (calls < k) return kNotReached;
    for (const ScreenShot& shot : ScriptShots()) {
        for (const std::string& line : shot.text) {
            if (line.find("INSUFFICIENT DISK SPACE.  REQUESTED PROCEDURE ABANDONED.") != std::string::npos)
                return kDiskSpaceShown;
            if (line.find("UNABLE TO REPLACE SYMBOLS.AUT.  REQUESTED PROCEDURE ABANDONED.") !=
                std::string::npos)
                return kReplaceFailShown;
            if (line.find("MAY NOT BE ON THE DISK: THE DISK DID NOT CONFIRM THE SAVE.") != std::string::npos)
                return kNotOnDiskShown;
        }
    }
    return kClean;
}

struct Sweep {
    const char* what;
    Job job;
};

const Sweep kSweeps[] = {
    {"MergeManufacturers A", Job::AddManufacturer},
    {"MergeManufacturers D", Job::DeleteManufacturer},
    {"MergeNewModels", Job::AddModels},
    {"RewriteModelsInPlace E", Job::DeleteModels},
    {"RewriteModelsInPlace C", Job::EditSymbols},
    {"RebuildIndex", Job::Index},
    {"MergeManufacturers A, index", Job::AddManufacturerAndIndex},
    {"MergeManufacturers D, index", Job::DeleteManufacturerAndIndex},
    {"MergeNewModels, index", Job::AddModelsAndIndex},
    {"RewriteModelsInPlace E, index", Job::DeleteModelsAndIndex},
};

struct FaultTest : ::testing::Test {
    TempDir dir;
    // Each run starts from the old files and no scratch file.
    void Reset(const std::string& index) {
        for (const std::string& name : dir.List()) std::filesystem::remove(dir.Path(name));
        dir.Put("SYMBOLS.AUT", OldFile());
        dir.Put("SYMBOLS.KWX", index);
    }
    int Run(Job job, long k, Fault fault, const std::string& index = OldIndex()) {
        Reset(index);
        return RunInChild([&] { return RunJob(job, k, fault); });
    }
    // The program started again in the directory: a selection that is
    // given up at once (C, manufacturer 0), then the end.
    RunResult StartAgain() {
        Scenario s;
        s.dir = dir.path;
        s.Keys('C', "0", Enter, 'Z');
        return s.Run(VehcodesMain);
    }
};

TEST_F(FaultTest, NoRunFailsHalfWay) {
    const Fault faults[] = {Fault::DiskFull, Fault::IoError, Fault::ShortWrite};
    const char* faultNames[] = {"full disk", "I/O error", "short write"};
    for (const Sweep& sweep : kSweeps) {
        const std::string oldFile = OldFile(), newFile = NewFile(sweep.job);
        for (size_t f = 0; f < 3; ++f) {
            int failures = 0, diskSpace = 0, replaceFail = 0, newBesideOld = 0, notOnDisk = 0;
            long k = 1;
            for (;; ++k) {
                SCOPED_TRACE(std::string(sweep.what) + ", " + faultNames[f] + " at call " +
                             std::to_string(k));
                int status = Run(sweep.job, k, faults[f]);
                if (status == kNotReached) break;
                ASSERT_LT(k, 1000);
                std::string file = dir.Read("SYMBOLS.AUT");
                std::string index = dir.Read("SYMBOLS.KWX");
                EXPECT_TRUE(file == oldFile || file == newFile) << Describe(file);
                EXPECT_EQ(Scratches(dir), kNone);
                const std::string fileIndex = IndexOf(file == oldFile ? kOld : NewGroups(sweep.job));
                const bool boxShown = status == kDiskSpaceShown || status == kReplaceFailShown;
                const bool saved = status == kClean || status == kNotOnDiskShown;
                if (sweep.job == Job::Index) {
                    EXPECT_TRUE(index == OldIndex() || index == NewIndex());
                    EXPECT_EQ(saved, index == NewIndex()) << "status " << status;
                } else if (!SavesIndex(sweep.job)) {
                    EXPECT_EQ(index, OldIndex());
                    EXPECT_EQ(saved, file == newFile) << "status " << status;
                } else {
                    // Both or neither; the old index beside the new data
                    // file only where the rebuild has yet to follow. After
                    // a merge that failed, the rebuild writes the index of
                    // the file as it stands.
                    if (file == newFile && index != fileIndex) ++newBesideOld;
                    if (file == newFile) {
                        EXPECT_TRUE(index == fileIndex || (!RebuildsIndex(sweep.job) && index == OldIndex()))
                            << Entries(index);
                    } else {
                        EXPECT_TRUE(index == OldIndex() || (RebuildsIndex(sweep.job) && index == fileIndex))
                            << Entries(index);
                    }
                    EXPECT_EQ(saved, file == newFile) << "status " << status;
                    if (boxShown) {
                        EXPECT_EQ(file, oldFile);
                        if (RebuildsIndex(sweep.job)) {
                            EXPECT_EQ(index, fileIndex);
                        }
                    }
                }
                if (status == kClean) continue;
                if (status == kNotOnDiskShown) {
                    ++notOnDisk;  // saved, and the agent told the disk did not confirm it
                    continue;
                }
                ++failures;
                if (IsMerge(sweep.job)) {
                    // A merge tells the agent; a run-time error is not its way.
                    EXPECT_TRUE(status == kDiskSpaceShown || status == kReplaceFailShown)
                        << "status " << status;
                    diskSpace += status == kDiskSpaceShown;
                    replaceFail += status == kReplaceFailShown;
                } else {
                    // The run-time error's number is the exit status.
                    EXPECT_TRUE(status == 2 || status == 3 || status == 5 || status == 100 || status == 101 ||
                                status == 103)
                        << "status " << status;
                }
            }
            SCOPED_TRACE(std::string(sweep.what) + ", " + faultNames[f]);
            EXPECT_GT(k, 10);                              // the sweep went through the whole routine
            // The index's own rename alone, where no rebuild follows.
            const bool renameCanFail = faults[f] != Fault::ShortWrite;
            EXPECT_EQ(newBesideOld, SavesIndex(sweep.job) && !RebuildsIndex(sweep.job) && renameCanFail ? 1 : 0);
            if (faults[f] == Fault::ShortWrite) continue;  // a short transfer is carried on, not failed
            EXPECT_GT(failures, 0);
            EXPECT_GT(notOnDisk, 0);
            if (IsMerge(sweep.job)) {
                EXPECT_GT(diskSpace, 0);
                EXPECT_GT(replaceFail, 0);
            }
        }
    }
}

TEST_F(FaultTest, AKilledRunLeavesTheOldOrTheNewFile) {
    const std::string oldIndex = MatchingOldIndex();
    for (const Sweep& sweep : kSweeps) {
        const std::string oldFile = OldFile(), newFile = NewFile(sweep.job);
        int leftovers = 0, newFileSeen = 0;
        long k = 1;
        for (;; ++k) {
            SCOPED_TRACE(std::string(sweep.what) + ", killed at call " + std::to_string(k));
            int status = Run(sweep.job, k, Fault::Crash, oldIndex);
            if (status == kNotReached) break;
            ASSERT_LT(k, 1000);
            EXPECT_EQ(status, kKilled);
            std::string file = dir.Read("SYMBOLS.AUT");
            std::string index = dir.Read("SYMBOLS.KWX");
            ASSERT_TRUE(file == oldFile || file == newFile) << Describe(file);
            EXPECT_TRUE(index == oldIndex || (sweep.job == Job::Index && index == NewIndex()) ||
                        (SavesIndex(sweep.job) && file == newFile && index == IndexOf(NewGroups(sweep.job))))
                << Entries(index);
            newFileSeen += file == newFile && file != oldFile;
            bool leftover = !Scratches(dir).empty();

            // The next start finds the index of whichever file it is.
            RunResult again = StartAgain();
            EXPECT_EQ(again.exitCode, 0) << again.err;
            EXPECT_EQ(dir.Read("SYMBOLS.AUT"), file);
            EXPECT_EQ(Entries(dir.Read("SYMBOLS.KWX")),
                      Entries(IndexOf(file == oldFile ? kOld : NewGroups(sweep.job))));

            // A scratch file the kill left behind is removed by the next
            // write of its file, which goes through.
            if (leftover) {
                ++leftovers;
                dir.Put("SYMBOLS.AUT", oldFile);
                EXPECT_EQ(RunInChild([&] { return RunJob(sweep.job, 0, Fault::None); }), kClean);
                EXPECT_EQ(dir.Read("SYMBOLS.AUT"), newFile);
                EXPECT_EQ(Scratches(dir), kNone);
            }
        }
        SCOPED_TRACE(sweep.what);
        EXPECT_GT(k, 10);
        EXPECT_GT(leftovers, 0);  // some kill fell while the scratch file was there
        if (sweep.job != Job::Index) {
            EXPECT_GT(newFileSeen, 0);  // and some after the replace
        }
    }
}

}  // namespace
