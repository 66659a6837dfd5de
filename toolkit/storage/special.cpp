// What stands at a data file's name when it is no file (see special.h): a
// named pipe, a device, a directory or a socket, told apart for the words
// that name it, and the last one refused kept for them.
//
// The opens that meet one are made without blocking and never read: the
// kind comes from a look at the descriptor they got (fstat), or, where the
// kernel refused the open itself for what stands there (a directory opened
// for writing, a socket, a device without its driver), from a look at the
// name, which only serves the words. A directory opened as a record file
// stays access denied, as on the PC; the words say what it is all the
// same. Every call goes through the seam.
#include "toolkit/storage/special.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "toolkit/storage/links.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/seam.h"
#include "toolkit/storage/sys.h"
#include "toolkit/text/text.h"

namespace {

NotAFile refused;
long refusedAtCall = -1;                   // the module's count of calls then (FileCallCount)

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// The errors with which an open refuses a name for what stands at it, or
// may (a named pipe or a device that the user may not open, a device on a
// file system mounted without devices): the look tells which.
bool RefusedForItsKind(int err) {
    return err == EISDIR || err == ENXIO || err == ENODEV || err == EOPNOTSUPP || err == EACCES || err == EPERM;
}

}  // namespace

const NotAFile& LastNotAFile() { return refused; }

IoResult NotAFileAt(const std::string& host, const struct stat& st) {
    refused = NotAFile{PrintableAscii(BaseNameOf(host)), KindOf(st.st_mode)};
    refusedAtCall = FileCallCount();
    return kIoNotRegularFile;
}

bool JustRefusedNotAFile() { return refusedAtCall == FileCallCount(); }

IoResult FailedOpen(int err, const std::string& host, const std::string& final) {
    struct stat st;
    if (!RefusedForItsKind(err) || final.empty() || SysStat(final, st) != 0 || S_ISREG(st.st_mode))
        return OpenFailure(err, host);
    NotAFileAt(host, st);
    // A directory opened for writing is access denied, as on the PC.
    return S_ISDIR(st.st_mode) ? kIoAccessDenied : kIoNotRegularFile;
}

IoResult DirectoryAsNotAFile(IoResult result, std::string_view dosName) {
    if (result == kIoAccessDenied && CheckIsFile(dosName) == kIoNotRegularFile) return kIoNotRegularFile;
    return result;
}

IoResult CheckIsFile(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    if (name.error) return kIoOk;  // what cannot be looked up, its open reports
    std::string final;
    bool missing = false;
    struct stat st;
    if (FollowLinks(name.host, final, &missing, &st) != kIoOk || missing || st.st_mode == 0) return kIoOk;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return kIoOk;
    return NotAFileAt(name.host, st);
}
