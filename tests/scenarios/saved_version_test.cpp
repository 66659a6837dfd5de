// The version every save records beside the station lock, and what a
// station does with it before it builds a save. A host of a network file
// system may go on showing a version older than the last save; here the
// files are set up as such a host sees them: the lock file records a save
// that SYMBOLS.AUT does not show. The station waits for the file to catch
// up, and refuses, saving nothing, when it does not; a version no save left
// (a copy of a new release) is taken as it stands; a save that died between
// its record and its rename is resolved.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/vehcodes_command.h"
#include "tests/support/vehcodes_screens.h"
#include "tests/support/lock_file.h"
#include "tests/support/tempdir.h"
#include "toolkit/checksum.h"

namespace {

const std::string kNoSymbols(20, '-');
const std::vector<Make> kOld = {{"FORD", {M("ESCORT"), M("TAURUS")}}, {"OPEL", {M("ASTRA")}}};
// The last save, which the host does not show yet.
const std::vector<Make> kSaved = {{"FORD", {M("ESCORT"), M("TAURUS")}}, {"KIA", {}}, {"OPEL", {M("ASTRA")}}};

std::pair<unsigned long long, unsigned long long> VersionOf(const std::string& bytes) {
    return {bytes.size(), SumOf(bytes)};
}

struct SavedVersionTest : ::testing::Test {
    TempDir dir;
    const std::string oldFile = DataFile(kOld), savedFile = DataFile(kSaved);
    void SetUp() override {
        std::ofstream(dir.Path("one.csv")) << kCsvHeader << "SAAB,900,,,,,,,,,,,,,,,,,,,,\n";
    }
    // SYMBOLS.AUT as the host shows it, and the record the last save left.
    void Files(const std::string& shown, bool pending, const std::vector<std::string>& recorded) {
        dir.Put("SYMBOLS.AUT", shown);
        dir.Put("SYMBOLS.KWX", "");
        std::vector<std::pair<unsigned long long, unsigned long long>> versions;
        for (const std::string& v : recorded) versions.push_back(VersionOf(v));
        dir.Put("SYMBOLS.LCK", LockFileWithVersions(7, pending, versions));
    }
    bool Has(const std::string& model) const { return dir.Read("SYMBOLS.AUT").find(model) != std::string::npos; }
};

TEST_F(SavedVersionTest, AHostThatDoesNotShowTheLastSaveSavesNothing) {
    Files(oldFile, false, {savedFile, oldFile});
    EXPECT_EQ(VehcodesIn(dir.path, {"--import", "one.csv"}), 2);
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), oldFile);
    EXPECT_EQ(LockVersion(dir.Read("SYMBOLS.LCK")).substr(0, 15), "version 7 done ") << "the record stays";

    // The screens say so in a box, and change nothing.
    Scenario s;
    s.Put("SYMBOLS.AUT", oldFile);
    s.Put("SYMBOLS.LCK", dir.Read("SYMBOLS.LCK"));
    s.Keys('B', Shot, ' ', 'Z');
    RunResult r = s.Run(VehcodesMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.shots.size(), 2u);
    EXPECT_TRUE(Shows(r.shots[0], "THIS STATION DOES NOT YET SEE THE LAST SAVE OF SYMBOLS.AUT.  TRY AGAIN."));
    EXPECT_EQ(s.File("SYMBOLS.AUT"), oldFile);
}

TEST_F(SavedVersionTest, AHostThatCatchesUpWithinTheWaitSavesOnTheLastSave) {
    Files(oldFile, false, {savedFile, oldFile});
    dir.Put("caught-up", savedFile);
    std::fflush(nullptr);
    pid_t host = fork();
    if (host == 0) {
        // The host's cache lets go of the old file a moment later.
        usleep(500 * 1000);
        _exit(std::rename(dir.Path("caught-up").c_str(), dir.Path("SYMBOLS.AUT").c_str()) == 0 ? 0 : 1);
    }
    EXPECT_EQ(VehcodesIn(dir.path, {"--import", "one.csv"}), 0);
    int status = 0;
    waitpid(host, &status, 0);
    EXPECT_TRUE(Has("KIA")) << "the last save's manufacturer is kept";
    EXPECT_TRUE(Has("SAAB")) << "and the import's added";
    std::string version = LockVersion(dir.Read("SYMBOLS.LCK"));
    char saved[64];
    std::snprintf(saved, sizeof saved, " %llu:%016llx", VersionOf(savedFile).first, VersionOf(savedFile).second);
    EXPECT_EQ(version.substr(0, 15), "version 8 done ") << version;
    EXPECT_NE(version.find(saved), std::string::npos) << "what it was built on comes next: " << version;
}

TEST_F(SavedVersionTest, WhatNoSaveLeftIsTakenAsItStands) {
    // A new release copied over the file by hand: none of the versions.
    const std::string copied = DataFile({{"AUDI", {M("A4")}}});
    Files(copied, false, {savedFile, oldFile});
    EXPECT_EQ(VehcodesIn(dir.path, {"--import", "one.csv"}), 0);
    EXPECT_TRUE(Has("AUDI"));
    EXPECT_TRUE(Has("SAAB"));
}

TEST_F(SavedVersionTest, ASaveThatDiedBeforeItsRenameIsResolved) {
    struct Case {
        const char* what;
        std::string shown;
        const char* kept;
    };
    const Case cases[] = {
        {"renamed: the pending version shows", savedFile, "KIA"},
        {"not renamed: the version before it, taken once the wait is over", oldFile, "ESCORT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files(c.shown, true, {savedFile, oldFile});
        EXPECT_EQ(VehcodesIn(dir.path, {"--import", "one.csv"}), 0);
        EXPECT_TRUE(Has(c.kept));
        EXPECT_TRUE(Has("SAAB"));
        EXPECT_EQ(LockVersion(dir.Read("SYMBOLS.LCK")).substr(0, 15), "version 8 done ");
    }
}

TEST_F(SavedVersionTest, RepairTakesABackupOfAnOlderSaveAsItStands) {
    Files(oldFile, false, {savedFile, oldFile});
    EXPECT_EQ(VehcodesIn(dir.path, {"--repair"}), 0);
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), oldFile);
    // From then on it is the last save, and an import works at once.
    std::string version = LockVersion(dir.Read("SYMBOLS.LCK"));
    char shown[64];
    std::snprintf(shown, sizeof shown, "version 8 done %llu:%016llx", VersionOf(oldFile).first, VersionOf(oldFile).second);
    EXPECT_EQ(version.substr(0, std::string(shown).size()), shown) << version;
    EXPECT_EQ(VehcodesIn(dir.path, {"--import", "one.csv"}), 0);
    EXPECT_TRUE(Has("SAAB"));
}

}  // namespace
