// The seam, inside the file module: one wrapper per system call the module
// makes, the loops that move a whole block, and the PC's error numbers for
// what the calls report. Internal to toolkit/files*.cpp; the rest of the
// programs reach files through toolkit/files.h alone.
//
// Each Sys* wrapper counts itself and takes the fault armed for it (ArmFault
// in files.h) before it calls the OS, so a test can stop at any one of them.
// A call that fails returns as the real one does and leaves errno saying
// why. Nothing in the module calls the OS for files except through these.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "toolkit/files.h"

int SysOpen(const std::string& path, int flags, mode_t mode = 0);
// open(2) through no symbolic link at all, neither at the end nor in the
// folders on the way (openat2, RESOLVE_NO_SYMLINKS): ELOOP where one stands.
// For a path whose links were judged and followed already (FollowLinks), so
// that a link put in a folder's place since changes nothing. Counted as an
// open.
int SysOpenNoLinks(const std::string& path, int flags, mode_t mode = 0);
int SysFchdir(int fd);
// Reads and writes are positioned (pread/pwrite): a record file keeps its
// position itself.
ssize_t SysRead(int fd, void* data, size_t length, uint64_t offset);
ssize_t SysWrite(int fd, const void* data, size_t length, uint64_t offset);
int SysFstat(int fd, struct stat& st);
int SysStat(const std::string& path, struct stat& st);
// The name itself, a symbolic link not followed.
int SysLstat(const std::string& path, struct stat& st);
// What a symbolic link says, as it says it.
bool SysReadlink(const std::string& path, std::string& target);
int SysTruncate(int fd, uint64_t length);
int SysSync(int fd);
int SysDataSync(int fd);                        // fdatasync(2)
int SysChmod(int fd, mode_t mode);
// The descriptor is gone afterwards whatever the outcome, as with close(2).
int SysChown(int fd, uid_t owner, gid_t group);
int SysClose(int fd);
int SysUnlink(const std::string& path);
// The kind of file system a path is on (statfs(2)'s f_type), and whether
// it is mounted read-only.
int SysFileSystemType(const std::string& path, int64_t& type, bool* readOnly = nullptr);
// The bytes a user who is not root may still take on the file system of a path.
int SysFreeBytes(const std::string& path, uint64_t& free);
int SysRename(const std::string& from, const std::string& to);
// rename(2) that never replaces what stands at `to` (renameat2 with
// RENAME_NOREPLACE): EEXIST when something does; EINVAL or ENOSYS where
// the file system or the kernel cannot say.
int SysRenameNoReplace(const std::string& from, const std::string& to);
// link(2): a second name for the file at `from`, never replacing what
// stands at `to` (EEXIST), and never following a link at `from`.
int SysLink(const std::string& from, const std::string& to);
int SysMkdir(const std::string& path, mode_t mode);
// access(2), by the real user: for what a check says of a folder.
int SysAccess(const std::string& path, int mode);
int SysChdir(const std::string& path);
bool SysGetcwd(std::string& cwd);
DIR* SysOpendir(const std::string& path);
dirent* SysReaddir(DIR* dir);
// A write at the stream's own position, for devices and pipes.
ssize_t SysWriteStream(int fd, const void* data, size_t length);
// A read at the stream's own position, for the pipe a command reports on.
ssize_t SysReadStream(int fd, void* data, size_t length);
// pipe2 with O_CLOEXEC.
int SysPipe(int ends[2]);
// The descriptor's status flags (fcntl F_GETFL/F_SETFL), for O_NONBLOCK.
int SysSetBlocking(int fd, bool blocking);
// poll(2): up to timeoutMs (-1 for ever); EINTR is reported, not retried.
int SysPoll(struct pollfd* fds, unsigned count, int timeoutMs);
void SysClosedir(DIR* dir);
// A record lock held by the kernel on `length` bytes at `start`: F_RDLCK,
// F_WRLCK or F_UNLCK. Open-file-description locks where the platform has
// them (a second descriptor of the same process cannot drop them), else
// POSIX record locks. Without `wait` a lock held elsewhere fails at once
// with EAGAIN or EACCES.
int SysLock(int fd, short type, uint64_t start, uint64_t length, bool wait);
// The type of a lock that stands in the way of one of `type` on those bytes
// (F_RDLCK or F_WRLCK), F_UNLCK when none does; -1 when it cannot be asked.
int SysLockInTheWay(int fd, short type, uint64_t start, uint64_t length);

// pread/pwrite until everything has moved; a short count is retried. A read
// that meets the end of the file succeeds with what it got. With `least`, a
// short count once that much is in hand is taken for the end: a regular
// file is read short only there, and asking once more to be told so is a
// round trip to the server on a network file system.
bool ReadFully(int fd, uint8_t* data, size_t length, uint64_t offset, size_t& got, size_t least = SIZE_MAX);
bool WriteFully(int fd, const uint8_t* data, size_t length, uint64_t offset);

// A regular file read whole, at most `most` bytes (a larger one is a read
// error, 100); anything else at the name is kIoNotRegularFile, never waited
// on. ReadSetupFile is this; ReadWholeFile refuses a larger file unread.
IoResult ReadRegularFile(std::string_view dosName, std::string& contents, size_t most);
// A file refused as larger than its reader takes: kIoTooLarge, its name
// and size kept for LastRefusedSize.
IoResult RefuseTooLarge(std::string_view name, uint64_t size, uint64_t most);

// How a file stands, as FileIdentity tells it, from what fstat or stat said.
FileIdentity IdentityOf(const struct stat& st);
// The time of a file's last change of any kind, in ns.
int64_t ChangedNs(const struct stat& st);
// The version of the file that fstat or stat described, at `path`, as of now.
FileVersion VersionOf(const struct stat& st, const std::string& path);
// Whether the file held open on `fd` (fstat: `held`), at `path`, is still
// the version `read`: see StillTheVersion in files.h.
bool HeldIsVersion(int fd, const struct stat& held, const std::string& path, const FileVersion& read,
                   bool sumWithinTick = true);

// A file this program has just made at `path`, on its descriptor: in a
// directory that its group may write, the file is the group's too, given
// the directory's group where the user is in it and read and write for the
// group whatever the umask, as a shared folder's inherited permissions
// give. Elsewhere it keeps what the umask gave. Failures leave it as it is.
void ShareWithDirectoryGroup(int fd, const std::string& path);

// The history's part of a replace (files_history.cpp). KeepReplaced, under
// the replace's guard just before the rename, keeps the file that the
// rename takes away (`data`, its look `held`) as the next version; the
// rename failing, DropKept takes it back; the rename done, PruneHistory
// lets the oldest go and says the number kept.
struct HistoryNames {                      // which names of a number stand in the folder
    bool note = false, data = false, index = false;
};
struct HistoryKeep {
    std::string folder;                    // empty: nothing kept
    std::string dataExt, indexExt;
    uint64_t number = 0;
    uint64_t size = 0;                     // of the file kept
    std::map<uint64_t, HistoryNames> listing;
};
// The index is kept as a second name where the save replaces it too
// (`indexFollows`), and as a copy where it stays: a name of the file in
// use, it may yet be written over in place (a restore with cp).
void KeepReplaced(const std::string& data, const struct stat& held, const HistoryKeeping& history, bool indexFollows,
                  HistoryKeep& keep);
void DropKept(HistoryKeep& keep);
void PruneHistory(HistoryKeep& keep, const HistoryKeeping& history);

// The directory that holds `path` flushed, so that the names made, renamed
// or removed in it outlive a power cut: 0, also where the file system
// keeps no such flush (it refuses the call as not supported), else
// kIoNotOnDisk.
IoResult FlushDirectoryOf(const std::string& path);
// Whether a failed flush (errno) only says that the file system keeps none.
bool FlushNotSupported(int err);

// The PC's number for a failed call; `otherwise` for the failures that only
// the operation can name (a read error is 100, a write error 101).
IoResult FromErrno(int err, IoResult otherwise);

// A record file on a descriptor opened here in the module (a scratch file
// made exclusively), as OpenExisting would have left it.
void AdoptDescriptor(RecordFile& file, int fd, const std::string& host, uint32_t recordSize, bool writable,
                     uint64_t size);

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
