// The version a save recorded, in the lock file before the holder's note
// (see files.h and the layout in files_seam.h), and reading a file past a
// network client's caches.
//
// The record is one line of text, padded with blanks to kVersionBytes:
//   "version GENERATION SIZE SUM done"
//   "version GENERATION SIZE SUM pending PREVIOUS-SIZE PREVIOUS-SUM"
// numbers in decimal, sums in hexadecimal. A lock file without it (new, or
// written by an earlier release, which kept only the note) records nothing.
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
    unsigned long long generation = 0, size = 0, sum = 0, previousSize = 0, previousSum = 0;
    char state[16] = {};
    int fields = std::sscanf(line.c_str(), "version %llu %llu %llx %15s %llu %llx", &generation, &size, &sum, state,
                             &previousSize, &previousSum);
    bool done = fields == 4 && std::strcmp(state, "done") == 0;
    bool pending = fields == 6 && std::strcmp(state, "pending") == 0;
    if (!done && !pending) return kIoOk;  // nothing that a save wrote
    version.known = true;
    version.generation = generation;
    version.size = size;
    version.sum = sum;
    version.pending = pending;
    version.previousSize = previousSize;
    version.previousSum = previousSum;
    return kIoOk;
}

IoResult RecordSavedVersion(const StationLock& lock, const SavedVersion& version, bool durable) {
    if (lock.fd < 0 || !lock.onLockFile) return kIoOk;
    char line[kVersionBytes];
    int n = version.pending
                ? std::snprintf(line, sizeof line, "version %" PRIu64 " %" PRIu64 " %016" PRIx64 " pending %" PRIu64
                                " %016" PRIx64, version.generation, version.size, version.sum,
                                version.previousSize, version.previousSum)
                : std::snprintf(line, sizeof line, "version %" PRIu64 " %" PRIu64 " %016" PRIx64 " done",
                                version.generation, version.size, version.sum);
    std::string padded(line, size_t(n));
    padded.resize(kVersionBytes - 1, ' ');
    padded += '\n';
    if (!WriteFully(lock.fd, reinterpret_cast<const uint8_t*>(padded.data()), padded.size(), 0))
        return FromErrno(errno, kIoWriteFailed);
    // The data and the length: no other change of the lock file matters.
    if (durable && SysDataSync(lock.fd) != 0) return FromErrno(errno, kIoWriteFailed);
    return kIoOk;
}
