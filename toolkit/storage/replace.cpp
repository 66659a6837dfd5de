// Scratch files and the durable atomic replace (see replace.h).
//
// A scratch file is made in the directory of the file it will replace,
// under a name no other process uses: "." + the target's name + "." + six
// random characters, created with O_EXCL (which also refuses a symbolic
// link standing at the name) and O_NOFOLLOW. While it is open it carries a
// write lock, so that the next writer can tell a scratch file of a running
// station from one left by a station that died: it removes only those on
// which it can take a read lock. A replace over the version a station read
// looks, under a lock on the file it replaces, that it is still that
// version: the same file, size and times, or the same contents summed
// afresh where the times cannot tell (HeldIsVersion). Every call goes
// through the seam.
#include "toolkit/storage/replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "toolkit/storage/checksum.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/special.h"
#include "toolkit/storage/sys.h"
#include "toolkit/storage/version.h"

namespace {

constexpr char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomChars = 6;

std::string RandomSuffix() {
    uint8_t bytes[kRandomChars];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    // Without the kernel's randomness the time and the process tell the
    // names apart well enough; O_EXCL keeps the creation safe either way.
    static uint64_t fallback = 0;
    if (got < sizeof bytes) {
        fallback = fallback * 6364136223846793005ull + uint64_t(time(nullptr)) + uint64_t(getpid()) + 1;
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = uint8_t(fallback >> (8 * i));
    }
    std::string out;
    for (uint8_t b : bytes) out += kNameChars[b % (sizeof kNameChars - 1)];
    return out;
}

// Whether a path still names the file a descriptor holds.
bool StillNamed(const std::string& path, const struct stat& held) {
    struct stat named;
    return SysLstat(path, named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// A scratch file that no running process holds is removed. It is opened for
// reading only and never followed through a link; the name is removed only
// while it still names the file that was found unheld.
void RemoveIfAbandoned(const std::string& path) {
    int fd = SysOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat held;
    if (SysFstat(fd, held) == 0 && S_ISREG(held.st_mode) && SysLock(fd, F_RDLCK, kLockBase, 1, false) == 0 &&
        StillNamed(path, held))
        SysUnlink(path);
    SysClose(fd);
}

// The names of the directory a save read last, for which file, and when: a
// save makes its scratch files one right after the other in one directory
// (the data file, then its index), and on a network file system every read
// of a directory costs round trips to the server; the listing made for the
// one serves the other within a second. A file's next save reads afresh.
// It spares a save five file calls, each a round trip on a network file
// system: the open, the look, the two reads and the close of the index's
// own listing (bench/network_vs_local.sh: a one-row --import through the
// volume makes 101 calls with it, 106 without).
struct Listing {
    std::string dir, base;
    std::vector<std::string> names;       // those that begin with "."
    std::chrono::steady_clock::time_point when;
};
Listing lastListing;

void RemoveAbandonedScratch(const std::string& dir, const std::string& base) {
    auto now = std::chrono::steady_clock::now();
    if (lastListing.dir != dir || lastListing.base == base || now - lastListing.when > std::chrono::seconds(1)) {
        DIR* d = SysOpendir(dir);
        if (!d) return;
        lastListing = Listing{dir, base, {}, now};
        while (dirent* entry = SysReaddir(d))
            if (entry->d_name[0] == '.') lastListing.names.push_back(entry->d_name);
        SysClosedir(d);
    } else {
        lastListing.base = base;  // it serves one other file once: the next save reads afresh
    }
    for (const std::string& name : lastListing.names)
        if (IsScratchName(name, base)) RemoveIfAbandoned(Join(dir, name));
}

// The target's owner and group where we may (only root may give a file
// away, so that failing is no failure; the group alone is tried next), and
// its mode. Through the scratch file's own descriptor only.
IoResult TakeOwnerAndMode(int fd, const struct stat& target) {
    if (SysChown(fd, target.st_uid, target.st_gid) != 0) SysChown(fd, uid_t(-1), target.st_gid);
    if (SysChmod(fd, target.st_mode & 07777) != 0) return FromErrno(errno, kIoWriteFailed);
    return kIoOk;
}

}  // namespace

bool IsScratchName(std::string_view entry, std::string_view base) {
    if (entry.size() != base.size() + 2 + kRandomChars) return false;
    if (entry[0] != '.' || entry.substr(1, base.size()) != base || entry[base.size() + 1] != '.') return false;
    for (char c : entry.substr(base.size() + 2))
        if (std::string_view(kNameChars).find(c) == std::string_view::npos) return false;
    return true;
}

namespace {

// A scratch file made beside the target under a random name and locked,
// its descriptor in `fd`; `made` is its look once locked, where a lock was
// had (it serves only to spare a call: a file made by the same process the
// same way looks the same).
IoResult MakeLockedScratch(const std::string& dir, const std::string& base, mode_t mode, int& fd,
                           std::string& path, struct stat& made) {
    fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        path = Join(dir, "." + base + "." + RandomSuffix());
        fd = SysOpenNoLinks(path, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, mode);
        // A directory that takes no new file is 5; a full disk is a write
        // that failed, not a refusal.
        if (fd < 0 && (errno != EEXIST || attempt >= 100))
            return errno == ENOSPC || errno == EIO ? kIoWriteFailed : OpenFailure(errno, path);
        if (fd < 0) continue;
        // Locked at once, not waited for. Between the making and the lock
        // another writer's cleanup may have found the file unheld (writers
        // of one file meet only when its lock file was got around): then
        // the name is given up, to that cleanup or removed here, and
        // another made. A file system that keeps no locks leaves the file
        // unguarded, as there is nothing to guard it with.
        // Still linked once locked, it is still at its name: nothing but
        // such a cleanup, or a file renamed onto a name nobody else uses,
        // takes the name away, and either leaves it unlinked. So the look
        // just made serves, without a look at the name.
        if (SysLock(fd, F_WRLCK, kLockBase, 1, false) != 0) {
            if ((errno != EAGAIN && errno != EACCES) || attempt >= 100) break;
        } else {
            if (SysFstat(fd, made) != 0 || made.st_nlink > 0) break;
        }
        struct stat held;
        if (SysFstat(fd, held) == 0 && StillNamed(path, held)) SysUnlink(path);
        SysClose(fd);
        fd = -1;
        if (attempt >= 100) return kIoAccessDenied;
    }
    return kIoOk;
}

// The scratch file given what the target has (`targetSt`, where
// `targetExists`), or, for a file made new, what any new file would.
IoResult TakeTargetsLook(int fd, const std::string& target, bool targetExists, const struct stat& targetSt,
                         const struct stat& made) {
    if (targetExists && !S_ISLNK(targetSt.st_mode)) {
        // Made with the target's owner, group and mode already (the usual
        // case), it needs no call more.
        bool asTarget = made.st_mode != 0 && made.st_uid == targetSt.st_uid && made.st_gid == targetSt.st_gid &&
                        (made.st_mode & 07777) == (targetSt.st_mode & 07777);
        return asTarget ? kIoOk : TakeOwnerAndMode(fd, targetSt);
    }
    // A file made new gets the mode any new file would: the other agents
    // read it too.
    mode_t mask = umask(0);
    umask(mask);
    if (SysChmod(fd, 0666 & ~mask) != 0) return FromErrno(errno, kIoWriteFailed);
    ShareWithDirectoryGroup(fd, target);
    return kIoOk;
}

}  // namespace

IoResult CreateScratch(RecordFile& scratch, std::string_view targetDos, uint32_t recordSize) {
    if (IsOpen(scratch)) DiscardScratch(scratch);
    scratch = RecordFile{};
    Resolved name = Resolve(targetDos);
    if (name.error) return name.error;
    std::string target;
    bool missing = false;
    struct stat targetSt;
    if (IoResult refused = FollowLinks(name.host, target, &missing, &targetSt)) return refused;
    std::string dir = DirectoryOf(target);
    std::string base = BaseNameOf(target);
    bool targetExists = targetSt.st_mode != 0;
    if (!targetExists && !missing) {
        // The look at the end of the chain failed for another reason than
        // a missing file: asked once more, for the reason.
        if (SysLstat(target, targetSt) == 0)
            targetExists = true;
        else if (errno != ENOENT)
            return FromErrno(errno, kIoReadPastEnd);
    }
    // A named pipe, a device or a directory at the target's name is nobody's
    // old copy of the file: it is not replaced (a device through a link
    // would be, where it stands), and says what it is.
    if (targetExists && !S_ISREG(targetSt.st_mode) && !S_ISLNK(targetSt.st_mode))
        return NotAFileAt(name.host, targetSt);

    RemoveAbandonedScratch(dir, base);

    // Never more open to others than the target is, but no less either: a
    // colleague's next save must be able to open a scratch file left by a
    // station that died, to see that nobody holds it.
    int fd;
    std::string path;
    struct stat made{};
    mode_t mode = targetExists ? targetSt.st_mode & 0666 : 0666;
    if (IoResult r = MakeLockedScratch(dir, base, mode, fd, path, made)) return r;
    if (IoResult r = TakeTargetsLook(fd, target, targetExists, targetSt, made)) {
        SysClose(fd);
        SysUnlink(path);
        return r;
    }
    AdoptDescriptor(scratch, fd, path, recordSize, true, 0);
    scratch.replaces = target;
    return kIoOk;
}

namespace {

// The rename of a replace that must find the version read in place. The
// target that was read is locked (waited for: the others hold it only for
// their own look and rename) and looked at under the lock: still that
// version, and still at the target's name. A target that was missing is
// renamed onto only while nothing stands there, which the kernel decides;
// where the file system cannot say, a look just before serves.
// With a version update, the version recorded beside the station lock must
// still be the one the save started from; the next one is then recorded as
// pending, on the disk, before the rename, and as done after it. A station
// that lost its lock to another (a network cut) finds the other's save
// recorded here even where its own view of the data file lags behind.
IoResult BeforeRename(const VersionUpdate* update) {
    if (!update) return kIoOk;
    SavedVersion now;
    if (IoResult r = ReadSavedVersion(*update->lock, now)) return r;
    if (now.known && (!update->startedFrom.known || now.generation != update->startedFrom.generation))
        return kIoChangedElsewhere;
    SavedVersion pending = update->next;
    pending.pending = true;
    return RecordSavedVersion(*update->lock, pending, true);
}

// Whether a name now leads to the file open on `fd` (its look in `held`):
// after a rename, that the file renamed was the scratch file written, and
// not one that somebody put at its name meanwhile. The scratch file's name
// is in a directory the group may write, so it is taken for nothing more
// than a name. A look that fails for any other reason than a missing name
// cannot tell, and the rename, which succeeded, stands.
bool NameLeadsTo(const std::string& path, int fd, struct stat& held) {
    held = {};
    if (fd < 0) return true;
    struct stat named;
    if (SysLstat(path, named) != 0) return errno != ENOENT;
    if (SysFstat(fd, held) != 0) return true;
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Once renamed the save is done whatever follows; a record that could not
// be written stays pending, which the next station resolves. The record
// names the new file as it now stands (`renamed`, the scratch file's look
// after the rename): its inode, and its time of change after the rename,
// which no older file shows.
void AfterRename(const VersionUpdate* update, const struct stat& renamed) {
    if (!update) return;
    SavedVersion done = update->next;
    done.pending = false;
    if (!done.versions.empty() && renamed.st_ino != 0) {
        done.versions[0].inode = uint64_t(renamed.st_ino);
        done.versions[0].changedNs = ChangedNs(renamed);
    }
    RecordSavedVersion(*update->lock, done, false);
}

// A change within this long of a look may leave the file's times as they
// were: the coarsest clock a file system keeps them by (FAT's two seconds;
// the others tick every few milliseconds), unless it keeps fine times of
// change (FineChangeTimes).
constexpr int64_t kTickNs = 2000000000;

// The checksum of an open file's bytes and how many there are, read
// afresh. Where clients cache (`pastCaches`), through a descriptor of its
// own on the same file opened for direct I/O, so that the server's bytes
// answer and not what this host's client still holds; where direct I/O is
// not to be had, through the file's own descriptor.
bool SumOfHeld(int fd, bool pastCaches, uint64_t& length, uint64_t& sum) {
    constexpr size_t kBlock = size_t(1) << 20;
    static uint8_t* block = static_cast<uint8_t*>(std::aligned_alloc(4096, kBlock));
    int own = pastCaches ? SysOpen("/proc/self/fd/" + std::to_string(fd), O_RDONLY | O_DIRECT | O_NOCTTY) : -1;
    int from = own >= 0 ? own : fd;
    ContentSum running;
    StartSum(running);
    bool read = block != nullptr;
    for (uint64_t at = 0; read;) {
        ssize_t got = SysRead(from, block, kBlock, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && own >= 0 && at == 0 && errno == EINVAL) {
            // Taken at the open, refused at the read: the file's own descriptor.
            SysClose(own);
            own = -1;
            from = fd;
            continue;
        }
        if (got < 0) read = false;
        if (got <= 0) break;
        AddToSum(running, block, size_t(got));
        at += uint64_t(got);
        // A direct read ends off the alignment that direct I/O wants only
        // at the end of the file: asked again it would be refused.
        if (own >= 0 && at % 4096 != 0) break;
    }
    if (own >= 0) SysClose(own);
    length = running.length;
    sum = FinishSum(running);
    return read;
}

}  // namespace

bool HeldIsVersion(int fd, const struct stat& held, const std::string& path, const FileVersion& read,
                   bool sumWithinTick) {
    FileIdentity now = IdentityOf(held);
    if (now.device != read.identity.device || now.inode != read.identity.inode) return false;
    const int64_t changed = ChangedNs(held);
    bool looksSame = now == read.identity && changed == read.changedNs;
    int64_t modified = now.modifiedSec * 1000000000 + now.modifiedNsec;
    bool withinTick = read.readAtNs - std::max(modified, changed) < kTickNs && !FineChangeTimes(path);
    // A client of a network file system may show the size and times of a
    // file as they stood a while ago, and its bytes too: there only the
    // server's bytes tell, where the reader knows the sum of what it read.
    const bool caches = ClientsCache(path);
    if (looksSame && (!sumWithinTick || (!withinTick && !caches))) return true;
    if (!read.summed) return looksSame;
    uint64_t length = 0, sum = 0;
    return SumOfHeld(fd, caches, length, sum) && length == read.identity.size && sum == read.sum;
}

IoResult StillTheVersion(RecordFile& file, const FileVersion& read, bool sumWithinTick) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult r = Flush(file)) return r;
    struct stat st;
    if (SysFstat(file.fd, st) != 0) return FromErrno(errno, kIoReadPastEnd);
    return read.exists && HeldIsVersion(file.fd, st, file.hostPath, read, sumWithinTick) ? kIoOk : kIoChangedElsewhere;
}

namespace {

// The rename of `from` to `target` while the file read, at `guarded` (the
// target itself, or the data file beside its index), is still the version
// `read`, looked at under its guard.
IoResult RenameIfUnchanged(const std::string& from, const std::string& target, const std::string& guarded,
                           const FileVersion& read, const VersionUpdate* update, int renamed, bool indexFollows) {
    if (!read.exists) {
        if (IoResult r = BeforeRename(update)) return r;
        int done = SysRenameNoReplace(from, target);
        if (done != 0 && errno == EEXIST) return kIoChangedElsewhere;
        if (done != 0 && errno != EINVAL && errno != ENOSYS) return FromErrno(errno, kIoWriteFailed);
        if (done != 0) {
            struct stat st;
            if (SysLstat(target, st) == 0) return kIoChangedElsewhere;
            if (SysRename(from, target) != 0) return FromErrno(errno, kIoWriteFailed);
        }
        struct stat written{};
        if (!NameLeadsTo(target, renamed, written)) return kIoNotSaved;
        AfterRename(update, written);
        return kIoOk;
    }
    // Open for writing where the station may, for the exclusive lock; where
    // it may only read, a shared lock still waits out a writer's look.
    int fd = SysOpen(guarded, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    bool exclusive = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = SysOpen(guarded, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    // Gone, or a link put in its place: the version read is not there.
    if (fd < 0) return errno == ENOENT || errno == ELOOP ? kIoChangedElsewhere : FromErrno(errno, kIoWriteFailed);
    IoResult result = kIoOk;
    struct stat held, named;
    if (AwaitLock(fd, exclusive ? F_WRLCK : F_RDLCK, kReplaceGuard, 1) != 0 && errno != ENOLCK &&
        errno != EINVAL && errno != EOPNOTSUPP)
        result = errno == EAGAIN || errno == EACCES ? kIoLockTimedOut : FromErrno(errno, kIoWriteFailed);
    else if (SysFstat(fd, held) != 0)
        result = FromErrno(errno, kIoWriteFailed);
    else if (!HeldIsVersion(fd, held, guarded, read))
        result = kIoChangedElsewhere;
    else if (SysStat(guarded, named) != 0)
        result = errno == ENOENT ? kIoChangedElsewhere : FromErrno(errno, kIoWriteFailed);
    else if (named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        result = kIoChangedElsewhere;
    else
        result = BeforeRename(update);
    // The file the rename takes away, kept while its name still holds it.
    HistoryKeep kept;
    if (result == kIoOk && update && update->history)
        KeepReplaced(target, held, *update->history, indexFollows, kept);
    if (result == kIoOk && SysRename(from, target) != 0) result = FromErrno(errno, kIoWriteFailed);
    if (update && update->history) {
        if (result == kIoOk)
            PruneHistory(kept, *update->history);
        else
            DropKept(kept);
    }
    struct stat written{};
    if (result == kIoOk && !NameLeadsTo(target, renamed, written)) result = kIoNotSaved;
    if (result == kIoOk) AfterRename(update, written);
    SysClose(fd);  // and the lock with it, once the new file stands at the name and its version is recorded
    return result;
}

// Everything of a replace up to its rename: the scratch file on the disk
// (it was given its target's owner and mode when it was made, a moment
// before). Failing, the scratch file goes.
IoResult Ready(RecordFile& scratch) {
    if (!IsOpen(scratch)) return kIoNotOpen;
    IoResult result = Flush(scratch);
    if (result == kIoOk && SysSync(scratch.fd) != 0) result = FromErrno(errno, kIoWriteFailed);
    if (result != kIoOk) DiscardScratch(scratch);
    return result;
}

// The rename of a ready scratch file (with `read`, only over that version).
// It is renamed while still open and locked, so that no cleanup can take it
// for abandoned in between; everything is on the disk already, so the close
// that follows cannot lose anything. Failing, the scratch file goes.
IoResult Rename(RecordFile& scratch, const FileVersion* read, const VersionUpdate* update = nullptr,
                const std::string* guarded = nullptr, bool indexFollows = false) {
    IoResult result = kIoOk;
    if (read)
        result = RenameIfUnchanged(scratch.hostPath, scratch.replaces, guarded ? *guarded : scratch.replaces, *read,
                                   update, scratch.fd, indexFollows);
    else if (SysRename(scratch.hostPath, scratch.replaces) != 0)
        result = FromErrno(errno, kIoWriteFailed);
    else if (struct stat written{}; !NameLeadsTo(scratch.replaces, scratch.fd, written))
        result = kIoNotSaved;
    if (result != kIoOk) {
        DiscardScratch(scratch);
        return result;
    }
    scratch.hostPath.clear();
    scratch.replaces.clear();
    CloseFile(scratch);
    return kIoOk;
}

// Once a rename has happened the target is the new file, and the result
// must not say otherwise; but nor may it say "saved" while the new name
// could still be lost with the power, so a directory that would not be
// flushed is kIoNotOnDisk (FlushDirectoryOf).
IoResult Replace(RecordFile& scratch, const FileVersion* read, const VersionUpdate* update) {
    const std::string target = scratch.replaces;
    IoResult result = Ready(scratch);
    if (result == kIoOk) result = Rename(scratch, read, update);
    if (result == kIoOk) result = FlushDirectoryOf(target);
    return result;
}

}  // namespace

IoResult ReplaceWithScratch(RecordFile& scratch) { return Replace(scratch, nullptr, nullptr); }

IoResult ReplaceIfUnchanged(RecordFile& scratch, const FileVersion& read, const VersionUpdate* update) {
    return Replace(scratch, &read, update);
}

IoResult ReplacePair(RecordFile& first, const FileVersion& read, RecordFile& second, bool& firstReplaced,
                     const VersionUpdate* update) {
    firstReplaced = false;
    const std::string target = first.replaces, secondTarget = second.replaces;
    bool both = IsOpen(second);
    // An index alone goes in only beside the data file it was made from.
    bool alone = both && !IsOpen(first) && read.exists && !read.path.empty();
    IoResult result = IsOpen(first) ? Ready(first) : kIoOk;
    if (result == kIoOk && both) result = Ready(second);
    if (result == kIoOk && IsOpen(first)) {
        result = Rename(first, &read, update, nullptr, both);
        firstReplaced = result == kIoOk;
    }
    std::string data;
    if (result == kIoOk && alone && FollowLinks(read.path, data) != kIoOk) {
        DiscardScratch(second);
        result = kIoChangedElsewhere;
    }
    if (result == kIoOk && both) result = alone ? Rename(second, &read, nullptr, &data) : Rename(second, nullptr);
    // The first's directory is flushed even when the second's rename
    // failed: the first stands replaced, and the result says so already.
    IoResult flushed = firstReplaced ? FlushDirectoryOf(target) : kIoOk;
    bool secondRenamed = both && result == kIoOk;
    if (secondRenamed && flushed == kIoOk && (!firstReplaced || DirectoryOf(secondTarget) != DirectoryOf(target)))
        flushed = FlushDirectoryOf(secondTarget);
    if (result == kIoOk) result = flushed;
    DiscardScratch(first);
    DiscardScratch(second);
    return result;
}

void DiscardScratch(RecordFile& scratch) {
    std::string path = scratch.hostPath;
    if (IsOpen(scratch)) {
        scratch.bufferDirty = false;       // nothing of it is wanted
        CloseFile(scratch);
    }
    // Only a name this module made: a record file opened otherwise is no
    // scratch file and is never removed here.
    if (!path.empty() && !scratch.replaces.empty()) SysUnlink(path);
    scratch.hostPath.clear();
    scratch.replaces.clear();
}
