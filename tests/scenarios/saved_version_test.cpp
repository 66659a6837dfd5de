// The version every save records beside the station lock, and what a
// station does with it before it builds a save. A host of a network file
// system may go on showing a version older than the last save; here the
// files are set up as such a host sees them: the lock file records a save
// that SYMBOLS.AUT does not show, and SYMBOLS.AUT is the file an earlier
// save left, as it left it. Where clients cache (taken so here, whatever
// the test's disk), the station waits for the file to catch up, and
// refuses, saving nothing, when it does not; on a local disk the same
// files can only be a change made outside, taken as it stands. A version
// no save left (a copy of a new release) is taken as it stands; a save that
// died between its record and its rename is resolved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "symbols/data/current.h"
#include "tests/support/lock_file.h"
#include "tests/support/tempdir.h"
#include "tests/support/vehcodes_command.h"
#include "tests/support/vehcodes_screens.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/version.h"

namespace {

const std::string kNoSymbols(20, '-');
const std::vector<Make> kOld = {{"FORD", {M("ESCORT"), M("TAURUS")}}, {"OPEL", {M("ASTRA")}}};
// The last save, which the host does not show yet.
const std::vector<Make> kSaved = {{"FORD", {M("ESCORT"), M("TAURUS")}}, {"KIA", {}}, {"OPEL", {M("ASTRA")}}};

std::pair<unsigned long long, unsigned long long> VersionOf(const std::string& bytes) {
    return {bytes.size(), SumOf(bytes)};
}

constexpr unsigned long long kSecond = 1000000000ull;

// The clients of the test's directory taken to cache, and the wait short;
// forked children (the commands, the screens) inherit both.
struct WhereClientsCache {
    WhereClientsCache() {
        AssumeClientsCache(1);
        SetSettleWait(400);
    }
    ~WhereClientsCache() {
        AssumeClientsCache(-1);
        SetSettleWait(-1);
    }
};

struct SavedVersionTest : ::testing::Test {
    TempDir dir;
    const std::string oldFile = DataFile(kOld), savedFile = DataFile(kSaved);
    void SetUp() override {
        std::ofstream(dir.Path("one.csv")) << kCsvHeader << "SAAB,900,,,,,,,,,,,,,,,,,,,,\n";
    }
    // SYMBOLS.AUT as the host shows it, and the record the last save left:
    // for each version its contents, and for the shown one, where it is
    // among them, the file as it stands (as the save that left it saw it);
    // the last save's file changed a second after it.
    void Files(const std::string& shown, bool pending, const std::vector<std::string>& recorded) {
        FilesIn(dir.path, shown, pending, recorded);
    }
    static void FilesIn(const std::string& at, const std::string& shown, bool pending,
                        const std::vector<std::string>& recorded) {
        auto put = [&](const char* name, const std::string& bytes) {
            std::ofstream(at + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
        };
        put("SYMBOLS.AUT", shown);
        put("SYMBOLS.KWX", "");
        struct stat st {};
        stat((at + "/SYMBOLS.AUT").c_str(), &st);
        unsigned long long changed = st.st_ctim.tv_sec * kSecond + st.st_ctim.tv_nsec;
        std::vector<KeptVersion> versions;
        for (const std::string& v : recorded) {
            KeptVersion kept{VersionOf(v).first, VersionOf(v).second, 0, 0};
            if (versions.empty()) {
                kept.inode = st.st_ino + 1000;
                kept.changedNs = changed + kSecond;
            } else if (v == shown) {
                kept.inode = st.st_ino;
                kept.changedNs = changed;
            }
            versions.push_back(kept);
        }
        put("SYMBOLS.LCK", LockFileWithKept(7, pending, versions));
    }
    bool Has(const std::string& model) const { return dir.Read("SYMBOLS.AUT").find(model) != std::string::npos; }
};

TEST_F(SavedVersionTest, AHostThatDoesNotShowTheLastSaveSavesNothing) {
    WhereClientsCache network;
    Files(oldFile, false, {savedFile, oldFile});
    EXPECT_EQ(VehcodesIn(dir.path, {"--import", "one.csv"}), 2);
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), oldFile);
    EXPECT_EQ(LockVersion(dir.Read("SYMBOLS.LCK")).substr(0, 15), "version 7 done ") << "the record stays";
    // The check says that a save would be refused.
    EXPECT_EQ(VehcodesIn(dir.path, {"--check"}), 1);

    // The screens say so in a box, and change nothing.
    Scenario s;
    FilesIn(s.dir, oldFile, false, {savedFile, oldFile});
    s.Keys('B', Shot, ' ', 'Z');
    RunResult r = s.Run(VehcodesMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.shots.size(), 2u);
    EXPECT_TRUE(Shows(r.shots[0], "THIS STATION DOES NOT YET SEE THE LAST SAVE OF SYMBOLS.AUT.  TRY AGAIN."));
    EXPECT_EQ(s.File("SYMBOLS.AUT"), oldFile);
}

// The same files on a local disk: nothing there lags, so the file is what
// someone put there (a backup of the older save, restored), taken at once.
TEST_F(SavedVersionTest, OnALocalDiskTheSameFilesAreARestoreTakenAsItStands) {
    Files(oldFile, false, {savedFile, oldFile});
    std::string err = dir.Path("err");
    EXPECT_EQ(RunVehcodesIn(dir.path, {"--import", "one.csv"}, "/dev/null", err), 0);
    EXPECT_TRUE(Has("ESCORT"));
    EXPECT_TRUE(Has("SAAB"));
    EXPECT_FALSE(Has("KIA"));
    EXPECT_EQ(dir.Read("err"),
              "vehcodes: SYMBOLS.AUT: changed outside this program since the last save; taken as it stands\n");
}

TEST_F(SavedVersionTest, AHostThatCatchesUpWithinTheWaitSavesOnTheLastSave) {
    WhereClientsCache network;
    SetSettleWait(5000);  // longer than the host takes
    Files(oldFile, false, {savedFile, oldFile});
    dir.Put("caught-up", savedFile);
    // The host's cache lets go of the old file once the station has read
    // it under the lock: its note written, then SYMBOLS.AUT read and closed.
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE), 0);
    std::fflush(nullptr);
    pid_t host = fork();
    if (host == 0) {
        bool locked = false;
        alignas(inotify_event) char events[4096];
        for (;;) {
            ssize_t got = read(watch, events, sizeof events);
            if (got <= 0) _exit(2);
            for (char* at = events; at < events + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                std::string name = e->len ? e->name : "";
                if (name == "SYMBOLS.LCK" && (e->mask & (IN_MODIFY | IN_CLOSE_WRITE))) locked = true;
                if (locked && name == "SYMBOLS.AUT" && (e->mask & IN_CLOSE_NOWRITE))
                    _exit(std::rename(dir.Path("caught-up").c_str(), dir.Path("SYMBOLS.AUT").c_str()) == 0 ? 0 : 1);
                at += sizeof(inotify_event) + e->len;
            }
        }
    }
    close(watch);
    EXPECT_EQ(VehcodesIn(dir.path, {"--import", "one.csv"}), 0);
    int status = 0;
    kill(host, SIGKILL);  // it has renamed the file, or never will
    waitpid(host, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the host never caught up";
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
    for (bool caches : {false, true}) {
        SCOPED_TRACE(caches ? "where clients cache" : "on a local disk");
        WhereClientsCache network;
        if (!caches) AssumeClientsCache(0);
        Files(copied, false, {savedFile, oldFile});
        EXPECT_EQ(VehcodesIn(dir.path, {"--import", "one.csv"}), 0);
        EXPECT_TRUE(Has("AUDI"));
        EXPECT_TRUE(Has("SAAB"));
    }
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

TEST_F(SavedVersionTest, RepairTakesAHostsOlderViewAsItStands) {
    WhereClientsCache network;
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
