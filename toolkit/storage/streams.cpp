// Byte streams (see streams.h): printer files and devices, the pipes to and
// from a printing command, and the settings and set-up files read whole
// without waiting on what stands at their names.
//
// Everything is opened with O_NONBLOCK: a named pipe or a device at a
// printer's or a set-up file's name could otherwise hold the open itself
// until some other program came along. The program's end of a stream stays
// non-blocking; a child's end of a pipe is made blocking, as programs expect
// their standard input and error to be.
#include "toolkit/storage/streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/sys.h"
#include "toolkit/storage/whole.h"

namespace {

IoResult Failed(StreamFile& stream, int err, IoResult otherwise) {
    stream.error = err;
    return FromErrno(err, otherwise);
}

IoResult OpenNamed(StreamFile& stream, std::string_view dosName, int flags) {
    if (stream.fd >= 0) CloseStream(stream);
    stream = StreamFile{};
    Resolved name = Resolve(dosName);
    stream.hostPath = name.host;
    if (name.error) return name.error;
    std::string path;
    IoResult refused = kIoOk;
    bool made = false;
    int fd = OpenFollowing(name.host, flags | O_NOCTTY | O_NONBLOCK, 0666, path, refused, &made);
    if (fd < 0) {
        stream.error = errno;
        return refused ? refused : OpenFailure(errno, name.host);
    }
    if (made) ShareWithDirectoryGroup(fd, path);
    stream.fd = fd;
    return kIoOk;
}

bool HeldElsewhere(int err) { return err == EAGAIN || err == EACCES; }

}  // namespace

// A regular file named as a device is appended to like a printer file, so
// that stations sharing it never overwrite one another; a device ignores it.
IoResult OpenStream(StreamFile& stream, std::string_view dosName) {
    return OpenNamed(stream, dosName, O_WRONLY | O_APPEND);
}

IoResult OpenAppendStream(StreamFile& stream, std::string_view dosName) {
    return OpenNamed(stream, dosName, O_WRONLY | O_APPEND | O_CREAT);
}

IoResult LockStream(StreamFile& stream, bool wait) {
    if (stream.fd < 0) return kIoNotOpen;
    if (SysLock(stream.fd, F_WRLCK, kLockBase, 1, wait) == 0) return kIoOk;
    int err = errno;
    if (HeldElsewhere(err) && !wait) return kIoLockViolation;
    // A file system that keeps no locks (ENOLCK, EINVAL, EOPNOTSUPP) still
    // takes the job; the lock only orders jobs where it can be had.
    if (err == ENOLCK || err == EINVAL || err == EOPNOTSUPP) return kIoOk;
    return Failed(stream, err, kIoAccessDenied);
}

IoResult OpenPipe(StreamFile& ours, StreamFile& theirs, bool oursWrites) {
    if (ours.fd >= 0) CloseStream(ours);
    if (theirs.fd >= 0) CloseStream(theirs);
    ours = StreamFile{};
    theirs = StreamFile{};
    int ends[2];
    if (SysPipe(ends) != 0) return Failed(ours, errno, kIoWriteFailed);
    int mine = oursWrites ? ends[1] : ends[0];
    int other = oursWrites ? ends[0] : ends[1];
    // Each end is its own open file description, so the flag stays on ours.
    if (SysSetBlocking(mine, false) != 0) {
        int err = errno;
        SysClose(ends[0]);
        SysClose(ends[1]);
        return Failed(ours, err, kIoWriteFailed);
    }
    ours.fd = mine;
    ours.hostPath = "pipe";
    theirs.fd = other;
    theirs.hostPath = "pipe";
    return kIoOk;
}

IoResult WriteStreamSome(StreamFile& stream, const uint8_t* data, size_t length, size_t& moved) {
    moved = 0;
    if (stream.fd < 0) return kIoNotOpen;
    while (moved < length) {
        ssize_t n = SysWriteStream(stream.fd, data + moved, length - moved);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kIoOk;
        if (n < 0) return Failed(stream, errno, kIoWriteFailed);
        if (n == 0) return Failed(stream, ENOSPC, kIoWriteFailed);
        moved += size_t(n);
    }
    return kIoOk;
}

IoResult ReadStreamSome(StreamFile& stream, uint8_t* data, size_t length, size_t& got) {
    got = 0;
    if (stream.fd < 0) return kIoNotOpen;
    for (;;) {
        ssize_t n = SysReadStream(stream.fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kIoOk;
        if (n < 0) return Failed(stream, errno, kIoReadPastEnd);
        if (n == 0) return kIoReadPastEnd;
        got = size_t(n);
        return kIoOk;
    }
}

bool AwaitStreams(StreamFile* out, StreamFile* in, int timeoutMs) {
    pollfd fds[2];
    unsigned count = 0;
    if (out && out->fd >= 0) fds[count++] = {out->fd, POLLOUT, 0};
    if (in && in->fd >= 0) fds[count++] = {in->fd, POLLIN, 0};
    // Nothing to wait on: the time passes, but a wait that could never end is not made.
    if (count == 0 && timeoutMs < 0) return false;
    return SysPoll(fds, count, timeoutMs) > 0;
}

IoResult CloseStream(StreamFile& stream) {
    if (stream.fd < 0) return kIoNotOpen;
    IoResult result = SysClose(stream.fd) != 0 ? Failed(stream, errno, kIoWriteFailed) : kIoOk;
    stream.fd = -1;
    return result;
}

IoResult ReadSetupFile(std::string_view dosName, std::string& contents) {
    // Settings and set-up files are a few kilobytes; the bound keeps a file
    // that grows while it is read from taking the program's memory.
    constexpr size_t kMostBytes = 16 << 20;
    return ReadRegularFile(dosName, contents, kMostBytes);
}
