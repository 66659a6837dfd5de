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

#include <cstdio>
#include <string>
#include <vector>

#include "symbols/commands/commands.h"
#include "tests/support/vehcodes_command.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "toolkit/files.h"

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

}  // namespace
