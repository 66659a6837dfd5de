// Names inside the file module: a DOS name as a host path, and the PC's
// error number for a name that could not be opened. Internal to
// toolkit/files*.cpp; the rest of the programs reach names through
// HostPath and FileExists in toolkit/files.h.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "toolkit/files.h"

struct Resolved {
    std::string host;
    IoResult error = kIoOk;                // the name could not be looked up
};

// A DOS name on the host: drive, root or relative start, then each component
// exactly or else without regard to case; once a component is missing the
// rest keep their spelling. A name relative to the current drive stays
// relative, so it costs no getcwd. A lookup that fails is an error, never a
// missing name: a replace must not put a second file beside the first.
Resolved Resolve(std::string_view name);

// The result for a call on a resolved name that failed with errno `err`: a
// missing file is 2 where its directory exists and 3 where it does not.
IoResult OpenFailure(int err, const std::string& host);
// What stands at a name that is no regular file (files_special.cpp): `st`,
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

// The file a host path finally leads to (files_links.cpp): a symbolic link
// is followed to its target (every link of a chain), which is what a replace
// must change; a link to a file not made yet leads to where that file is to
// be. A path that is no link stays as it is. A link that may not be followed
// (see files.h) is kIoForeignLink, and is kept for LastRefusedLink. `missing`:
// nothing stands at the end of the chain; `finalLook`, where something does,
// what it is (lstat).
IoResult FollowLinks(const std::string& host, std::string& final, bool* missing = nullptr,
                     struct stat* finalLook = nullptr);
// The host path with every link in its folders (and with `last`, at its
// end too) judged and followed as FollowLinks does: a path through no link
// at all, that SysOpenNoLinks opens. A path without folders costs no look.
IoResult FollowFolderLinks(const std::string& host, std::string& followed, bool last = false);
// What a look at a name just found, for the FollowLinks of the same name
// that comes next: used once, then forgotten.
void NoteLook(const std::string& path, const struct stat& st);
void ForgetLook();
// open(2) of a host path at the end of its chain of links, never through a
// link that may not be followed (then -1 with `refusal` kIoForeignLink);
// otherwise as open(2), with `final` the path opened and `made` whether
// O_CREAT made it (as far as the look before the open can tell).
int OpenFollowing(const std::string& host, int flags, mode_t mode, std::string& final, IoResult& refusal,
                  bool* made = nullptr);
// open(2) of a DOS name, as Resolve and OpenFollowing would open it, but
// without a look first where the name as spelled opens (no O_CREAT): on a
// network file system every look is a round trip to the server. `host` is
// the name resolved, `refusal` also a name that could not be looked up.
// `lookFirst` for a name opened once more after a stale handle (ESTALE):
// the look makes the client ask the server afresh which file the name is,
// where an open may still go by what the client remembers.
int OpenDosName(std::string_view dosName, int flags, mode_t mode, std::string& host, std::string& final,
                IoResult& refusal, bool* made = nullptr, bool lookFirst = false);
// Whether a DOS name leads to the file that fstat or stat described (the
// same device and inode, links followed); false where it leads nowhere.
bool Is(std::string_view dosName, const struct stat& other);
// The name beside a data file's host path with its extension replaced
// (files_locks.cpp): "SYMBOLS.AUT", "LCK" -> "SYMBOLS.LCK", in lower case
// beside a name in lower case ("symbols.lck").
std::string BesideWithExtension(const std::string& data, const char* extension);
// The lock file beside the host path of a data file (files_locks.cpp):
// "SYMBOLS.AUT" -> "SYMBOLS.LCK", ".lck" beside a name in lower case.
std::string LockFilePath(const std::string& data);
// A lock that a station holds for a moment only, waited for as files.h
// says (kIoLockTimedOut): 0 once taken; -1 with EAGAIN when the wait ran
// out or a held interrupt came, otherwise with fcntl's errno.
int AwaitLock(int fd, short type, uint64_t start, uint64_t length);
// The directory of a host path ("." for a bare name) and its last component.
std::string DirectoryOf(const std::string& host);
std::string BaseNameOf(const std::string& host);
