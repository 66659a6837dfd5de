// The seam, inside the storage layer: one wrapper per system call the layer
// makes, the loops that move a whole block, and the PC's error numbers for
// what the calls report (seam.cpp, whose faults a test arms through
// seam.h). Only the files of toolkit/storage/ include this; the rest of the
// programs reach files through the storage layer's other headers.
//
// Each Sys* wrapper counts itself and takes the fault armed for it (ArmFault
// in seam.h) before it calls the OS, so a test can stop at any one of them.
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

#include "toolkit/storage/results.h"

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
int SysChown(int fd, uid_t owner, gid_t group);
// The descriptor is gone afterwards whatever the outcome, as with close(2).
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

// The PC's number for a failed call; `otherwise` for the failures that only
// the operation can name (a read error is 100, a write error 101).
IoResult FromErrno(int err, IoResult otherwise);
