// The seam: the fault a test arms, the Sys* wrappers through which every
// file system call of the programs passes, and the error numbers.
//
// A call is counted before anything else happens in it, and the count
// restarts with each ArmFault, so a test that sweeps k = 1, 2, ... meets
// every call of an operation in the order the operation makes them. A fault
// fires once; a crash ends the process inside the call, before the OS sees it.
#include "toolkit/storage/seam.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "toolkit/storage/results.h"
#include "toolkit/storage/sys.h"

namespace {

constexpr IoResult kIoNotSameDevice = 17;

struct SeamState {
    long calls = 0;
    long armedAt = 0;
    Fault armed = Fault::None;
    SeamWatcher watcher = nullptr;
};

SeamState seam;

// Counts the call and hands back the fault armed for it, once; a watcher
// hears of the call first.
Fault EnterSeam(const SeamCall& call = SeamCall{}) {
    if (seam.watcher) seam.watcher(call);
    ++seam.calls;
    if (seam.armed == Fault::None || seam.calls != seam.armedAt) return Fault::None;
    Fault fault = seam.armed;
    seam.armed = Fault::None;
    if (fault == Fault::Crash) raise(SIGKILL);  // a power cut: nothing after this call happens
    if (fault == Fault::Terminate) {
        raise(SIGTERM);  // what the process does with it is its own affair
        return Fault::None;
    }
    return fault;
}

// The watcher told what a watched call did; errno is kept for the caller.
template <typename R>
R LeaveSeam(SeamCall call, R result) {
    if (!seam.watcher) return result;
    int err = errno;
    call.done = true;
    call.result = long(result);
    if (call.kind == SeamCallKind::Open) call.fd = int(result);
    seam.watcher(call);
    errno = err;
    return result;
}

// True when the fault makes the whole call fail; errno is then set.
bool SeamFails(Fault fault) {
    if (fault == Fault::DiskFull) {
        errno = ENOSPC;
        return true;
    }
    if (fault == Fault::IoError) {
        errno = EIO;
        return true;
    }
    if (fault == Fault::StaleHandle) {
        errno = ESTALE;
        return true;
    }
    return false;
}

// A short transfer moves half of what was asked; a single byte cannot be cut.
size_t SeamLength(Fault fault, size_t length) {
    return fault == Fault::ShortWrite && length > 1 ? length / 2 : length;
}

}  // namespace

int SysOpen(const std::string& path, int flags, mode_t mode) {
    SeamCall call{.kind = SeamCallKind::Open, .path = &path, .flags = flags};
    if (SeamFails(EnterSeam(call))) return -1;
    return LeaveSeam(call, ::open(path.c_str(), flags | O_CLOEXEC, mode));
}

int SysOpenNoLinks(const std::string& path, int flags, mode_t mode) {
    SeamCall call{.kind = SeamCallKind::Open, .path = &path, .flags = flags};
    if (SeamFails(EnterSeam(call))) return -1;
    open_how how{};
    how.flags = uint64_t(flags | O_CLOEXEC | O_NOFOLLOW);
    how.mode = flags & (O_CREAT | O_TMPFILE) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    // A kernel without openat2 (before Linux 5.6), or a sandbox that keeps
    // it out: the last component alone is kept from being a link.
    if (fd < 0 && (errno == ENOSYS || errno == E2BIG || errno == EPERM))
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    return LeaveSeam(call, int(fd));
}

int SysFchdir(int fd) {
    if (SeamFails(EnterSeam())) return -1;
    return ::fchdir(fd);
}

ssize_t SysRead(int fd, void* data, size_t length, uint64_t offset) {
    Fault fault = EnterSeam();
    if (SeamFails(fault)) return -1;
    return ::pread(fd, data, SeamLength(fault, length), off_t(offset));
}

ssize_t SysWrite(int fd, const void* data, size_t length, uint64_t offset) {
    SeamCall call{.kind = SeamCallKind::Write, .fd = fd};
    Fault fault = EnterSeam(call);
    if (SeamFails(fault)) return -1;
    return LeaveSeam(call, ::pwrite(fd, data, SeamLength(fault, length), off_t(offset)));
}

int SysFstat(int fd, struct stat& st) {
    if (SeamFails(EnterSeam())) return -1;
    return ::fstat(fd, &st);
}

int SysStat(const std::string& path, struct stat& st) {
    if (SeamFails(EnterSeam())) return -1;
    return ::stat(path.c_str(), &st);
}

int SysLstat(const std::string& path, struct stat& st) {
    if (SeamFails(EnterSeam())) return -1;
    return ::lstat(path.c_str(), &st);
}

bool SysReadlink(const std::string& path, std::string& target) {
    if (SeamFails(EnterSeam())) return false;
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0 || size_t(n) >= sizeof buf) return false;
    target.assign(buf, size_t(n));
    return true;
}

int SysTruncate(int fd, uint64_t length) {
    SeamCall call{.kind = SeamCallKind::Truncate, .fd = fd};
    if (SeamFails(EnterSeam(call))) return -1;
    return LeaveSeam(call, ::ftruncate(fd, off_t(length)));
}

int SysSync(int fd) {
    SeamCall call{.kind = SeamCallKind::Sync, .fd = fd};
    if (SeamFails(EnterSeam(call))) return -1;
    return LeaveSeam(call, ::fsync(fd));
}

int SysDataSync(int fd) {
    SeamCall call{.kind = SeamCallKind::Sync, .fd = fd};
    if (SeamFails(EnterSeam(call))) return -1;
    return LeaveSeam(call, ::fdatasync(fd));
}

int SysChmod(int fd, mode_t mode) {
    if (SeamFails(EnterSeam())) return -1;
    return ::fchmod(fd, mode);
}

int SysChown(int fd, uid_t owner, gid_t group) {
    if (SeamFails(EnterSeam())) return -1;
    return ::fchown(fd, owner, group);
}

int SysClose(int fd) {
    if (SeamFails(EnterSeam())) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return ::close(fd);
}

int SysFileSystemType(const std::string& path, int64_t& type, bool* readOnly) {
    if (SeamFails(EnterSeam())) return -1;
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0) return -1;
    type = int64_t(fs.f_type);
    if (readOnly) *readOnly = (fs.f_flags & ST_RDONLY) != 0;
    return 0;
}

int SysFreeBytes(const std::string& path, uint64_t& free) {
    if (SeamFails(EnterSeam())) return -1;
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0) return -1;
    free = uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
    return 0;
}

int SysUnlink(const std::string& path) {
    SeamCall call{.kind = SeamCallKind::Unlink, .path = &path};
    if (SeamFails(EnterSeam(call))) return -1;
    return LeaveSeam(call, ::unlink(path.c_str()));
}

int SysRename(const std::string& from, const std::string& to) {
    SeamCall call{.kind = SeamCallKind::Rename, .path = &from, .to = &to};
    if (SeamFails(EnterSeam(call))) return -1;
    return LeaveSeam(call, ::rename(from.c_str(), to.c_str()));
}

int SysRenameNoReplace(const std::string& from, const std::string& to) {
    SeamCall call{.kind = SeamCallKind::Rename, .path = &from, .to = &to};
    if (SeamFails(EnterSeam(call))) return -1;
    return LeaveSeam(call, ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

int SysLink(const std::string& from, const std::string& to) {
    SeamCall call{.kind = SeamCallKind::Link, .path = &from, .to = &to};
    if (SeamFails(EnterSeam(call))) return -1;
    return LeaveSeam(call, ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0));
}

int SysMkdir(const std::string& path, mode_t mode) {
    if (SeamFails(EnterSeam())) return -1;
    return ::mkdir(path.c_str(), mode);
}

int SysAccess(const std::string& path, int mode) {
    if (SeamFails(EnterSeam())) return -1;
    return ::access(path.c_str(), mode);
}

int SysChdir(const std::string& path) {
    if (SeamFails(EnterSeam())) return -1;
    return ::chdir(path.c_str());
}

bool SysGetcwd(std::string& cwd) {
    if (SeamFails(EnterSeam())) return false;
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return false;
    cwd = buf;
    return true;
}

DIR* SysOpendir(const std::string& path) {
    if (SeamFails(EnterSeam())) return nullptr;
    return ::opendir(path.c_str());
}

dirent* SysReaddir(DIR* dir) {
    if (SeamFails(EnterSeam())) return nullptr;
    return ::readdir(dir);
}

ssize_t SysWriteStream(int fd, const void* data, size_t length) {
    SeamCall call{.kind = SeamCallKind::Write, .fd = fd};
    Fault fault = EnterSeam(call);
    if (SeamFails(fault)) return -1;
    return LeaveSeam(call, ::write(fd, data, SeamLength(fault, length)));
}

ssize_t SysReadStream(int fd, void* data, size_t length) {
    Fault fault = EnterSeam();
    if (SeamFails(fault)) return -1;
    return ::read(fd, data, SeamLength(fault, length));
}

int SysPipe(int ends[2]) {
    if (SeamFails(EnterSeam())) return -1;
    return ::pipe2(ends, O_CLOEXEC);
}

int SysSetBlocking(int fd, bool blocking) {
    if (SeamFails(EnterSeam())) return -1;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    return ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

int SysPoll(struct pollfd* fds, unsigned count, int timeoutMs) {
    if (SeamFails(EnterSeam())) return -1;
    return ::poll(fds, nfds_t(count), timeoutMs);
}

void SysClosedir(DIR* dir) {
    EnterSeam();  // counted (and may crash) but cannot fail: the handle is released either way
    ::closedir(dir);
}

namespace {

// The bytes of a record lock; l_pid 0, as an open-file-description lock
// needs it.
struct flock LockSpan(short type, uint64_t start, uint64_t length) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(start);
    lock.l_len = off_t(length);
    return lock;
}

}  // namespace

int SysLock(int fd, short type, uint64_t start, uint64_t length, bool wait) {
    if (SeamFails(EnterSeam())) return -1;
    struct flock lock = LockSpan(type, start, length);
    int result;
#ifdef F_OFD_SETLK
    // l_pid must be 0 for an open-file-description lock.
    do result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR && wait);
    if (result == 0 || errno != EINVAL) return result;
    // A file system without them (an old kernel, some network mounts).
    lock.l_pid = 0;
#endif
    do result = ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock);
    while (result != 0 && errno == EINTR && wait);
    return result;
}

int SysLockInTheWay(int fd, short type, uint64_t start, uint64_t length) {
    if (SeamFails(EnterSeam())) return -1;
    struct flock lock = LockSpan(type, start, length);
    int result = -1;
#ifdef F_OFD_GETLK
    result = ::fcntl(fd, F_OFD_GETLK, &lock);
    if (result != 0 && errno == EINVAL) {
        lock.l_pid = 0;
        result = ::fcntl(fd, F_GETLK, &lock);
    }
#else
    result = ::fcntl(fd, F_GETLK, &lock);
#endif
    return result == 0 ? lock.l_type : -1;
}

bool ReadFully(int fd, uint8_t* data, size_t length, uint64_t offset, size_t& got, size_t least) {
    got = 0;
    while (got < length) {
        ssize_t n = SysRead(fd, data + got, length - got, offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;  // end of file
        got += size_t(n);
        if (got >= least) break;
    }
    return true;
}

bool WriteFully(int fd, const uint8_t* data, size_t length, uint64_t offset) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = SysWrite(fd, data + done, length - done, offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {  // no progress: the disk takes no more
            errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

IoResult FromErrno(int err, IoResult otherwise) {
    switch (err) {
    case ENOENT: return kIoNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kIoPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    case EBADF: return kIoAccessDenied;
    case EMFILE:
    case ENFILE: return kIoTooManyFiles;
    case EXDEV: return kIoNotSameDevice;
    case ESTALE: return kIoStaleHandle;
    default: return otherwise;
    }
}

// --- arming --------------------------------------------------------------------------

void ArmFault(long k, Fault fault) {
    seam.calls = 0;
    seam.armedAt = k;
    seam.armed = k > 0 ? fault : Fault::None;
}

void DisarmFault() { ArmFault(0, Fault::None); }

long FileCallCount() { return seam.calls; }

void WatchSeam(SeamWatcher watcher) { seam.watcher = watcher; }
