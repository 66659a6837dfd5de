// Storage: which version of a data file is the current one, recorded in its
// lock file past every network client's cache, and what the file system
// that holds a file keeps (read-only, client caches, fine change times).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

// Whether the file system that holds a name is mounted read-only: what an
// access denied (5) then means, for the words a person is shown.
bool OnReadOnlyFileSystem(std::string_view dosName);

// Whether a host's client of the file system that holds a file may show
// it an older version than the last save of another host (a network file
// system), as opposed to a local disk, where what is read is the file.
bool ClientsMayCache(std::string_view dosName);
// For tests: take every directory for one whose clients cache (1) or not
// (0), whatever its kind; -1 goes back to telling by the kind.
void AssumeClientsCache(int assumed);

// Which version of a data file is the current one: recorded by every save
// in the data file's lock file (past the note) while the station lock is
// held, and read there under the lock past every cache of a network
// client. A station compares what it reads of the data file with it before
// it builds a save on it, since a client of a network file system may go
// on showing it a version older than the last save for a while; and at the
// replace, so that a station that lost its lock without knowing it (a
// server that gave it to another after a network cut) finds another's save
// recorded and saves nothing.
struct SavedVersion {
    bool known = false;                    // no save has recorded one (or no lock file)
    uint64_t generation = 0;               // counts the saves
    // Recorded just before the rename: the data file may still be the one
    // before, versions[1], if the station died in between.
    bool pending = false;
    // The versions of the data file that the saves left, the newest first:
    // versions[0] is the one this record is of, then those before it, at
    // most kVersionsKept (fewer where the line has no room for them). A
    // host whose client shows one of the older ones, as that save left it
    // (the same file, changed no later than the last save's), is behind;
    // anything else is a file changed or put there by other means (a
    // restore, a copy of a new release, an edit), taken as it stands.
    struct Kept {
        uint64_t size = 0;                 // bytes
        uint64_t sum = 0;                  // checksum (checksum.h)
        // The file as the save left it, where known (0: not recorded, as
        // by an earlier release): its inode and the time of its last change.
        uint64_t inode = 0;
        int64_t changedNs = 0;
        // The same contents.
        bool operator==(const Kept& other) const { return size == other.size && sum == other.sum; }
    };
    std::vector<Kept> versions;
    // Not recorded: what the station that read the record then read of the
    // data file, for the versions of its own save.
    Kept read;
};
constexpr size_t kVersionsKept = 6;
// What a version read of a data file is, as the record keeps it.
SavedVersion::Kept KeptOf(const FileVersion& read, uint64_t size, uint64_t sum);
// kIoOk with known false where nothing is recorded, or the lock stands on
// the data file itself.
// The record is read from the lock file at its name, as the last save left
// it; where the name no longer leads to the file locked (removed, replaced,
// a link put there), from the file locked, and LockFileWasLost says so once.
IoResult ReadSavedVersion(const StationLock& lock, SavedVersion& version);
bool LockFileWasLost();
// The same for a reader that holds no station lock (a check), by the data
// file's name; nothing recorded where there is no lock file.
IoResult ReadSavedVersionOf(std::string_view dataDos, SavedVersion& version);
// A small file (an index) read whole past a network client's caches, as
// the record is; for a reader that must see what another host just saved.
// One of more than `most` bytes is refused unread (kIoTooLarge).
IoResult ReadWholeFilePastCaches(std::string_view dosName, std::string& contents, uint64_t most = kAnySize);
// Written over the record in place; `durable`: on the disk (and at the
// server) before the call returns.
IoResult RecordSavedVersion(const StationLock& lock, const SavedVersion& version, bool durable);

// A save that records its version: the replace looks, under its guard,
// whether the recorded version is still the one the save started from
// (kIoChangedElsewhere otherwise), records `next` as pending, renames, and
// records `next` done, with the new file's inode and time of change.
struct HistoryKeeping;
struct VersionUpdate {
    const StationLock* lock = nullptr;
    SavedVersion startedFrom;
    SavedVersion next;
    // The file replaced kept in the data file's history (below); none
    // without.
    const HistoryKeeping* history = nullptr;
};

// Inside the storage layer.

// The lock file's layout: the version the last save recorded, one line
// padded with blanks to kVersionBytes and rewritten in place (all blanks
// before any save recorded one), then the holder's note, one line, from
// there to the end; the file is cut back to kVersionBytes when the lock
// goes. A new lock file is empty until its first station takes it.
constexpr size_t kVersionBytes = 256;
constexpr size_t kNoteMost = 200;               // what is read of a note

// Whether the directory of a path is on a file system whose clients may
// cache what another host changed, or hold back what this one wrote: a
// network one, or FUSE (GlusterFS among them), or one of a kind not known.
// A local disk's page cache is the file itself. Asked once per directory.
bool ClientsCache(const std::string& path);

// Whether the local file system that holds a path gives every change a
// time of change later than that of a look just before it (ext4, XFS,
// Btrfs and tmpfs on Linux 6.13 and later), so that the times alone tell
// a file changed within one tick of the clock. Asked once per directory.
bool FineChangeTimes(const std::string& path);

// The first `most` bytes of a regular file as its server has them now: a
// descriptor of its own, opened afresh each time for direct I/O, so that no
// client cache of a network file system answers for the server (one kept
// open was answered from the cache). On a local disk of a kind known to
// keep no client cache, and where direct I/O is not to be had, a plain
// descriptor. False when the file cannot be opened or read; and, errno
// EFBIG, when it is larger than `refuseOver` bytes, refused before a byte
// of it is read (RefuseTooLarge). `look`, where given, is what the
// descriptor opened showed (st_mode 0: none was).
bool ReadPastCaches(const std::string& path, std::string& text, size_t most, uint64_t refuseOver = kAnySize,
                    struct stat* look = nullptr);
