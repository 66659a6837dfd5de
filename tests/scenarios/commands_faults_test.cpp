// The commands that save, under a failure at each file call of the save in
// turn (a full disk, an I/O error): SYMBOLS.AUT and SYMBOLS.KWX come out
// both old, and the command says so with status 2, or both new. Only a
// failure of the index's own rename, may leave the data file new beside
// its old index, and the command says that too; and a directory that would
// not be flushed after the renames leaves both new, but not known to be on
// the disk, which the command says with status 2.
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "symbols/commands/commands.h"
#include "symbols/data/check.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/vehcodes_command.h"
#include "toolkit/host/settings.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/seam.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFaultNeverCame = 77;

struct SaveCase {
    const char* what;
    std::string data;                      // SYMBOLS.AUT before
    int (*command)();                      // run in the directory
    std::string dataAfter, indexAfter;     // when it is saved
};

int ImportOne() { return ImportCommand("one.csv", "one.csv"); }

TEST(CommandFaults, ASaveLeavesBothFilesOldOrBothNew) {
    const std::vector<Group> before = {{"AUDI", {"A4", "A6"}}, {"BMW", {}}, {"FORD", {"KA"}}};
    const std::vector<Group> imported = {{"AUDI", {"A4", "A6"}}, {"BMW", {}}, {"FORD", {"KA"}}, {"KIA", {"RIO"}}};
    const std::vector<Group> disordered = {{"FORD", {"KA"}}, {"AUDI", {"A6", "A4"}}, {"BMW", {}}};
    const SaveCase cases[] = {
        {"--import", SymbolFileBytes(before), ImportOne, "", IndexFileBytes({{"AUDI", 2}, {"BMW", 0}, {"FORD", 1}, {"KIA", 1}})},
        {"--repair", SymbolFileBytes(disordered), RepairCommand, SymbolFileBytes(before),
         IndexFileBytes({{"AUDI", 2}, {"BMW", 0}, {"FORD", 1}})},
    };
    for (const SaveCase& c : cases) {
        for (Fault fault : {Fault::DiskFull, Fault::IoError}) {
            SCOPED_TRACE(std::string(c.what) + (fault == Fault::DiskFull ? ", disk full" : ", I/O error"));
            int saved = 0, refused = 0, indexBehind = 0, notConfirmed = 0;
            for (long k = 1;; ++k) {
                SCOPED_TRACE("failing call " + std::to_string(k));
                TempDir dir;
                dir.Put("SYMBOLS.AUT", c.data);
                const std::string oldIndex = "an index that matches nothing";
                dir.Put("SYMBOLS.KWX", oldIndex);
                dir.Put("one.csv", std::string(kCsvHeader) + "KIA,RIO,,,,,,,,,,,,,,,,,,,,\n");
                std::fflush(nullptr);
                pid_t child = fork();
                if (child == 0) {
                    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("err", "w", stderr)) _exit(99);
                    ArmFault(k, fault);
                    int status = c.command();
                    std::fflush(nullptr);
                    _exit(FileCallCount() < k ? kFaultNeverCame : status);
                }
                int status = 0;
                waitpid(child, &status, 0);
                ASSERT_TRUE(WIFEXITED(status));
                int exit = WEXITSTATUS(status);
                if (exit == kFaultNeverCame) break;
                std::string data = dir.Read("SYMBOLS.AUT"), index = dir.Read("SYMBOLS.KWX");
                std::string err = dir.Read("err");
                bool dataNew = data != c.data, indexNew = index != oldIndex;
                for (const std::string& name : dir.List())
                    EXPECT_FALSE(IsScratchName(name, "SYMBOLS.AUT") || IsScratchName(name, "SYMBOLS.KWX")) << name;
                if (!dataNew && !indexNew) {
                    EXPECT_EQ(exit, 2) << err;
                    ++refused;
                } else if (dataNew && indexNew) {
                    if (!c.dataAfter.empty()) {
                        EXPECT_EQ(Describe(data), Describe(c.dataAfter));
                    }
                    EXPECT_EQ(index, c.indexAfter);
                    ++saved;
                    // Both renamed, but a directory that would not be
                    // flushed leaves them not known to be on the disk.
                    if (exit != 0) {
                        EXPECT_EQ(exit, 2);
                        EXPECT_NE(err.find("saved, but the disk did not confirm it"), std::string::npos) << err;
                        ++notConfirmed;
                    }
                } else {
                    EXPECT_TRUE(dataNew) << "a new index beside the old data file";
                    EXPECT_EQ(exit, 2);
                    EXPECT_NE(err.find("run vehcodes --repair to rebuild its index"), std::string::npos) << err;
                    ++indexBehind;
                }
            }
            EXPECT_GT(refused, 0);
            EXPECT_GT(saved, 0);
            EXPECT_LE(indexBehind, 1) << "only the index's own rename may leave it behind";
            EXPECT_EQ(notConfirmed, 2) << "the directory's open, then its flush";
        }
    }
}

// Whether the versions kept are the files the saves replaced, in order,
// each with its own index: `states` are the data file as each save found
// it, oldest first; the versions must be the newest of them, none twice.
void ExpectHistoryOf(const std::string& dir, const std::vector<std::string>& states, const std::string& lagging = "") {
    std::vector<HistoryVersion> versions;
    ASSERT_EQ(ListHistory(dir + "/SYMBOLS.AUT", versions, "SYMBOLS.KWX"), kIoOk);
    ASSERT_LE(versions.size(), states.size());
    size_t first = states.size() - versions.size();
    for (size_t i = 0; i < versions.size(); ++i) {
        SCOPED_TRACE("version " + std::to_string(versions[i].number));
        std::string kept = FileBytes(versions[i].dataDos);
        EXPECT_EQ(Describe(kept), Describe(states[first + i]));
        SymbolFileImage image;
        image.bytes = kept;
        image.records = kept.size() / 47;
        // Each with its index, but for a data file that a kill between the
        // two renames left beside the old one: kept as they stood.
        if (kept != lagging) {
            EXPECT_EQ(FileBytes(versions[i].indexDos), IndexBytesFor(image));
        }
        if (i > 0) {
            EXPECT_GT(versions[i].number, versions[i - 1].number);
        }
    }
}

int ImportFile(const char* csv) {
    CurrentSettings().historyKeep = 2;
    return ImportCommand(csv, csv);
}

// A kill at each file call of a save in turn, the history holding as many
// versions as it may keep, so that the save also lets the oldest go: the
// data file is old or new, the history holds the files that the saves
// replaced and no other (the one this save replaced once its rename is
// done), and the next save and a check find everything in order.
TEST(CommandFaults, AKillAtEveryCallOfASaveLeavesTheHistoryInStep) {
    int saved = 0, notSaved = 0;
    for (long k = 1;; ++k) {
        SCOPED_TRACE("killed at call " + std::to_string(k));
        TempDir dir;
        dir.Put("SYMBOLS.AUT", SymbolFileBytes({{"AUDI", {"A4"}}}));
        dir.Put("SYMBOLS.KWX", IndexFileBytes({{"AUDI", 1}}));
        for (const char* model : {"A1", "A2", "A3", "A5"})
            dir.Put(std::string(model) + ".csv", std::string(kCsvHeader) + "AUDI," + model + ",,,,,,,,,,,,,,,,,,,,\n");
        std::vector<std::string> replaced;  // the files the saves replaced, oldest first
        for (const char* csv : {"A1.csv", "A2.csv"}) {
            replaced.push_back(dir.Read("SYMBOLS.AUT"));
            ASSERT_EQ(RunInChild([&] { return ImportFile(csv); }), 0);
        }
        const std::string before = dir.Read("SYMBOLS.AUT");
        int status = RunInChild([&] {
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 99;
            ArmFault(k, Fault::Crash);
            int result = ImportFile("A3.csv");
            return FileCallCount() < k ? kFaultNeverCame : result;
        });
        if (status == kFaultNeverCame) break;
        EXPECT_EQ(status, 128 + SIGKILL);
        const std::string now = dir.Read("SYMBOLS.AUT");
        if (now == before) {
            ++notSaved;
        } else {
            ++saved;
            EXPECT_NE(now.find("A3"), std::string::npos);
            // The file the save replaced is kept; the oldest may be gone already.
            replaced.push_back(before);
        }
        ExpectHistoryOf(dir.path, replaced);
        std::vector<HistoryVersion> versions;
        ListHistory(dir.path + "/SYMBOLS.AUT", versions, "SYMBOLS.KWX");
        ASSERT_FALSE(versions.empty());
        EXPECT_EQ(FileBytes(versions.back().dataDos), replaced.back());
        // The next save keeps what it replaced after what was kept before.
        replaced.push_back(now);
        SymbolFileImage image;
        image.bytes = now;
        image.records = now.size() / 47;
        const std::string lagging = dir.Read("SYMBOLS.KWX") == IndexBytesFor(image) ? "" : now;
        ASSERT_EQ(RunInChild([&] {
                      if (!std::freopen("/dev/null", "w", stdout)) return 99;
                      return ImportFile("A5.csv");
                  }),
                  0);
        ExpectHistoryOf(dir.path, replaced, lagging);
        ListHistory(dir.path + "/SYMBOLS.AUT", versions, "SYMBOLS.KWX");
        EXPECT_EQ(versions.size(), 2u);
        EXPECT_EQ(RunInChild([&] {
                      if (!std::freopen("/dev/null", "w", stdout)) return 99;
                      return CheckCommand();
                  }),
                  0);
        // Nothing but versions in the folder: six names, two versions.
        size_t names = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path("SYMBOLS.HIS"))) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.ends_with(".AUT") || name.ends_with(".KWX") || name.ends_with(".TXT")) << name;
            ++names;
        }
        EXPECT_EQ(names, 6u);
    }
    EXPECT_GT(saved, 0);
    EXPECT_GT(notSaved, 0);
}

}  // namespace
