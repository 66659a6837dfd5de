// Record files (see record_files.h): buffered reads and writes, which file
// one is open on and its version, erasing and renaming. Names are turned
// into host paths by names.cpp; every system call goes through the seam in
// seam.cpp.
//
// Record files use pread/pwrite at a position kept here, so a seek costs no
// system call and the buffer can serve as read-ahead and write-behind for the
// same window of the file.
#include "toolkit/storage/record_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/storage/sys.h"


namespace {

constexpr size_t kBufferBytes = 64 * 1024;

// --- record files -------------------------------------------------------------

uint64_t Position(const RecordFile& f) { return f.bufferStart + f.bufferPos; }

// An empty window at a file offset.
void StartWindow(RecordFile& f, uint64_t offset) {
    f.bufferStart = size_t(offset);
    f.bufferFill = 0;
    f.bufferPos = 0;
}

// Writes what the window holds if anything in it is unwritten. After a
// failure the window is dropped: its bytes are lost and the error says so.
IoResult WriteBack(RecordFile& f) {
    if (!f.bufferDirty) return kIoOk;
    f.bufferDirty = false;
    if (!WriteFully(f.fd, f.buffer.data(), f.bufferFill, f.bufferStart)) {
        IoResult result = FromErrno(errno, kIoWriteFailed);
        StartWindow(f, Position(f));
        return result;
    }
    return kIoOk;
}

}  // namespace

void AdoptDescriptor(RecordFile& file, int fd, const std::string& host, uint32_t recordSize, bool writable,
                     uint64_t size) {
    file.fd = fd;
    file.recordSize = recordSize ? recordSize : 1;
    file.hostPath = host;
    file.writable = writable;
    file.fileSize = size;
    // Whole records per block, so a sequential pass never splits one.
    size_t records = kBufferBytes / file.recordSize;
    file.buffer.resize(records ? records * file.recordSize : file.recordSize);
}

void ShareWithDirectoryGroup(int fd, const std::string& path) {
    struct stat dir{}, made{};
    if (SysStat(DirectoryOf(path), dir) != 0 || !(dir.st_mode & S_IWGRP)) return;
    if (SysFstat(fd, made) != 0 || made.st_uid != geteuid() || !S_ISREG(made.st_mode)) return;
    // Only a group the user is in can be given; failing that, the file
    // keeps the user's group, and the group bits still serve a setgid
    // directory's members.
    if (made.st_gid != dir.st_gid) SysChown(fd, uid_t(-1), dir.st_gid);
    SysChmod(fd, (made.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

namespace {

IoResult OpenRecordFile(RecordFile& file, std::string_view dosName, uint32_t recordSize, int flags,
                        uint64_t most = kAnySize) {
    if (IsOpen(file)) CloseFile(file);
    file = RecordFile{};
    std::string host, path;
    IoResult refused = kIoOk;
    bool made = false;
    // Never waited on: a named pipe at the name would hold the open.
    int fd = OpenDosName(dosName, flags | O_NONBLOCK | O_NOCTTY, 0666, host, path, refused, &made);
    if (fd < 0) return refused ? refused : FailedOpen(errno, host, path);
    if (made) ShareWithDirectoryGroup(fd, path);
    // Records are kept only in a regular file: a named pipe or a device at
    // the name would read as an empty file, or take the writes away.
    struct stat st{};
    if (SysFstat(fd, st) != 0) {
        IoResult result = FromErrno(errno, kIoAccessDenied);
        SysClose(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        SysClose(fd);
        NotAFileAt(host, st);
        // A directory opened as a file is access denied, as on the PC.
        return S_ISDIR(st.st_mode) ? kIoAccessDenied : kIoNotRegularFile;
    }
    if (uint64_t(st.st_size) > most) {
        SysClose(fd);
        return RefuseTooLarge(dosName, uint64_t(st.st_size), most);
    }
    if (flags & O_TRUNC) st.st_size = 0;
    AdoptDescriptor(file, fd, host, recordSize, (flags & O_ACCMODE) != O_RDONLY, uint64_t(st.st_size));
    if (made) file.unflushedName = path;
    return kIoOk;
}

}  // namespace

// --- record files ---------------------------------------------------------------

IoResult OpenExisting(RecordFile& file, std::string_view dosName, uint32_t recordSize, uint64_t most) {
    return OpenRecordFile(file, dosName, recordSize, O_RDWR, most);
}

IoResult OpenForReading(RecordFile& file, std::string_view dosName, uint32_t recordSize, uint64_t most) {
    return OpenRecordFile(file, dosName, recordSize, O_RDONLY, most);
}

IoResult CreateFile(RecordFile& file, std::string_view dosName, uint32_t recordSize) {
    return OpenRecordFile(file, dosName, recordSize, O_RDWR | O_CREAT | O_TRUNC);
}

IoResult OpenOrCreate(RecordFile& file, std::string_view dosName, uint32_t recordSize) {
    return OpenRecordFile(file, dosName, recordSize, O_RDWR | O_CREAT);
}

bool OpenIsFile(RecordFile& file, std::string_view dosName) {
    struct stat held{};
    return IsOpen(file) && SysFstat(file.fd, held) == 0 && Is(dosName, held);
}

IoResult ReadRecord(RecordFile& file, uint8_t* record) { return ReadRecords(file, record, 1); }

IoResult WriteRecord(RecordFile& file, const uint8_t* record) { return WriteRecords(file, record, 1); }

IoResult ReadRecords(RecordFile& file, uint8_t* records, uint32_t count) {
    if (!IsOpen(file)) return kIoNotOpen;
    uint64_t remaining = uint64_t(count) * file.recordSize;
    // All or nothing: a partial last record counts as past the end.
    if (Position(file) + remaining > file.fileSize) return kIoReadPastEnd;
    while (remaining > 0) {
        size_t held = file.bufferFill - file.bufferPos;
        size_t take = size_t(std::min<uint64_t>(held, remaining));
        std::memcpy(records, file.buffer.data() + file.bufferPos, take);
        records += take;
        file.bufferPos += take;
        remaining -= take;
        if (remaining == 0) break;

        if (IoResult r = WriteBack(file)) return r;
        uint64_t at = Position(file);
        StartWindow(file, at);
        if (remaining >= file.buffer.size()) {
            // A block larger than the buffer goes straight to the caller.
            size_t got = 0;
            if (!ReadFully(file.fd, records, size_t(remaining), at, got)) return FromErrno(errno, kIoReadPastEnd);
            if (got < remaining) return kIoReadPastEnd;  // the file shrank under us
            StartWindow(file, at + remaining);
            return kIoOk;
        }
        size_t want = size_t(std::min<uint64_t>(file.buffer.size(), file.fileSize - at));
        size_t got = 0;
        if (!ReadFully(file.fd, file.buffer.data(), want, at, got)) return FromErrno(errno, kIoReadPastEnd);
        file.bufferFill = got;
        if (got < remaining) return kIoReadPastEnd;
    }
    return kIoOk;
}

IoResult WriteRecords(RecordFile& file, const uint8_t* records, uint32_t count) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (!file.writable) return kIoAccessDenied;
    uint64_t remaining = uint64_t(count) * file.recordSize;
    while (remaining > 0) {
        if (file.bufferFill == 0 && remaining >= file.buffer.size()) {
            uint64_t at = Position(file);
            if (!WriteFully(file.fd, records, size_t(remaining), at)) return FromErrno(errno, kIoWriteFailed);
            StartWindow(file, at + remaining);
            file.fileSize = std::max(file.fileSize, at + remaining);
            return kIoOk;
        }
        size_t room = file.buffer.size() - file.bufferPos;
        if (room == 0) {
            if (IoResult r = WriteBack(file)) return r;
            StartWindow(file, Position(file));
            continue;
        }
        size_t put = size_t(std::min<uint64_t>(room, remaining));
        std::memcpy(file.buffer.data() + file.bufferPos, records, put);
        records += put;
        remaining -= put;
        file.bufferPos += put;
        file.bufferFill = std::max(file.bufferFill, file.bufferPos);
        file.bufferDirty = true;
        file.fileSize = std::max(file.fileSize, Position(file));
    }
    return kIoOk;
}

IoResult ReadBlock(RecordFile& file, uint8_t* records, uint32_t count) {
    if (!IsOpen(file)) return kIoNotOpen;
    uint64_t length = uint64_t(count) * file.recordSize;
    uint64_t at = Position(file);
    if (at + length > file.fileSize) return kIoReadPastEnd;
    if (IoResult r = WriteBack(file)) return r;
    StartWindow(file, at);
    size_t got = 0;
    if (!ReadFully(file.fd, records, size_t(length), at, got)) return FromErrno(errno, kIoReadPastEnd);
    if (got < length) return kIoReadPastEnd;  // the file shrank under us
    StartWindow(file, at + length);
    return kIoOk;
}

IoResult WriteBlock(RecordFile& file, const uint8_t* records, uint32_t count) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (!file.writable) return kIoAccessDenied;
    if (IoResult r = WriteBack(file)) return r;
    uint64_t length = uint64_t(count) * file.recordSize;
    uint64_t at = Position(file);
    StartWindow(file, at);
    if (!WriteFully(file.fd, records, size_t(length), at)) return FromErrno(errno, kIoWriteFailed);
    StartWindow(file, at + length);
    file.fileSize = std::max(file.fileSize, at + length);
    return kIoOk;
}

IoResult SeekRecord(RecordFile& file, uint64_t recordNumber) {
    if (!IsOpen(file)) return kIoNotOpen;
    IoResult result = WriteBack(file);
    uint64_t at = recordNumber * file.recordSize;
    // Within the window the bytes held stay valid: reading on costs nothing.
    if (at >= file.bufferStart && at <= file.bufferStart + file.bufferFill)
        file.bufferPos = size_t(at - file.bufferStart);
    else
        StartWindow(file, at);
    return result;
}

uint64_t FilePosition(const RecordFile& file) { return IsOpen(file) ? Position(file) / file.recordSize : 0; }

uint64_t FileSizeRecords(const RecordFile& file) { return IsOpen(file) ? file.fileSize / file.recordSize : 0; }

uint64_t FileSizeBytes(const RecordFile& file) { return IsOpen(file) ? file.fileSize : 0; }

bool AtEnd(const RecordFile& file) { return FilePosition(file) >= FileSizeRecords(file); }

IoResult TruncateHere(RecordFile& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (!file.writable) return kIoAccessDenied;
    if (IoResult r = WriteBack(file)) return r;
    uint64_t at = Position(file);
    if (SysTruncate(file.fd, at) != 0) return FromErrno(errno, kIoWriteFailed);
    file.fileSize = at;
    file.bufferFill = file.bufferPos;
    return kIoOk;
}

IoResult Flush(RecordFile& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    return WriteBack(file);
}

// ENOTSUP is EOPNOTSUPP on Linux.
bool FlushNotSupported(int err) { return err == EINVAL || err == EOPNOTSUPP || err == ENOSYS; }

IoResult FlushDirectoryOf(const std::string& path) {
    int fd = SysOpen(DirectoryOf(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return kIoNotOnDisk;
    IoResult result = SysSync(fd) == 0 || FlushNotSupported(errno) ? kIoOk : kIoNotOnDisk;
    SysClose(fd);
    return result;
}

IoResult FlushToDisk(RecordFile& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult r = WriteBack(file)) return r;
    if (SysDataSync(file.fd) != 0 && !FlushNotSupported(errno)) return FromErrno(errno, kIoWriteFailed);
    if (file.unflushedName.empty()) return kIoOk;
    if (IoResult r = FlushDirectoryOf(file.unflushedName)) return r;
    file.unflushedName.clear();
    return kIoOk;
}

IoResult StillAtItsName(RecordFile& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    struct stat held{}, named{};
    if (SysFstat(file.fd, held) != 0) return FromErrno(errno, kIoReadPastEnd);
    if (SysStat(file.hostPath, named) != 0) return errno == ENOENT ? kIoNotSaved : FromErrno(errno, kIoReadPastEnd);
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? kIoOk : kIoNotSaved;
}

IoResult CloseFile(RecordFile& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    IoResult result = WriteBack(file);
    if (SysClose(file.fd) != 0 && result == kIoOk) result = FromErrno(errno, kIoWriteFailed);
    file.fd = -1;
    file.buffer.clear();
    file.buffer.shrink_to_fit();
    StartWindow(file, 0);
    file.fileSize = 0;
    return result;
}

bool IsOpen(const RecordFile& file) { return file.fd >= 0; }

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity identity;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    identity.size = uint64_t(st.st_size);
    identity.modifiedSec = int64_t(st.st_mtim.tv_sec);
    identity.modifiedNsec = int64_t(st.st_mtim.tv_nsec);
    return identity;
}

IoResult IdentifyFile(RecordFile& file, FileIdentity& identity) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult r = WriteBack(file)) return r;
    struct stat st{};
    if (SysFstat(file.fd, st) != 0) return FromErrno(errno, kIoReadPastEnd);
    identity = IdentityOf(st);
    return kIoOk;
}

int64_t ChangedNs(const struct stat& st) { return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec; }

FileVersion VersionOf(const struct stat& st, const std::string& path) {
    FileVersion version;
    version.exists = true;
    version.identity = IdentityOf(st);
    version.changedNs = ChangedNs(st);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    version.readAtNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    version.path = path;
    return version;
}

IoResult VersionOfOpenFile(RecordFile& file, FileVersion& version) {
    version = FileVersion{};
    if (!IsOpen(file)) return kIoNotOpen;
    if (IoResult r = WriteBack(file)) return r;
    struct stat st{};
    if (SysFstat(file.fd, st) != 0) return FromErrno(errno, kIoReadPastEnd);
    version = VersionOf(st, file.hostPath);
    return kIoOk;
}

IoResult EraseFile(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    if (name.error) return name.error;
    if (SysUnlink(name.host) != 0) return OpenFailure(errno, name.host);
    return kIoOk;
}

// As on the PC, a rename never replaces a file: an existing target is 5.
IoResult RenameFile(std::string_view fromDos, std::string_view toDos) {
    Resolved from = Resolve(fromDos);
    Resolved to = Resolve(toDos);
    if (from.error || to.error) return from.error ? from.error : to.error;
    struct stat fromSt, toSt;
    if (SysStat(from.host, fromSt) != 0) return OpenFailure(errno, from.host);
    if (SysStat(to.host, toSt) == 0 && (toSt.st_dev != fromSt.st_dev || toSt.st_ino != fromSt.st_ino))
        return kIoAccessDenied;
    if (SysRename(from.host, to.host) != 0) return OpenFailure(errno, to.host);
    return kIoOk;
}

