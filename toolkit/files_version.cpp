// The version a save recorded, in the lock file before the holder's note
// (see files.h and the layout in files_seam.h), and reading a file past a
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
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "toolkit/files.h"
#include "toolkit/files_seam.h"

namespace {

constexpr size_t kDirectBlock = 4096;
alignas(kDirectBlock) uint8_t directBuffer[kDirectBlock];

}  // namespace

bool ReadPastCaches(const std::string& path, std::string& text, size_t most) {
    text.clear();
    if (most > kDirectBlock) most = kDirectBlock;
    int fd = SysOpen(path, O_RDONLY | O_DIRECT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EINVAL) fd = SysOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    // Direct I/O moves whole blocks: the whole first block is asked for.
    ssize_t got = SysRead(fd, directBuffer, kDirectBlock, 0);
    if (got < 0 && errno == EINVAL) {
        // A file system that takes O_DIRECT at the open but not at the read.
        SysClose(fd);
        fd = SysOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return false;
        got = SysRead(fd, directBuffer, kDirectBlock, 0);
    }
    SysClose(fd);
    if (got < 0) return false;
    text.assign(reinterpret_cast<const char*>(directBuffer), std::min(size_t(got), most));
    return true;
}

IoResult ReadSavedVersion(const StationLock& lock, SavedVersion& version) {
    version = SavedVersion{};
    if (lock.fd < 0 || !lock.onLockFile) return kIoOk;
    std::string text;
    if (!ReadPastCaches(lock.path, text, kVersionBytes)) return FromErrno(errno, kIoReadPastEnd);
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
        unsigned long long size = 0, sum = 0;
        int more = 0;
        if (std::sscanf(at, " %llu:%llx%n", &size, &sum, &more) != 2) break;
        parsed.versions.push_back({size, sum});
        at += more;
    }
    if (parsed.versions.empty()) return kIoOk;
    version = parsed;
    return kIoOk;
}

IoResult RecordSavedVersion(const StationLock& lock, const SavedVersion& version, bool durable) {
    if (lock.fd < 0 || !lock.onLockFile) return kIoOk;
    char field[64];
    std::snprintf(field, sizeof field, "version %" PRIu64 " %s", version.generation, version.pending ? "pending" : "done");
    std::string padded = field;
    for (size_t i = 0; i < version.versions.size() && i < kVersionsKept; ++i) {
        std::snprintf(field, sizeof field, " %" PRIu64 ":%016" PRIx64, version.versions[i].size, version.versions[i].sum);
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
