// Plain whole files (see files.h): a data file read in one piece for the
// checks and the exports, straight into the caller's string in large blocks,
// so that it costs no copy and no regrowth. Only a regular file is read.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "toolkit/files.h"
#include "toolkit/files_names.h"
#include "toolkit/files_seam.h"

IoResult ReadWholeFile(std::string_view dosName, std::string& contents) {
    contents.clear();
    Resolved name = Resolve(dosName);
    if (name.error) return name.error;
    // Never waited on: a named pipe or a device at a data file's name would
    // hold the open, or the reads, until some other program came along.
    int fd = SysOpen(name.host, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return OpenFailure(errno, name.host);
    // Read straight into the string: a data file read whole (the checks, the
    // exports) costs one read, no copy and no regrowth. One byte more than
    // the file's size is asked for, so that a file that grew meanwhile is
    // still read to its end.
    struct stat st{};
    if (SysFstat(fd, st) != 0 || !S_ISREG(st.st_mode)) {
        IoResult refused = S_ISREG(st.st_mode) ? FromErrno(errno, kIoReadPastEnd) : kIoNotRegularFile;
        SysClose(fd);
        return refused;
    }
    size_t expected = st.st_size > 0 ? size_t(st.st_size) : 0;
    IoResult result = kIoOk;
    size_t ask = expected + 1;
    for (uint64_t at = 0;;) {
        contents.resize(size_t(at) + ask);
        size_t got = 0;
        if (!ReadFully(fd, reinterpret_cast<uint8_t*>(contents.data()) + at, ask, at, got)) {
            result = FromErrno(errno, kIoReadPastEnd);
            break;
        }
        at += got;
        if (got < ask) {
            contents.resize(size_t(at));
            break;
        }
        ask = size_t(1) << 20;
    }
    SysClose(fd);
    if (result != kIoOk) contents.clear();
    return result;
}
