// Locks between stations (see locks.h): the station lock on a data file's
// lock file, with the note of who holds it, and record locks.
//
// Every lock is a kernel record lock on bytes from kLockBase on, past the
// data of any file, taken through the seam. The lock file is opened without
// following a link and must be a regular file. It holds the version the last
// save recorded (version.cpp), then the holder's note, one line "user
// host seconds pid", written after the lock is taken and cut off before it
// is given up. Nobody decides anything from the note; it is read past a
// network client's caches, since the station that wrote it may be on
// another host.
#include "toolkit/storage/locks.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>

#include "toolkit/process/signals.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/sys.h"
#include "toolkit/storage/version.h"
#include "toolkit/text/text.h"

namespace {

bool HeldElsewhere(int err) { return err == EAGAIN || err == EACCES; }

int64_t lockWaitMs = 5000;
int64_t noteWaitMs = -1;  // -1: 0.5 s, or 2.5 s where clients cache (AwaitHolder)

std::string UserName() {
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    return std::to_string(geteuid());
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "?";
    return name;
}

// A field of the note is a word: printable ASCII as PrintableAscii
// (toolkit/text.h) takes it, but without the blank, since a blank would
// split the note's line into one field more. `stand` for every other byte.
std::string NoteWord(std::string text, char stand) {
    for (char& c : text)
        if (c == ' ' || !IsPrintableAscii(c)) c = stand;
    return text;
}

// The note stays within what the screens can show; a name with blanks
// (which neither a user nor a host name has) would split the line.
std::string NoteField(std::string text) {
    text = NoteWord(text, '_');
    if (text.size() > 64) text.resize(64);
    return text;
}

// Whoever may write the lock file may write its note: what is read back is
// shown to agents on their screens and terminals, so every byte that
// WriteNote never writes (a control character, escape sequences among them,
// and anything past ASCII) is shown as "?".
std::string ShownNoteField(const char* field) { return NoteWord(field, '?'); }

// The note after the version line; a lock file without one (new, or of an
// earlier release) is given a blank one first, so that the note always
// stands at the same place.
void WriteNote(int fd, uint64_t size) {
    if (size < kVersionBytes) {
        std::string blank(kVersionBytes - 1, ' ');
        blank += '\n';
        if (!WriteFully(fd, reinterpret_cast<const uint8_t*>(blank.data()), blank.size(), 0)) return;
    }
    std::string line = NoteField(UserName()) + " " + NoteField(HostName()) + " " +
                       std::to_string(int64_t(time(nullptr))) + " " + std::to_string(getpid()) + "\n";
    // A note left by a station that died is cut off first; otherwise there
    // is none (a call less on a network file system).
    if (size <= kVersionBytes || SysTruncate(fd, kVersionBytes) == 0)
        WriteFully(fd, reinterpret_cast<const uint8_t*>(line.data()), line.size(), kVersionBytes);
}

// A note is the holder's only while the process that wrote it runs: one
// that a station of this host left when it was killed names nobody. Of
// another host's process nothing can be seen from here; its note stands.
bool NoteIsCurrent(const char* host, long long pid) {
    if (NoteField(HostName()) != host) return true;
    struct stat process;
    return pid <= 0 || SysStat("/proc/" + std::to_string(pid), process) == 0 || errno != ENOENT;
}

// The holder's note into `holder`; false where there is a note, but one
// that is not current (it is then left out).
bool ReadNote(const std::string& path, LockHolder& holder) {
    holder = LockHolder{};
    std::string text;
    if (!ReadPastCaches(path, text, kVersionBytes + kNoteMost) || text.size() <= kVersionBytes) return true;
    std::string line = text.substr(kVersionBytes);
    line = line.substr(0, line.find('\n'));
    char user[65] = {}, host[65] = {};
    long long since = 0, pid = 0;
    int fields = std::sscanf(line.c_str(), "%64s %64s %lld %lld", user, host, &since, &pid);
    if (fields < 3) return true;
    if (!NoteIsCurrent(host, fields == 4 ? pid : 0)) return false;
    holder.user = ShownNoteField(user);
    holder.host = ShownNoteField(host);
    holder.since = since;
    return true;
}

// Where no lock file can be made, the data file itself carries the lock; it
// is rewritten in place there, never replaced, so every station meets the
// same file. A data file that this station cannot write needs no guard.
// There is no note there: a read lock (which any reader of the data file
// may take, and no station does) is told as held by nobody named.
IoResult LockTheDataFile(StationLock& lock, const std::string& data, LockHolder& holder) {
    int fd = SysOpen(data, O_RDWR | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return kIoOk;
    if (SysLock(fd, F_WRLCK, kLockBase, 1, false) != 0) {
        int err = errno;
        if (HeldElsewhere(err) && SysLockInTheWay(fd, F_WRLCK, kLockBase, 1) == F_RDLCK) holder.unnamed = true;
        SysClose(fd);
        return HeldElsewhere(err) ? kIoLockViolation : FromErrno(err, kIoAccessDenied);
    }
    lock.fd = fd;
    lock.onLockFile = false;
    return kIoOk;
}

}  // namespace

void SetLockWait(int64_t ms) { lockWaitMs = ms; }
void SetNoteWait(int64_t ms) { noteWaitMs = ms; }

// Tried at once, then again, more slowly, until the wait is over or an
// interrupt held by a rewrite came: EAGAIN (or EINTR) then, so that the
// caller can tell a held lock from one that a file system keeps not.
int AwaitLock(int fd, short type, uint64_t start, uint64_t length) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs);
    for (int pause = 1;; pause = std::min(pause * 2, 20)) {
        if (SysLock(fd, type, start, length, false) == 0) return 0;
        if (!HeldElsewhere(errno)) return -1;
        if (InterruptHeld() || std::chrono::steady_clock::now() >= until) {
            errno = EAGAIN;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}

std::string BesideWithExtension(const std::string& data, const char* extension) {
    std::string dir = DirectoryOf(data), base = BaseNameOf(data);
    size_t dot = base.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    bool lower = false, upper = false;
    for (char c : base) {
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    std::string ext = extension;
    if (lower && !upper) ext = LowerCase(ext);
    return (dir == "/" ? "/" : dir + "/") + stem + "." + ext;
}

// The lock file beside the host path of a data file, links followed.
std::string LockFilePath(const std::string& data) { return BesideWithExtension(data, "LCK"); }

namespace {

// Why the lock file could not be opened (`err`), in `lock.refused` where
// it is a fault of the file's set-up; a directory that takes no new file is
// served by a lock on the data file itself.
IoResult LockFileRefused(StationLock& lock, const std::string& path, const std::string& data, int err,
                         LockHolder& holder) {
    struct stat st;
    bool exists = SysLstat(path, st) == 0;
    if (err == EACCES || err == EROFS || err == EPERM) {
        // A directory that takes no new file; an existing lock file that
        // cannot be written is a fault of its set-up, reported as such.
        if (!exists && errno == ENOENT) return LockTheDataFile(lock, data, holder);
    }
    if (exists && S_ISLNK(st.st_mode))
        lock.refused = "is a symbolic link";
    else if (exists && !S_ISREG(st.st_mode))
        lock.refused = "is not a regular file";
    else if (exists && (err == EACCES || err == EROFS || err == EPERM))
        lock.refused = "cannot be written";
    return err == ELOOP ? kIoAccessDenied : FromErrno(err, kIoAccessDenied);
}

// A lock refused (`err`): the holder's note read into `holder`, or the lock
// taken after all; the last error, 0 when it was taken.
//
// The holder writes its note just after it takes the lock, and a command
// holds it for a moment only: a station refused in between waits a moment
// for the note, and where the note is gone again the holder is done, and
// the lock is tried once more. A network client reads no further than the
// size it last knew of the file for as long as its attribute cache holds
// (GlusterFS: a second by default), so there the wait outlasts that.
//
// A lock that a station holds is a write lock, and its note is current; a
// read lock (a process of whoever may read the lock file), or a lock beside
// a note that nobody current wrote, is held by a process that gives no name.
int AwaitHolder(int fd, const std::string& path, LockHolder& holder, int err) {
    const int64_t waitMs = noteWaitMs >= 0 ? noteWaitMs : ClientsCache(path) ? 2500 : 500;
    const int64_t looks = std::max<int64_t>(1, waitMs / 20);  // 20 ms apart
    bool current = true;
    for (int look = 0; HeldElsewhere(err) && look < looks; ++look) {
        current = ReadNote(path, holder);
        if (!holder.user.empty()) break;
        if (look > 0) {
            if (SysLock(fd, F_WRLCK, kLockBase, 1, false) == 0) return 0;
            err = errno;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (HeldElsewhere(err) && (!current || SysLockInTheWay(fd, F_WRLCK, kLockBase, 1) == F_RDLCK)) {
        holder = LockHolder{};
        holder.unnamed = true;
    }
    return err;
}

// A new (or cleared) lock file: the data file's group and mode, so that
// every agent who may change the data may take its lock; in a directory its
// group may write, the group's whatever the umask, so that a data file made
// under a umask of 022 locks no colleague out. Only the programs use the
// file: others than the group are given no access, since whoever may open
// it may lock it.
void ShareLikeDataFile(int fd, const std::string& path, const std::string& data) {
    struct stat dataSt, made;
    if (SysLstat(data, dataSt) == 0 && S_ISREG(dataSt.st_mode)) {
        SysChown(fd, uid_t(-1), dataSt.st_gid);
        SysChmod(fd, dataSt.st_mode & 0660);
    } else if (SysFstat(fd, made) == 0) {
        SysChmod(fd, made.st_mode & 0660);  // no data file yet: as the umask made it, but for others
    }
    ShareWithDirectoryGroup(fd, path);
}

// A lock file is written (the note) and cut (when the lock goes): one that
// is another name of some other file, a hard link planted at its name to a
// file of the agent's own, must not be. A second name that a backup made
// with hard links (cp -al, and the tools that work that way) gave the lock
// file itself is no such thing: that file has the lock file's own layout, a
// line of kVersionBytes (a record, or blanks) to begin with, which no other
// file of the agent's has. The layout is read only for a file with more
// than one name.
bool HasLockFileLayout(int fd, const struct stat& st) {
    // Once used, a lock file is never shorter than its record's line.
    if (uint64_t(st.st_size) < kVersionBytes) return false;
    char line[kVersionBytes];
    size_t got = 0;
    if (!ReadFully(fd, reinterpret_cast<uint8_t*>(line), sizeof line, 0, got) || got < sizeof line) return false;
    if (line[kVersionBytes - 1] != '\n') return false;
    if (std::string_view(line, 8) == "version ") return true;
    for (size_t i = 0; i + 1 < kVersionBytes; ++i)
        if (line[i] != ' ') return false;
    return true;
}

const char* LockFileFault(int fd, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (st.st_nlink != 1 && !HasLockFileLayout(fd, st)) return "has another name (a hard link)";
    return nullptr;
}

IoResult TryLockOnce(StationLock& lock, std::string_view dataDos, LockHolder& holder) {
    holder = LockHolder{};
    Resolved name = Resolve(dataDos);
    if (name.error) return name.error;
    lock.lockFile.clear();
    lock.refused.clear();
    std::string data;
    if (IoResult refused = FollowLinks(name.host, data)) return refused;
    std::string path = LockFilePath(data);
    lock.lockFile = BaseNameOf(path);
    int fd = SysOpen(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0) return LockFileRefused(lock, path, data, errno, holder);
    // Looked at once the lock is had (so that it is what another station
    // may have saved since), or where it is not, for why.
    struct stat st{};
    if (SysLock(fd, F_WRLCK, kLockBase, 1, false) != 0) {
        int err = AwaitHolder(fd, path, holder, errno);
        if (err != 0) {
            if (!HeldElsewhere(err) && SysFstat(fd, st) == 0 && !S_ISREG(st.st_mode))
                lock.refused = "is not a regular file";
            else if (!HeldElsewhere(err) && err != ESTALE)
                lock.refused = "cannot be locked here";
            SysClose(fd);
            return HeldElsewhere(err) ? kIoLockViolation : FromErrno(err, kIoAccessDenied);
        }
        holder = LockHolder{};
    }
    bool known = SysFstat(fd, st) == 0;
    int lookErr = errno;
    if (known && st.st_nlink == 0) {
        // Removed between its open and its lock: no station meets this
        // file any more. Looked up afresh, as a stale handle is.
        lock.refused = "was removed while it was being locked";
        SysClose(fd);
        return kIoStaleHandle;
    }
    const char* fault = known ? LockFileFault(fd, st) : nullptr;
    if (!known || fault) {
        if (fault) lock.refused = fault;
        SysClose(fd);
        return known ? kIoAccessDenied : FromErrno(lookErr, kIoAccessDenied);
    }
    if (st.st_size == 0)
        ShareLikeDataFile(fd, path, data);
    else if ((st.st_mode & 0007) && st.st_uid == geteuid())
        SysChmod(fd, st.st_mode & 07770);  // one made by an earlier release: others lose their access
    WriteNote(fd, uint64_t(st.st_size));
    // A network client may hold the note back (GlusterFS's write-behind)
    // where another host cannot read it: it goes to the server at once.
    if (ClientsCache(path)) SysDataSync(fd);
    lock.fd = fd;
    lock.onLockFile = true;
    lock.path = path;
    lock.device = uint64_t(st.st_dev);
    lock.inode = uint64_t(st.st_ino);
    return kIoOk;
}

}  // namespace

// A lock file that another host made anew since this one looked it up
// (ESTALE on a network file system): once more, from its name afresh.
IoResult TryLockDataFile(StationLock& lock, std::string_view dataDos, LockHolder& holder) {
    if (lock.fd >= 0) return kIoOk;
    IoResult result = TryLockOnce(lock, dataDos, holder);
    if (result == kIoStaleHandle) result = TryLockOnce(lock, dataDos, holder);
    return result;
}

bool LockFileUsable(std::string_view dataDos, std::string& lockFile, std::string& why) {
    lockFile.clear();
    why.clear();
    Resolved name = Resolve(dataDos);
    if (name.error) return true;  // said by what reads the data file
    std::string data;
    if (FollowLinks(name.host, data) != kIoOk) return true;
    std::string path = LockFilePath(data);
    lockFile = BaseNameOf(path);
    struct stat st;
    if (SysLstat(path, st) != 0) return true;  // made by the first save
    if (S_ISLNK(st.st_mode)) {
        why = "is a symbolic link";
        return false;
    }
    int fd = SysOpen(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = S_ISREG(st.st_mode) ? "cannot be written" : "is not a regular file";
        return false;
    }
    const char* fault = SysFstat(fd, st) == 0 ? LockFileFault(fd, st) : nullptr;
    SysClose(fd);
    if (fault) why = fault;
    return fault == nullptr;
}

void UnlockDataFile(StationLock& lock) {
    if (lock.fd < 0) return;
    if (lock.onLockFile) SysTruncate(lock.fd, kVersionBytes);  // the note goes with the lock
    SysClose(lock.fd);                             // and the kernel's lock with the descriptor
    lock.fd = -1;
    lock.path.clear();
}

bool HoldPairForSaving(StationLock& lock) {
    return lock.fd < 0 || AwaitLock(lock.fd, F_WRLCK, kPairByte, 1) == 0 || !HeldElsewhere(errno);
}

void ReleasePair(StationLock& lock) {
    if (lock.fd >= 0) SysLock(lock.fd, F_UNLCK, kPairByte, 1, false);
}

bool HoldPairForReading(PairReading& hold, std::string_view dataDos) {
    ReleasePair(hold);
    Resolved name = Resolve(dataDos);
    if (name.error) return true;
    std::string data;
    if (FollowLinks(name.host, data) != kIoOk) return true;  // nothing is read through it either
    std::string lockFile = LockFilePath(data);
    // The lock file where there is one; where the directory took none, the
    // data file carries the station lock and so the pair.
    int fd = SysOpen(lockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) fd = SysOpen(data, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return true;
    struct stat st;
    bool usable = SysFstat(fd, st) == 0 && S_ISREG(st.st_mode);
    if (!usable || AwaitLock(fd, F_RDLCK, kPairByte, 1) != 0) {
        bool outlasted = usable && HeldElsewhere(errno);
        SysClose(fd);
        return !outlasted;
    }
    hold.fd = fd;
    return true;
}

void ReleasePair(PairReading& hold) {
    if (hold.fd < 0) return;
    SysClose(hold.fd);
    hold.fd = -1;
}

IoResult LockRecords(RecordFile& file, uint64_t first, uint64_t count, bool exclusive) {
    if (!IsOpen(file)) return kIoNotOpen;
    // What the buffer holds was read before the lock, perhaps before another
    // station's write: under the lock the records come from the file again.
    if (IoResult r = Flush(file)) return r;
    uint64_t at = file.bufferStart + file.bufferPos;
    file.bufferStart = size_t(at);
    file.bufferFill = 0;
    file.bufferPos = 0;
    struct stat st;
    if (SysFstat(file.fd, st) != 0) return FromErrno(errno, kIoAccessDenied);
    file.fileSize = uint64_t(st.st_size);
    // A shared lock needs a descriptor open for reading, an exclusive one
    // for writing; OpenForReading files can only share.
    short type = exclusive && file.writable ? F_WRLCK : F_RDLCK;
    if (AwaitLock(file.fd, type, kLockBase + first * file.recordSize, count * file.recordSize) != 0)
        return HeldElsewhere(errno) ? kIoLockTimedOut : FromErrno(errno, kIoAccessDenied);
    return kIoOk;
}

void UnlockRecords(RecordFile& file, uint64_t first, uint64_t count) {
    // A write under the lock is on its way to the file before the lock goes.
    if (IsOpen(file)) Flush(file);
    if (IsOpen(file)) SysLock(file.fd, F_UNLCK, kLockBase + first * file.recordSize, count * file.recordSize, false);
}
