// Plain whole files (see whole.h): a data file read in one piece for the
// checks, and the settings and set-up files, straight into the caller's
// string, so that it costs no copy and no regrowth; and a data file read
// from start to end through one small buffer, for a pass that looks at
// each byte once. Only a regular file is read, and a data file only up to
// the size its reader takes: the open's own look at the file (fstat) says
// how large it is, so that the bound costs no call of its own.
#include "toolkit/storage/whole.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>

#include "toolkit/process/memory.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/storage/sys.h"

namespace {

// The file at a name opened for reading, when it is a regular file of at
// most `most` bytes. Never waited on: a named pipe or a device at a data
// file's name would hold the open, or the reads, until some other program
// came along.
IoResult OpenRegular(std::string_view dosName, int& fd, struct stat& st, bool afresh, uint64_t most,
                     std::string* opened = nullptr) {
    std::string host, path;
    IoResult refusal = kIoOk;
    fd = OpenDosName(dosName, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, host, path, refusal, nullptr, afresh);
    if (fd < 0) return refusal ? refusal : FailedOpen(errno, host, path);
    IoResult refused = kIoOk;
    if (SysFstat(fd, st) != 0)
        refused = FromErrno(errno, kIoReadPastEnd);
    else if (!S_ISREG(st.st_mode))
        refused = NotAFileAt(host, st);
    else if (uint64_t(st.st_size) > most)
        refused = RefuseTooLarge(dosName, uint64_t(st.st_size), most);
    if (refused != kIoOk) {
        SysClose(fd);
        fd = -1;
        return refused;
    }
    if (opened) *opened = path;
    return kIoOk;
}

// The whole of an open regular file, whose state at its opening is `st`.
IoResult ReadOpenRegular(int fd, const struct stat& st, std::string& contents, size_t most) {
    contents.clear();
    // Read straight into the string: a file read whole costs one read, no
    // copy and no regrowth. One byte more than the file's size (or than
    // `most`) is asked for, so that a file that grew meanwhile is still read
    // to its end, and one over the bound is known as such.
    size_t expected = st.st_size > 0 ? size_t(st.st_size) : 0;
    IoResult result = kIoOk;
    size_t ask = std::min(expected, most) + 1;
    ReserveLarge(contents, ask);
    // The size at the open, once read, is taken for the end when the read
    // comes back short.
    size_t least = expected > 0 ? std::min(expected, most) : SIZE_MAX;
    for (uint64_t at = 0;;) {
        contents.resize(size_t(at) + ask);
        size_t got = 0;
        if (!ReadFully(fd, reinterpret_cast<uint8_t*>(contents.data()) + at, ask, at, got, least)) {
            result = FromErrno(errno, kIoReadPastEnd);
            break;
        }
        at += got;
        if (at > most) {
            result = kIoReadPastEnd;
            break;
        }
        if (got < ask) {
            contents.resize(size_t(at));
            break;
        }
        ask = std::min<size_t>(size_t(1) << 20, most + 1 - size_t(at));
        least = SIZE_MAX;
    }
    if (result != kIoOk) contents.clear();
    return result;
}

// ReadRegularFile, and with `version` the version read: the file as it
// stood when its reading ended, which must be as it stood when it began. A
// file that changed meanwhile (written in place by a program that takes no
// lock) is read again, a few times; then what was read last is given, with
// the version it ended at, which a replace will find changed when it is.
// With `refuse`, a file larger than `most` is refused unread.
IoResult ReadRegularOnce(std::string_view dosName, std::string& contents, size_t most, FileVersion* version,
                         bool refuse, bool afresh) {
    contents.clear();
    if (version) *version = FileVersion{};
    int fd = -1;
    struct stat st{};
    std::string path;
    if (IoResult opened = OpenRegular(dosName, fd, st, afresh, refuse ? most : kAnySize, &path)) return opened;
    for (int pass = 1;; ++pass) {
        IoResult result = ReadOpenRegular(fd, st, contents, most);
        struct stat after{};
        if (result == kIoOk && version && SysFstat(fd, after) != 0) result = FromErrno(errno, kIoReadPastEnd);
        if (result != kIoOk || !version) {
            SysClose(fd);
            return result;
        }
        FileIdentity ended = IdentityOf(after);
        if (IdentityOf(st) == ended || pass == 3) {
            *version = VersionOf(after, path);
            SysClose(fd);
            return kIoOk;
        }
        st = after;
    }
}

// A file that another host replaced while this one read it (ESTALE on a
// network file system) is read once more, from its name afresh.
IoResult ReadRegular(std::string_view dosName, std::string& contents, size_t most, FileVersion* version,
                     bool refuse) {
    IoResult result = ReadRegularOnce(dosName, contents, most, version, refuse, false);
    if (result == kIoStaleHandle) result = ReadRegularOnce(dosName, contents, most, version, refuse, true);
    return result;
}

// A bound as the reads take it: one byte more must still be counted.
size_t ReadBound(uint64_t most) {
    return size_t(std::min<uint64_t>(most, std::numeric_limits<size_t>::max() - 1));
}

}  // namespace

IoResult ReadRegularFile(std::string_view dosName, std::string& contents, size_t most) {
    return ReadRegular(dosName, contents, most, nullptr, false);
}

IoResult ReadWholeFile(std::string_view dosName, std::string& contents, FileVersion& version, uint64_t most) {
    return ReadRegular(dosName, contents, ReadBound(most), &version, true);
}

IoResult ReadWholeFile(std::string_view dosName, std::string& contents, uint64_t most) {
    return ReadRegular(dosName, contents, ReadBound(most), nullptr, true);
}

namespace {

IoResult ReadInPiecesOnce(std::string_view dosName, uint32_t unit, void (*take)(void* to, std::string_view piece),
                          void* to, uint64_t* sizeAtOpen, uint64_t most, bool& given, bool afresh) {
    given = false;
    int fd = -1;
    struct stat st{};
    if (IoResult opened = OpenRegular(dosName, fd, st, afresh, most)) return opened;
    if (sizeAtOpen) *sizeAtOpen = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    if (unit == 0) unit = 1;
    // A buffer that stays in the caches, filled again and again: a file
    // read once from start to end costs no memory of its own size, nor the
    // page faults of making it.
    constexpr size_t kPieceBytes = 128 * 1024;
    const size_t room = unit > kPieceBytes ? unit : kPieceBytes / unit * unit;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[room]);
    IoResult result = kIoOk;
    for (uint64_t at = 0;;) {
        size_t got = 0;
        if (!ReadFully(fd, buffer.get(), room, at, got)) {
            result = FromErrno(errno, kIoReadPastEnd);
            break;
        }
        at += got;
        if (at > most) {
            // Grown past the bound since the open: written meanwhile by a
            // program that takes no lock, perhaps without end.
            result = kIoReadPastEnd;
            break;
        }
        given = true;
        take(to, std::string_view(reinterpret_cast<const char*>(buffer.get()), got));
        if (got < room) break;  // the end: a piece short of the buffer, perhaps empty
    }
    SysClose(fd);
    return result;
}

}  // namespace

// A file that another host replaced since this one looked it up (ESTALE on
// a network file system) is read once more from its name afresh, as long
// as nothing of it was given yet.
IoResult ReadFileInPieces(std::string_view dosName, uint32_t unit, void (*take)(void* to, std::string_view piece),
                          void* to, uint64_t* sizeAtOpen, uint64_t most) {
    bool given = false;
    IoResult result = ReadInPiecesOnce(dosName, unit, take, to, sizeAtOpen, most, given, false);
    if (result == kIoStaleHandle && !given)
        result = ReadInPiecesOnce(dosName, unit, take, to, sizeAtOpen, most, given, true);
    return result;
}
