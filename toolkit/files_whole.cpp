// Plain whole files (see files.h): a data file read in one piece for the
// checks and the exports, and the settings and set-up files, straight into
// the caller's string, so that it costs no copy and no regrowth. Only a
// regular file is read.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "toolkit/files.h"
#include "toolkit/files_names.h"
#include "toolkit/files_seam.h"

IoResult ReadRegularFile(std::string_view dosName, std::string& contents, size_t most) {
    contents.clear();
    Resolved name = Resolve(dosName);
    if (name.error) return name.error;
    // Never waited on: a named pipe or a device at a data file's name would
    // hold the open, or the reads, until some other program came along.
    int fd = SysOpen(name.host, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return OpenFailure(errno, name.host);
    struct stat st{};
    if (SysFstat(fd, st) != 0 || !S_ISREG(st.st_mode)) {
        IoResult refused = S_ISREG(st.st_mode) ? FromErrno(errno, kIoReadPastEnd) : kIoNotRegularFile;
        SysClose(fd);
        return refused;
    }
    // Read straight into the string: a file read whole costs one read, no
    // copy and no regrowth. One byte more than the file's size (or than
    // `most`) is asked for, so that a file that grew meanwhile is still read
    // to its end, and one over the bound is known as such.
    size_t expected = st.st_size > 0 ? size_t(st.st_size) : 0;
    IoResult result = kIoOk;
    size_t ask = std::min(expected, most) + 1;
    for (uint64_t at = 0;;) {
        contents.resize(size_t(at) + ask);
        size_t got = 0;
        if (!ReadFully(fd, reinterpret_cast<uint8_t*>(contents.data()) + at, ask, at, got)) {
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
    }
    SysClose(fd);
    if (result != kIoOk) contents.clear();
    return result;
}

IoResult ReadWholeFile(std::string_view dosName, std::string& contents) {
    return ReadRegularFile(dosName, contents, std::numeric_limits<size_t>::max() - 1);
}
