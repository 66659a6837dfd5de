// Storage: what stands at a name that is no regular file (a named pipe, a
// device, a directory, a socket), kept for the words that name it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "toolkit/storage/results.h"

// The data files are regular files: a named pipe, a device, a directory or a
// socket at a data file's name (or where its links lead) is refused as
// kIoNotRegularFile by every open, read and replace of this module, and is
// never waited on nor read; only a directory opened as a record file is
// access denied (5), as on the PC. The last one refused is kept, for the
// message that names it, as a refused link is.
struct NotAFile {
    std::string name;                      // as it stands in its directory ("SYMBOLS.KWX"), "?" for a control
    std::string kind;                      // "a named pipe", "a device", "a directory", "a socket"
};
const NotAFile& LastNotAFile();
// kIoNotRegularFile (kept for LastNotAFile) when something other than a
// regular file stands at the name, its links followed as far as they may
// be; otherwise 0, whatever else may be wrong with it (its open says that).
IoResult CheckIsFile(std::string_view dosName);
// An open's result for the words a person is shown: access denied where a
// directory stands at the name is kIoNotRegularFile (CheckIsFile); any
// other result stays as it is.
IoResult DirectoryAsNotAFile(IoResult result, std::string_view dosName);

// Inside the storage layer.

// a look at it, kept for LastNotAFile with the name `host` shows, and
// kIoNotRegularFile. FailedOpen is OpenFailure for an open of `host` that
// led to `final`, but for an open that the kernel refused for what stands
// there (a socket, a device without its driver: kIoNotRegularFile; a
// directory opened for writing, which stays access denied as on the PC),
// which is kept as NotAFileAt keeps it.
IoResult NotAFileAt(const std::string& host, const struct stat& st);
IoResult FailedOpen(int err, const std::string& host, const std::string& final);
// Whether the module's last call was the one that found what LastNotAFile
// tells of: what an access denied that came of it was, for the fatal report.
bool JustRefusedNotAFile();
