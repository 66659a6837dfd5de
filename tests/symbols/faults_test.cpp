// Every write-back and the index rebuild with the k-th file call failing,
// for every k: the data file and the index are whole afterwards, old or new,
// no scratch file is left, and the agent is told when a merge did not
// happen. Then the same with the process killed at the k-th call.
//
// Each run is a forked child: the rewrite and the index end the program on
// a failure, and each run starts from the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "symbols/records.h"
#include "symbols/writeback.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "toolkit/files.h"
#include "toolkit/script.h"

namespace {

// What a child reports besides a run-time error number.
constexpr int kClean = 0;
constexpr int kDiskSpaceShown = 10;
constexpr int kReplaceFailShown = 11;
constexpr int kNotReached = 77;  // the run made fewer than k calls
constexpr int kKilled = 128 + 9;

enum class Job { AddManufacturer, DeleteManufacturer, AddModels, DeleteModels, EditSymbols, Index };

const std::string kNewSymbols = "12345678912345678912";

const std::vector<Group> kOld = {
    {"AUDI", {"A4", "A6"}}, {"BMW", {"M3", "M5", "Z3"}}, {"FORD", {}}, {"SAAB", {"900"}}};

std::string OldFile() { return SymbolFileBytes(kOld); }
std::string OldIndex() { return IndexFileBytes({{"STALE", 3}}); }

std::string NewFile(Job job) {
    switch (job) {
    case Job::AddManufacturer:
        return SymbolFileBytes({{"AUDI", {"A4", "A6"}},
                                {"BMW", {"M3", "M5", "Z3"}},
                                {"CITROEN", {}},
                                {"FORD", {}},
                                {"SAAB", {"900"}}});
    case Job::DeleteManufacturer:
        return SymbolFileBytes({{"AUDI", {"A4", "A6"}}, {"FORD", {}}, {"SAAB", {"900"}}});
    case Job::AddModels:
        return SymbolFileBytes(
            {{"AUDI", {"A4", "A6"}}, {"BMW", {"M3", "M5", "X5", "Z3"}}, {"FORD", {}}, {"SAAB", {"900"}}});
    case Job::DeleteModels:
        return SymbolFileBytes({{"AUDI", {"A4", "A6"}}, {"BMW", {"M5"}}, {"FORD", {}}, {"SAAB", {"900"}}});
    case Job::EditSymbols: {
        std::string file = OldFile();
        file.replace(5 * 47, 47, RecordBytes("M5", kNewSymbols));
        return file;
    }
    case Job::Index: return OldFile();
    }
    return {};
}

std::string NewIndex() { return IndexFileBytes({{"AUDI", 2}, {"BMW", 3}, {"FORD", 0}, {"SAAB", 1}}); }

bool IsMerge(Job job) {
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
    std::freopen("/dev/null", "w", stderr);
    StartScript({kSnapshot, ' '});  // the one key a message box waits for
    SymbolList list;
    NewList(list);
    if (job != Job::Index) Check(OpenExisting(symbolFile, "SYMBOLS.AUT", kSymbolRecordSize), "test");
    switch (job) {
    case Job::AddManufacturer:
    case Job::DeleteManufacturer: LoadManufacturers(list); break;
    case Job::Index: break;
    default: LoadModels(list, "BMW"); break;
    }
    ArmFault(k, fault);
    switch (job) {
    case Job::AddManufacturer:
        InsertSorted(list, {"CITROEN", ""});
        MergeManufacturers(list.head->next, 'A');
        break;
    case Job::DeleteManufacturer:
        ToggleMark(Entry(list, "BMW")->record.name);
        MergeManufacturers(list.head->next, 'D');
        break;
    case Job::AddModels:
        InsertSorted(list, {"X5", ModelSymbols("X5")});
        MergeNewModels(list.head->next, "BMW");
        break;
    case Job::DeleteModels:
        ToggleMark(Entry(list, "M3")->record.name);
        ToggleMark(Entry(list, "Z3")->record.name);
        RewriteModelsInPlace(list.head->next, "BMW", 'E');
        break;
    case Job::EditSymbols:
        Entry(list, "M5")->record.symbols = kNewSymbols;
        RewriteModelsInPlace(list.head->next, "BMW", 'C');
        break;
    case Job::Index: RebuildIndex(); break;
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
};

struct FaultTest : ::testing::Test {
    TempDir dir;
    void Reset() {
        dir.Put("SYMBOLS.AUT", OldFile());
        dir.Put("SYMBOLS.KWX", OldIndex());
        std::filesystem::remove(dir.Path("TEMP.FIL"));
        std::filesystem::remove(dir.Path("TEMP.KWX"));
    }
    int Run(Job job, long k, Fault fault) {
        Reset();
        return RunInChild([&] { return RunJob(job, k, fault); });
    }
};

TEST_F(FaultTest, NoRunFailsHalfWay) {
    const Fault faults[] = {Fault::DiskFull, Fault::IoError, Fault::ShortWrite};
    const char* faultNames[] = {"full disk", "I/O error", "short write"};
    for (const Sweep& sweep : kSweeps) {
        const std::string oldFile = OldFile(), newFile = NewFile(sweep.job);
        for (size_t f = 0; f < 3; ++f) {
            int failures = 0, diskSpace = 0, replaceFail = 0;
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
                EXPECT_FALSE(dir.Exists("TEMP.FIL"));
                EXPECT_FALSE(dir.Exists("TEMP.KWX"));
                if (sweep.job == Job::Index) {
                    EXPECT_TRUE(index == OldIndex() || index == NewIndex());
                    EXPECT_EQ(status == kClean, index == NewIndex()) << "status " << status;
                } else {
                    EXPECT_EQ(index, OldIndex());
                    EXPECT_EQ(status == kClean, file == newFile) << "status " << status;
                }
                if (status == kClean) continue;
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
            if (faults[f] == Fault::ShortWrite) continue;  // a short transfer is carried on, not failed
            EXPECT_GT(failures, 0);
            if (IsMerge(sweep.job)) {
                EXPECT_GT(diskSpace, 0);
                EXPECT_GT(replaceFail, 0);
            }
        }
    }
}

TEST_F(FaultTest, AKilledRunLeavesTheOldOrTheNewFile) {
    for (const Sweep& sweep : kSweeps) {
        const std::string oldFile = OldFile(), newFile = NewFile(sweep.job);
        bool leftoverTried = false;
        long k = 1;
        for (;; ++k) {
            SCOPED_TRACE(std::string(sweep.what) + ", killed at call " + std::to_string(k));
            int status = Run(sweep.job, k, Fault::Crash);
            if (status == kNotReached) break;
            ASSERT_LT(k, 1000);
            EXPECT_EQ(status, kKilled);
            std::string file = dir.Read("SYMBOLS.AUT");
            std::string index = dir.Read("SYMBOLS.KWX");
            EXPECT_TRUE(file == oldFile || file == newFile) << Describe(file);
            EXPECT_TRUE(index == OldIndex() || (sweep.job == Job::Index && index == NewIndex()));
            // A scratch file a power cut left behind is overwritten by the next run.
            if (!leftoverTried && (dir.Exists("TEMP.FIL") || dir.Exists("TEMP.KWX"))) {
                leftoverTried = true;
                dir.Put("SYMBOLS.AUT", OldFile());
                EXPECT_EQ(RunInChild([&] { return RunJob(sweep.job, 0, Fault::None); }), kClean);
                EXPECT_EQ(dir.Read("SYMBOLS.AUT"), newFile);
                EXPECT_FALSE(dir.Exists("TEMP.FIL"));
                EXPECT_FALSE(dir.Exists("TEMP.KWX"));
            }
        }
        EXPECT_GT(k, 10) << sweep.what;
    }
}

}  // namespace
