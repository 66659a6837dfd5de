// The version a save recorded, in the lock file before the holder's note
// (see version.h, where the lock file's layout is), and reading a file past a
// network client's caches.
//
// The record is one line of text, padded with blanks to kVersionBytes:
//   "version GENERATION done SIZE:SUM SIZE:SUM ..."
// with "pending" for "done" before the rename, and the versions kept, the
// newest first; sizes in decimal, sums in hexadecimal. A lock file without
// it (new, or written by an earlier release, which kept only the note)
// records nothing.
//
// A client of a network file system may answer a read of a small file that
// another host rewrote in place from what it read before, for as long as
// its caches hold (GlusterFS did so even with every time-out at zero),
// while a descriptor opened for direct I/O goes to the server every time.
// So the record, and the note, are read through a descriptor of their own
// opened with O_DIRECT, into a buffer aligned as direct I/O wants it. Every
// call goes through the seam.
#include "toolkit/storage/version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>

#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/storage/sys.h"

namespace {

constexpr size_t kDirectBlock = 4096;
alignas(kDirectBlock) uint8_t directBuffer[kDirectBlock];

// Up to `most` bytes from offset 0, a whole block at a time; false on a
// failed read, with errno saying why.
bool ReadBlocks(int fd, std::string& text, size_t most) {
    for (uint64_t at = 0; text.size() < most;) {
        ssize_t got = SysRead(fd, directBuffer, kDirectBlock, at);
        if (got < 0) return false;
        text.append(reinterpret_cast<const char*>(directBuffer), std::min(size_t(got), most - text.size()));
        if (size_t(got) < kDirectBlock) break;
        at += kDirectBlock;
    }
    return true;
}

int assumedCache = -1;

// The kind of file system that holds a path (statfs's f_type), asked once
// per directory; -1 where it cannot be told.
int64_t FileSystemKindOf(const std::string& path) {
    static std::map<std::string, int64_t> known;
    std::string dir = DirectoryOf(path);
    auto found = known.find(dir);
    if (found != known.end()) return found->second;
    int64_t type = -1;
    if (SysFileSystemType(dir, type) != 0) type = -1;
    known[dir] = type;
    return type;
}

bool KindIn(int64_t kind, std::initializer_list<int64_t> kinds) {
    for (int64_t k : kinds)
        if (k == kind) return true;
    return false;
}

}  // namespace

void AssumeClientsCache(int assumed) { assumedCache = assumed; }

bool ClientsMayCache(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    return ClientsCache(name.error ? std::string(".") : name.host);
}

bool OnReadOnlyFileSystem(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    int64_t type = 0;
    bool readOnly = false;
    return !name.error && SysFileSystemType(DirectoryOf(name.host), type, &readOnly) == 0 && readOnly;
}

bool FineChangeTimes(const std::string& path) {
    // Linux 6.13 gave these file systems times of change as fine as it
    // takes to tell a change from a look just before it.
    static const bool kernel = [] {
        utsname name{};
        int major = 0, minor = 0;
        return uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 &&
               (major > 6 || (major == 6 && minor >= 13));
    }();
    return kernel && !ClientsCache(path) &&
           KindIn(FileSystemKindOf(path), {0xEF53, 0x58465342, 0x9123683E, 0x01021994});  // ext4, XFS, Btrfs, tmpfs
}

bool ClientsCache(const std::string& path) {
    if (assumedCache >= 0) return assumedCache == 1;
    // Where the kind cannot be told, past the caches.
    int64_t kind = FileSystemKindOf(path);
    return kind < 0 || !KindIn(kind, {
                                         0xEF53,      // ext2, ext3, ext4
                                         0x58465342,  // XFS
                                         0x9123683E,  // Btrfs
                                         0x01021994,  // tmpfs
                                         0x2FC12FC1,  // ZFS
                                         0x794C7630,  // overlayfs
                                         0xF2F52010,  // F2FS
                                         0x4D44,      // FAT
                                         0x5346544E,  // NTFS (ntfs3)
                                     });
}

bool ReadPastCaches(const std::string& path, std::string& text, size_t most, uint64_t refuseOver,
                    struct stat* look) {
    text.clear();
    if (look) look->st_mode = 0;
    int direct = ClientsCache(path) ? O_DIRECT : 0;
    int fd = SysOpen(path, O_RDONLY | direct | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EINVAL) fd = SysOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    // The look at the file also has the client ask the server for its size
    // afresh: a read of another host's note, past the size this client last
    // knew, came back short without it.
    struct stat st;
    bool looked = SysFstat(fd, st) == 0;
    int err = looked ? EINVAL : errno;  // not a regular file: no such read
    if (looked && look) *look = st;
    if (!looked || !S_ISREG(st.st_mode)) {
        SysClose(fd);
        errno = err;
        return false;
    }
    if (uint64_t(st.st_size) > refuseOver) {
        RefuseTooLarge(path, uint64_t(st.st_size), refuseOver);
        SysClose(fd);
        errno = EFBIG;
        return false;
    }
    bool read = ReadBlocks(fd, text, most);
    if (!read && errno == EINVAL) {
        // A file system that takes O_DIRECT at the open but not at the read.
        SysClose(fd);
        text.clear();
        fd = SysOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return false;
        read = ReadBlocks(fd, text, most);
    }
    err = errno;
    SysClose(fd);
    errno = err;
    return read;
}

IoResult ReadWholeFilePastCaches(std::string_view dosName, std::string& contents, uint64_t most) {
    contents.clear();
    Resolved name = Resolve(dosName);
    if (name.error) return name.error;
    std::string path;
    if (IoResult refused = FollowLinks(name.host, path)) return refused;
    // A file that grows past the bound after the look is cut one byte past
    // it, which no file of that bound matches.
    const size_t bound = most < SIZE_MAX ? size_t(most) + 1 : SIZE_MAX;
    struct stat look;
    if (ReadPastCaches(path, contents, bound, most, &look)) return kIoOk;
    if (errno == ESTALE) {
        // Another host replaced the file since this one looked it up: once
        // more, after a look that has the client ask the server afresh
        // which file the name is.
        struct stat st;
        SysStat(path, st);
        if (ReadPastCaches(path, contents, bound, most, &look)) return kIoOk;
    }
    // A named pipe, a device or a directory is no index to read, and says so.
    if (look.st_mode != 0 && !S_ISREG(look.st_mode)) return NotAFileAt(name.host, look);
    int err = errno;
    if (err == EFBIG) return RefuseTooLarge(dosName, LastRefusedSize().size, most);
    if (err == ENOENT) return OpenFailure(err, name.host);
    // A socket refuses the open itself.
    if (FailedOpen(err, name.host, path) == kIoNotRegularFile) return kIoNotRegularFile;
    return FromErrno(err, kIoReadPastEnd);
}

namespace {

bool lockFileLost = false;

// The record in the lock file at `path`; with `held`, the lock file that
// this station holds. Where another file stands at its name by now, or none
// (removed, or a link put there), the record is the held file's own: the
// save then stands or falls by the data file's own guard (files_replace),
// and the loss is told (LockFileWasLost).
IoResult ReadRecordAt(const std::string& path, SavedVersion& version, const StationLock* held = nullptr) {
    version = SavedVersion{};
    std::string text;
    struct stat opened{};
    bool read = ReadPastCaches(path, text, kVersionBytes, kAnySize, &opened);
    if (!read && !(held && (errno == ENOENT || errno == ELOOP)))
        return errno == ENOENT ? kIoOk : FromErrno(errno, kIoReadPastEnd);
    if (held && held->inode != 0 &&
        (!read || uint64_t(opened.st_dev) != held->device || uint64_t(opened.st_ino) != held->inode)) {
        lockFileLost = true;
        uint8_t record[kVersionBytes];
        size_t got = 0;
        if (!ReadFully(held->fd, record, sizeof record, 0, got)) return FromErrno(errno, kIoReadPastEnd);
        text.assign(reinterpret_cast<const char*>(record), got);
    }
    std::string line = text.substr(0, text.find('\n'));
    unsigned long long generation = 0;
    char state[16] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "version %llu %15s%n", &generation, state, &used) != 2) return kIoOk;
    bool pending = std::strcmp(state, "pending") == 0;
    if (!pending && std::strcmp(state, "done") != 0) return kIoOk;  // nothing that a save wrote
    SavedVersion parsed;
    parsed.known = true;
    parsed.generation = generation;
    parsed.pending = pending;
    for (const char* at = line.c_str() + used; parsed.versions.size() < kVersionsKept;) {
        unsigned long long size = 0, sum = 0, inode = 0, changed = 0;
        int more = 0;
        if (std::sscanf(at, " %llu:%llx%n", &size, &sum, &more) != 2) break;
        at += more;
        SavedVersion::Kept kept{size, sum};
        // The file's identity, where the save knew it.
        if (*at == ':' && std::sscanf(at, ":%llx:%llx%n", &inode, &changed, &more) == 2) {
            kept.inode = inode;
            kept.changedNs = int64_t(changed);
            at += more;
        }
        parsed.versions.push_back(kept);
    }
    if (parsed.versions.empty()) return kIoOk;
    version = parsed;
    return kIoOk;
}

}  // namespace

bool LockFileWasLost() {
    bool lost = lockFileLost;
    lockFileLost = false;
    return lost;
}

IoResult ReadSavedVersion(const StationLock& lock, SavedVersion& version) {
    version = SavedVersion{};
    if (lock.fd < 0 || !lock.onLockFile) return kIoOk;
    return ReadRecordAt(lock.path, version, &lock);
}

IoResult ReadSavedVersionOf(std::string_view dataDos, SavedVersion& version) {
    version = SavedVersion{};
    Resolved name = Resolve(dataDos);
    if (name.error) return kIoOk;
    std::string data;
    if (FollowLinks(name.host, data) != kIoOk) return kIoOk;
    return ReadRecordAt(LockFilePath(data), version);
}

SavedVersion::Kept KeptOf(const FileVersion& read, uint64_t size, uint64_t sum) {
    SavedVersion::Kept kept{size, sum};
    if (read.exists) {
        kept.inode = read.identity.inode;
        kept.changedNs = read.changedNs;
    }
    return kept;
}

IoResult RecordSavedVersion(const StationLock& lock, const SavedVersion& version, bool durable) {
    if (lock.fd < 0 || !lock.onLockFile) return kIoOk;
    char field[96];
    std::snprintf(field, sizeof field, "version %" PRIu64 " %s", version.generation, version.pending ? "pending" : "done");
    std::string padded = field;
    // As many as the line has room for, the newest first.
    for (size_t i = 0; i < version.versions.size() && i < kVersionsKept; ++i) {
        const SavedVersion::Kept& kept = version.versions[i];
        int n = std::snprintf(field, sizeof field, " %" PRIu64 ":%016" PRIx64, kept.size, kept.sum);
        if (kept.inode != 0)
            std::snprintf(field + n, sizeof field - size_t(n), ":%" PRIx64 ":%" PRIx64, kept.inode,
                          uint64_t(kept.changedNs));
        if (padded.size() + std::strlen(field) >= kVersionBytes) break;
        padded += field;
    }
    padded.resize(kVersionBytes - 1, ' ');
    padded += '\n';
    if (!WriteFully(lock.fd, reinterpret_cast<const uint8_t*>(padded.data()), padded.size(), 0))
        return FromErrno(errno, kIoWriteFailed);
    // The data and the length: no other change of the lock file matters.
    if (durable && SysDataSync(lock.fd) != 0) return FromErrno(errno, kIoWriteFailed);
    return kIoOk;
}
