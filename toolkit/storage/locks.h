// Storage: the locks between stations, and the moment's locks of a save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

// Several stations (terminals on one host or on hosts that mount the
// directory over NFS or SMB) work on one data directory. The locks are the
// kernel's record locks, so a process that ends, is killed or loses its
// host gives them up without anything left to clean; programs that read the
// files without locks are never stopped by them (they lie past the data).
constexpr IoResult kIoLockViolation = 33;  // held by another station (the PC's "lock violation")
// The locks that a station holds for a moment only (a save's look and
// rename, a record's read or write, the pair below) are waited for at most
// a few seconds, and not past an interrupt that a rewrite holds: whoever
// else holds one longer (a process of a user outside the office that opened
// a file for reading, a colleague's stuck program) keeps nobody waiting for
// good. Such a wait that ran out, or was cut short by Ctrl-C, SIGTERM or
// SIGHUP, is kIoLockTimedOut; nothing was changed.
constexpr IoResult kIoLockTimedOut = 37;
void SetLockWait(int64_t ms);              // 5 s unless a test shortens it
// How long a station refused the station lock waits for the holder's note
// (see TryLockDataFile): 0.5 s, and 2.5 s where clients cache, unless a test
// sets one wait for both; -1 for those again.
void SetNoteWait(int64_t ms);

// Who holds a station lock, as that station wrote it beside the lock; only
// ever shown, never used to decide anything. Empty when not known.
struct LockHolder {
    std::string user;
    std::string host;
    int64_t since = 0;                     // seconds since 1970, UTC
    // Held, but by no station whose note is current: a read lock (which no
    // station takes), or a note left by a process of this host that has
    // ended. The note, if any, is not shown as the holder's.
    bool unnamed = false;
};

struct StationLock {
    int fd = -1;
    bool onLockFile = false;               // false: held on the data file itself
    std::string path;                      // the lock file's host path, when onLockFile
    uint64_t device = 0, inode = 0;        // the lock file locked, for whether it is still at its name
    // Where the lock could not be had for a fault of the lock file's own:
    // its name ("SYMBOLS.LCK") and what is wrong with it, for the message
    // ("is a symbolic link"). Empty otherwise.
    std::string lockFile;
    std::string refused;
};

// The exclusive lock that one station holds on a data file for a whole
// change, tried once and never waited for. It stands on the lock file
// beside the file that `dataDos` leads to, named as that file with the
// extension ".LCK" ("SYMBOLS.AUT": "SYMBOLS.LCK"), created when missing with
// the data file's group and mode and never removed; while held, the file
// says who holds it and since when. Where the directory takes no new file
// (read-only, its files writable), the lock is held on the data file itself.
// 0 when taken; kIoLockViolation with `holder` filled when another station
// holds it; otherwise the error that stopped it.
IoResult TryLockDataFile(StationLock& lock, std::string_view dataDos, LockHolder& holder);
void UnlockDataFile(StationLock& lock);
// Whether the lock file beside a data file could be used as TryLockDataFile
// uses it, without taking it: false with its name and what is wrong with it
// ("is a symbolic link") when not. A missing one is made by the first save.
bool LockFileUsable(std::string_view dataDos, std::string& lockFile, std::string& why);

// A data file and its index change together: a save holds the pair from
// before the data file is replaced until its index is, and a reader that
// looks at both (a check) shares the pair while it reads them, so that it
// never sees the new data file beside the old index. Both wait, but only
// ever for the moments of a save, never for a station that keeps a screen
// open. The hold is a byte far past the data of the file the station lock
// stands on (the lock file, or the data file itself). A hold that cannot be
// had (a file system without such locks) leaves the save as it always was.
// Each waits as a moment's lock does (kIoLockTimedOut above) and then goes
// on without the hold: only the readers' view of the pair depends on it.
// false when the wait ran out so.
bool HoldPairForSaving(StationLock& lock);
void ReleasePair(StationLock& lock);
struct PairReading {
    int fd = -1;
};
// Nothing to share (no lock file, or one that cannot be opened or locked):
// the reader goes on without, as it always could; false when a save's hold
// outlasted the wait.
bool HoldPairForReading(PairReading& hold, std::string_view dataDos);
void ReleasePair(PairReading& hold);

// A lock on records of an open record file, waited for (kIoLockTimedOut
// above): shared to read them, exclusive to write them, for the moment of a
// read or a write only.
IoResult LockRecords(RecordFile& file, uint64_t first, uint64_t count, bool exclusive);
void UnlockRecords(RecordFile& file, uint64_t first, uint64_t count);

// Inside the storage layer.

// The name beside a data file's host path with its extension replaced
// (locks.cpp): "SYMBOLS.AUT", "LCK" -> "SYMBOLS.LCK", in lower case
// beside a name in lower case ("symbols.lck").
std::string BesideWithExtension(const std::string& data, const char* extension);
// The lock file beside the host path of a data file (locks.cpp):
// "SYMBOLS.AUT" -> "SYMBOLS.LCK", ".lck" beside a name in lower case.
std::string LockFilePath(const std::string& data);
// A lock that a station holds for a moment only, waited for as above
// says (kIoLockTimedOut): 0 once taken; -1 with EAGAIN when the wait ran
// out or a held interrupt came, otherwise with fcntl's errno.
int AwaitLock(int fd, short type, uint64_t start, uint64_t length);

// The byte that the kernel locks stand on: far past the data of any of the
// package's files, so that a lock never covers bytes that a program reading
// without locks wants (a server that enforces byte-range locks would refuse
// it them). Record locks sit at this offset plus the record's own.
constexpr uint64_t kLockBase = uint64_t(1) << 30;
// The byte a replace of a data file locks on the file it replaces, while it
// looks whether that is still the version read and renames: far past every
// record lock, which stand at kLockBase plus the records' offsets.
constexpr uint64_t kReplaceGuard = uint64_t(1) << 40;
// The byte of the station lock's file that a save of a data file and its
// index holds, and a reader of both shares (HoldPairForSaving).
constexpr uint64_t kPairByte = kReplaceGuard + 1;
