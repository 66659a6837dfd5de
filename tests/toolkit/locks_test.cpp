// Stations on one directory, as the file module sees them: the station lock
// between real processes (taken, refused with the holder's note, given up
// by a process that is killed), where it stands (the lock file, or the data
// file in a directory that takes no new file), record locks that wait and
// read afresh, and scratch files (beside a link's target, never through a
// planted name, left-overs cleared only when nobody holds them).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/lock_file.h"
#include "tests/support/tempdir.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/seam.h"
#include "toolkit/storage/version.h"
#include "toolkit/storage/whole.h"

namespace {

// A child process that runs `body` and then waits, holding whatever it took,
// until it is killed; the parent learns through a pipe that it got so far.
struct Holder {
    pid_t pid = -1;
    int status = 0;                       // what body returned, as the child reported it

    template <typename Body>
    explicit Holder(Body body) {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, should it be killed
            close(fds[0]);
            char result = char(body());
            if (write(fds[1], &result, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(fds[1]);
        char result = 0;
        if (read(fds[0], &result, 1) == 1) status = result;
        close(fds[0]);
    }
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Holder() { Kill(); }
};

std::string Me() {
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : std::to_string(geteuid());
}

// Bytes of a file locked by another process (`type`), as whoever may open
// the file can lock them, and held until the process is killed.
Holder LockedElsewhere(const std::string& path, short type, uint64_t start, uint64_t length) {
    return Holder([=] {
        int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
        struct flock lock{};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = off_t(start);
        lock.l_len = off_t(length);
        return fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : 1;
    });
}

struct LocksTest : ::testing::Test {
    TempDir dir;
    // A second directory (a share, somewhere else); the working directory
    // stays the test's own.
    void BackHome() { ASSERT_EQ(chdir(dir.path.c_str()), 0); }
};

TEST_F(LocksTest, AStationLockExcludesOthersUntilItsHolderDies) {
    dir.Put("SYMBOLS.AUT", std::string(47, 'x'));
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Holder other([] {
            StationLock lock;
            LockHolder holder;
            return TryLockDataFile(lock, "SYMBOLS.AUT", holder);
        });
        ASSERT_EQ(other.status, kIoOk);

        StationLock lock;
        LockHolder holder;
        ASSERT_EQ(TryLockDataFile(lock, "SYMBOLS.AUT", holder), kIoLockViolation);
        EXPECT_EQ(holder.user, Me());
        EXPECT_FALSE(holder.host.empty());
        EXPECT_LE(std::abs(holder.since - int64_t(time(nullptr))), 60);

        // Killed, it leaves nothing locked, though its note is still there.
        other.Kill();
        EXPECT_NE(LockNote(dir.Read("SYMBOLS.LCK")), "");
        ASSERT_EQ(TryLockDataFile(lock, "SYMBOLS.AUT", holder), kIoOk);
        UnlockDataFile(lock);
        EXPECT_EQ(LockNote(dir.Read("SYMBOLS.LCK")), "") << "the note goes with the lock";
    }
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), std::string(47, 'x'));
}

TEST_F(LocksTest, TheLockFileTakesTheDataFilesModeAndIsNeverFollowed) {
    dir.Put("QUOTES-2.AUT", "q");
    chmod(dir.Path("QUOTES-2.AUT").c_str(), 0664);
    StationLock lock;
    LockHolder holder;
    ASSERT_EQ(TryLockDataFile(lock, "QUOTES-2.AUT", holder), kIoOk);
    UnlockDataFile(lock);
    struct stat st;
    ASSERT_EQ(stat(dir.Path("QUOTES-2.LCK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u) << "others than the group may not open it, and so not lock it";

    // A link planted at the lock file's name is refused, its target untouched.
    TempDir elsewhere;
    BackHome();
    elsewhere.Put("victim", "precious");
    ASSERT_EQ(unlink(dir.Path("QUOTES-2.LCK").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.Path("victim").c_str(), dir.Path("QUOTES-2.LCK").c_str()), 0);
    EXPECT_NE(TryLockDataFile(lock, "QUOTES-2.AUT", holder), kIoOk);
    EXPECT_EQ(elsewhere.Read("victim"), "precious");
}

// Stations that reach the data file through links lock the same lock file:
// the one beside the file the links lead to.
TEST_F(LocksTest, ALinkedDataFileIsLockedBesideItsTarget) {
    TempDir share;
    BackHome();
    share.Put("SYMBOLS.AUT", "data");
    ASSERT_EQ(symlink(share.Path("SYMBOLS.AUT").c_str(), dir.Path("SYMBOLS.AUT").c_str()), 0);
    Holder other([&] {
        StationLock lock;
        LockHolder holder;
        return TryLockDataFile(lock, share.Path("SYMBOLS.AUT"), holder);
    });
    ASSERT_EQ(other.status, kIoOk);
    StationLock lock;
    LockHolder holder;
    EXPECT_EQ(TryLockDataFile(lock, "SYMBOLS.AUT", holder), kIoLockViolation);
    EXPECT_TRUE(share.Exists("SYMBOLS.LCK"));
    EXPECT_FALSE(dir.Exists("SYMBOLS.LCK"));
}

// Root may create files anywhere, so the directory that takes no new file is
// tried as an unprivileged user, in a child.
TEST_F(LocksTest, InADirectoryThatTakesNoNewFileTheDataFileItselfIsLocked) {
    dir.Put("SYMBOLS.AUT", "data");
    chmod(dir.Path("SYMBOLS.AUT").c_str(), 0666);
    chmod(dir.path.c_str(), 0555);
    auto asNobody = [&](auto body) {
        return [&, body] {
            if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 97;
            return body();
        };
    };
    {
        Holder other(asNobody([&] {
            StationLock lock;
            LockHolder holder;
            return TryLockDataFile(lock, dir.Path("SYMBOLS.AUT"), holder);
        }));
        ASSERT_EQ(other.status, kIoOk);
        Holder second(asNobody([&] {
            StationLock lock;
            LockHolder holder;
            return TryLockDataFile(lock, dir.Path("SYMBOLS.AUT"), holder);
        }));
        EXPECT_EQ(second.status, kIoLockViolation);
    }
    Holder after(asNobody([&] {
        StationLock lock;
        LockHolder holder;
        return TryLockDataFile(lock, dir.Path("SYMBOLS.AUT"), holder);
    }));
    EXPECT_EQ(after.status, kIoOk);
    EXPECT_FALSE(dir.Exists("SYMBOLS.LCK"));
    // A reader's read lock there (the file is the readers' too) names nobody.
    after.Kill();
    {
        Holder reader = LockedElsewhere(dir.Path("SYMBOLS.AUT"), F_RDLCK, kLockBase, 1);
        ASSERT_EQ(reader.status, 0);
        Holder refused(asNobody([&] {
            StationLock lock;
            LockHolder holder;
            IoResult r = TryLockDataFile(lock, dir.Path("SYMBOLS.AUT"), holder);
            return r == kIoLockViolation && holder.unnamed ? 0 : 1;
        }));
        EXPECT_EQ(refused.status, 0);
    }
    chmod(dir.path.c_str(), 0755);
}

// A record lock waits for the writer, and what is read under it is what the
// writer wrote, not what the reader's buffer held from before. The writer
// lets go once the reader has been refused: the seam's watcher tells it at
// the reader's second try for the lock (its first call is the look at the
// file's size, its second the first try).
int letGo = -1;
long readerCalls = 0;
void LetTheWriterGoAtTheSecondTry(const SeamCall& call) {
    if (call.done || ++readerCalls != 3) return;
    if (write(letGo, "G", 1) != 1) ADD_FAILURE() << "the writer was not told";
}

TEST_F(LocksTest, RecordLocksWaitAndReadAfresh) {
    dir.Put("TERRAUTO.AUT", std::string(2 * 100, '\0'));
    RecordFile mine;
    ASSERT_EQ(OpenExisting(mine, "TERRAUTO.AUT", 2), kIoOk);
    uint8_t record[2];
    ASSERT_EQ(ReadRecord(mine, record), kIoOk);  // the whole file is in the buffer now
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        int locked[2], go[2];
        ASSERT_EQ(pipe(locked), 0);
        ASSERT_EQ(pipe(go), 0);
        pid_t writer = fork();
        if (writer == 0) {
            close(go[1]);
            RecordFile theirs;
            if (OpenExisting(theirs, "TERRAUTO.AUT", 2) != kIoOk) _exit(1);
            if (LockRecords(theirs, 7, 1, true) != kIoOk) _exit(2);
            if (write(locked[1], "L", 1) != 1) _exit(3);
            // Still holding the record until the parent has asked for it.
            char g = 0;
            if (read(go[0], &g, 1) != 1) _exit(5);
            const uint8_t now[2] = {uint8_t(round), uint8_t(round + 1)};
            if (SeekRecord(theirs, 7) != kIoOk || WriteRecord(theirs, now) != kIoOk) _exit(4);
            UnlockRecords(theirs, 7, 1);
            _exit(0);
        }
        close(locked[1]);
        close(go[0]);
        char c = 0;
        ASSERT_EQ(read(locked[0], &c, 1), 1);
        close(locked[0]);
        letGo = go[1];
        readerCalls = 0;
        WatchSeam(LetTheWriterGoAtTheSecondTry);
        IoResult taken = LockRecords(mine, 7, 1, false);
        WatchSeam(nullptr);
        close(go[1]);
        ASSERT_EQ(taken, kIoOk);
        EXPECT_GE(readerCalls, 3) << "the reader never waited";
        ASSERT_EQ(SeekRecord(mine, 7), kIoOk);
        ASSERT_EQ(ReadRecord(mine, record), kIoOk);
        UnlockRecords(mine, 7, 1);
        EXPECT_EQ(record[0], round);
        EXPECT_EQ(record[1], round + 1);
        int status = -1;
        waitpid(writer, &status, 0);
        EXPECT_EQ(status, 0);
    }
    CloseFile(mine);
}

// A record lock held for good by another process: the wait for it ends,
// and the lock is had once the other process is gone. Waiting for ever
// here, the test ends by its alarm.
TEST_F(LocksTest, ARecordLockHeldForGoodEndsTheWait) {
    SetLockWait(100);
    alarm(60);
    dir.Put("TERRAUTO.AUT", std::string(2 * 10, '\0'));
    for (short type : {F_RDLCK, F_WRLCK}) {
        SCOPED_TRACE(type == F_RDLCK ? "a read lock" : "a write lock");
        Holder other = LockedElsewhere(dir.Path("TERRAUTO.AUT"), type, kLockBase + 2 * 3, 2);
        ASSERT_EQ(other.status, 0);
        RecordFile mine;
        ASSERT_EQ(OpenExisting(mine, "TERRAUTO.AUT", 2), kIoOk);
        EXPECT_EQ(LockRecords(mine, 3, 1, true), kIoLockTimedOut);
        if (type == F_WRLCK) {
            EXPECT_EQ(LockRecords(mine, 3, 1, false), kIoLockTimedOut);
        }
        other.Kill();
        EXPECT_EQ(LockRecords(mine, 3, 1, true), kIoOk);
        UnlockRecords(mine, 3, 1);
        CloseFile(mine);
    }
    alarm(0);
    SetLockWait(5000);
}

// Who holds the station lock is told only from a note that is the
// holder's: a read lock (no station takes one) or a lock beside the note
// of a station that was killed names nobody; a station's own note does.
TEST_F(LocksTest, TheHolderIsNamedOnlyByACurrentNote) {
    // A note that is there is read at the first look: two looks, not 25.
    struct ShortNoteWait {
        ShortNoteWait() { SetNoteWait(40); }
        ~ShortNoteWait() { SetNoteWait(-1); }
    } shortWait;
    dir.Put("SYMBOLS.AUT", std::string(47, 'x'));
    struct Case {
        const char* what;
        bool deadNoteFirst;
        bool station;                      // a station holds it, or else a lock of `type`
        short type;
        bool named;
    } cases[] = {
        {"a station holds it", false, true, F_WRLCK, true},
        {"a read lock", false, false, F_RDLCK, false},
        {"a read lock beside a dead station's note", true, false, F_RDLCK, false},
        {"a write lock beside a dead station's note", true, false, F_WRLCK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deadNoteFirst) {
            Holder dead([] {
                StationLock lock;
                LockHolder holder;
                return TryLockDataFile(lock, "SYMBOLS.AUT", holder);
            });
            ASSERT_EQ(dead.status, kIoOk);
            dead.Kill();
            ASSERT_NE(LockNote(dir.Read("SYMBOLS.LCK")), "") << "a killed station leaves its note";
        }
        Holder other = !c.station ? LockedElsewhere(dir.Path("SYMBOLS.LCK"), c.type, kLockBase, 1) : Holder([] {
            StationLock lock;
            LockHolder holder;
            return TryLockDataFile(lock, "SYMBOLS.AUT", holder);
        });
        ASSERT_EQ(other.status, 0);
        StationLock lock;
        LockHolder holder;
        ASSERT_EQ(TryLockDataFile(lock, "SYMBOLS.AUT", holder), kIoLockViolation);
        EXPECT_EQ(holder.user, c.named ? Me() : "");
        EXPECT_EQ(holder.unnamed, !c.named);
        other.Kill();
        ASSERT_EQ(TryLockDataFile(lock, "SYMBOLS.AUT", holder), kIoOk);
        UnlockDataFile(lock);
    }
}

// --- scratch files ------------------------------------------------------------

std::vector<std::string> ScratchFiles(const TempDir& d, const char* target) {
    std::vector<std::string> found;
    for (const std::string& name : d.List())
        if (IsScratchName(name, target)) found.push_back(name);
    return found;
}

TEST_F(LocksTest, ScratchFileGoesBesideTheLinksTargetAndTheLinkStays) {
    TempDir share;
    BackHome();
    share.Put("SYMBOLS.KWX", "old index");
    chmod(share.Path("SYMBOLS.KWX").c_str(), 0640);
    ASSERT_EQ(symlink(share.Path("SYMBOLS.KWX").c_str(), dir.Path("SYMBOLS.KWX").c_str()), 0);
    RecordFile scratch;
    ASSERT_EQ(CreateScratch(scratch, "SYMBOLS.KWX", 1), kIoOk);
    EXPECT_EQ(ScratchFiles(share, "SYMBOLS.KWX").size(), 1u);
    ASSERT_EQ(WriteRecords(scratch, reinterpret_cast<const uint8_t*>("new"), 3), kIoOk);
    ASSERT_EQ(ReplaceWithScratch(scratch), kIoOk);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("SYMBOLS.KWX")));
    EXPECT_EQ(share.Read("SYMBOLS.KWX"), "new");
    struct stat st;
    ASSERT_EQ(stat(share.Path("SYMBOLS.KWX").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(share.List(), std::vector<std::string>{"SYMBOLS.KWX"});
    EXPECT_EQ(dir.List(), std::vector<std::string>{"SYMBOLS.KWX"});
}

TEST_F(LocksTest, AbandonedScratchFilesGoAndHeldOnesStay) {
    dir.Put("SYMBOLS.AUT", "data");
    // One left by a station that died, one that a running station is writing,
    // and names that only look alike.
    Holder writer([] {
        static RecordFile held;  // stays open, and locked, until the process is killed
        return CreateScratch(held, "SYMBOLS.AUT", 1);
    });
    ASSERT_EQ(writer.status, kIoOk);
    dir.Put(".SYMBOLS.AUT.dead01", "left over");
    dir.Put(".SYMBOLS.AUT.toolong1", "not ours");
    dir.Put(".SYMBOLS.KWX.abcdef", "another file's");
    TempDir elsewhere;
    BackHome();
    elsewhere.Put("victim", "precious");
    ASSERT_EQ(symlink(elsewhere.Path("victim").c_str(), dir.Path(".SYMBOLS.AUT.link01").c_str()), 0);
    std::vector<std::string> before = ScratchFiles(dir, "SYMBOLS.AUT");
    ASSERT_EQ(before.size(), 3u);  // dead01, link01 and the writer's

    RecordFile scratch;
    ASSERT_EQ(CreateScratch(scratch, "SYMBOLS.AUT", 1), kIoOk);
    DiscardScratch(scratch);
    std::vector<std::string> after = ScratchFiles(dir, "SYMBOLS.AUT");
    EXPECT_FALSE(dir.Exists(".SYMBOLS.AUT.dead01"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path(".SYMBOLS.AUT.link01")));
    EXPECT_EQ(elsewhere.Read("victim"), "precious");
    EXPECT_EQ(after.size(), 2u) << "the running writer's scratch file and the link stay";
    EXPECT_TRUE(dir.Exists(".SYMBOLS.AUT.toolong1"));
    EXPECT_TRUE(dir.Exists(".SYMBOLS.KWX.abcdef"));

    // Once that writer is gone its file counts as abandoned.
    writer.Kill();
    ASSERT_EQ(CreateScratch(scratch, "SYMBOLS.AUT", 1), kIoOk);
    DiscardScratch(scratch);
    EXPECT_EQ(ScratchFiles(dir, "SYMBOLS.AUT"), std::vector<std::string>{".SYMBOLS.AUT.link01"});
}

// A file that did not exist before comes out as any new file would, not
// with the scratch file's private mode: the other agents must read it.
TEST_F(LocksTest, AFileMadeNewTakesTheModeOfANewFile) {
    for (mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        mode_t before = umask(mask);
        std::filesystem::remove(dir.Path("SYMBOLS.KWX"));
        RecordFile scratch;
        ASSERT_EQ(CreateScratch(scratch, "SYMBOLS.KWX", 1), kIoOk);
        ASSERT_EQ(ReplaceWithScratch(scratch), kIoOk);
        umask(before);
        struct stat st;
        ASSERT_EQ(stat(dir.Path("SYMBOLS.KWX").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST(ScratchNames, OnlyTheProgramsOwnPattern) {
    struct Case {
        const char* entry;
        bool scratch;
    };
    const Case cases[] = {
        {".SYMBOLS.AUT.a1B2c3", true},  {".SYMBOLS.AUT.a1B2c", false}, {".SYMBOLS.AUT.a1B2c34", false},
        {"SYMBOLS.AUT.a1B2c3", false},  {".SYMBOLS.AUT-a1B2c3", false}, {".SYMBOLS.AUT.a1B2c.", false},
        {".symbols.aut.a1B2c3", false}, {"TEMP.FIL", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsScratchName(c.entry, "SYMBOLS.AUT"), c.scratch) << c.entry;
}

// A network file system that lost track of a file another host replaced
// (ESTALE) at any one call: the lock and a whole read are tried once more
// afresh and succeed; the version line and the note read past caches give
// nothing rather than something wrong.
TEST(StaleHandles, AreMetOnceMoreAfresh) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", std::string(47, 'x'));
    struct Job {
        const char* what;
        IoResult (*run)();
    };
    const Job jobs[] = {
        {"the station lock",
         [] {
             StationLock lock;
             LockHolder holder;
             IoResult r = TryLockDataFile(lock, "SYMBOLS.AUT", holder);
             UnlockDataFile(lock);
             return r;
         }},
        {"a whole read",
         [] {
             std::string contents;
             FileVersion version;
             IoResult r = ReadWholeFile("SYMBOLS.AUT", contents, version);
             return r == kIoOk && contents != std::string(47, 'x') ? kIoReadPastEnd : r;
         }},
    };
    for (const Job& job : jobs) {
        DisarmFault();
        job.run();
        const long calls = FileCallCount();
        ASSERT_GT(calls, 2) << job.what;
        for (long k = 1; k <= calls; ++k) {
            ArmFault(k, Fault::StaleHandle);
            EXPECT_EQ(job.run(), kIoOk) << job.what << ", stale at call " << k;
            DisarmFault();
        }
    }
    DisarmFault();
}

// The version line of the lock file: written and read back whole, pending
// or done, with its versions; a lock file of an earlier release, with its
// note alone, records nothing; the note after it is kept.
TEST(SavedVersions, RecordedAndReadBackBesideTheNote) {
    TempDir dir;
    dir.Put("SYMBOLS.AUT", std::string(47, 'x'));
    StationLock lock;
    LockHolder holder;
    ASSERT_EQ(TryLockDataFile(lock, "SYMBOLS.AUT", holder), kIoOk);
    SavedVersion read;
    ASSERT_EQ(ReadSavedVersion(lock, read), kIoOk);
    EXPECT_FALSE(read.known) << "a new lock file records nothing";

    SavedVersion v;
    v.known = true;
    v.generation = 123456789012ull;
    for (uint64_t i = 0; i < kVersionsKept; ++i) v.versions.push_back({47 * (i + 1), ~0ull - i});
    for (bool pending : {true, false}) {
        v.pending = pending;
        ASSERT_EQ(RecordSavedVersion(lock, v, pending), kIoOk);
        ASSERT_EQ(ReadSavedVersion(lock, read), kIoOk);
        EXPECT_TRUE(read.known);
        EXPECT_EQ(read.generation, v.generation);
        EXPECT_EQ(read.pending, pending);
        EXPECT_EQ(read.versions, v.versions);
        EXPECT_NE(LockNote(dir.Read("SYMBOLS.LCK")), "") << "the note stays after the line";
    }
    UnlockDataFile(lock);
    EXPECT_EQ(dir.Read("SYMBOLS.LCK").size(), kLockVersionBytes) << "the note goes, the line stays";

    // Read again by a station that takes the lock afresh, and by a reader
    // that holds none.
    ASSERT_EQ(TryLockDataFile(lock, "SYMBOLS.AUT", holder), kIoOk);
    ASSERT_EQ(ReadSavedVersion(lock, read), kIoOk);
    EXPECT_EQ(read.versions, v.versions);
    UnlockDataFile(lock);
    ASSERT_EQ(ReadSavedVersionOf("SYMBOLS.AUT", read), kIoOk);
    EXPECT_EQ(read.generation, v.generation);

    dir.Put("SYMBOLS.LCK", "someone elsewhere 700000000 1\n");
    ASSERT_EQ(ReadSavedVersionOf("SYMBOLS.AUT", read), kIoOk);
    EXPECT_FALSE(read.known) << "an earlier release's note is no record";
}

}  // namespace
