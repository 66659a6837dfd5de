// Storage: DOS names on the host. A DOS name ("SYMBOLS.AUT",
// "C:\AUTO\SCREEN.AUT", "\SCREEN.AUT", "B:") is turned into a host path
// through the drive map (SetDriveMap, given by the program at its start): a
// drive letter is a host directory (C: is "/" unless set). Each component
// is looked up exactly first and then without regard to case, so files
// copied from a PC in lower case are found; a new file gets the name as the
// program spells it. A host path (one that begins with "/") is used as it
// is, except that a backslash in it separates names as in a DOS name.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>

#include "toolkit/storage/results.h"

// The drive map: 'A'..'Z' to a host directory; C is "/" unless given.
void SetDriveMap(const std::map<char, std::string>& drives);
// The host path of a DOS name, found case-insensitively where it exists.
std::string HostPath(std::string_view dosName);
// The current drive and directory as DOS writes it ("C:\AUTO", "C:\"); a
// working directory outside every mapped drive keeps its host path.
std::string CurrentDosDirectory();
// The host's working directory.
std::string CurrentHostDirectory();
// Change directory: "B:" makes drive B current (in its own current
// directory), "C:\AUTO" or a host path goes there.
IoResult ChangeDirectory(std::string_view dosPath);
bool FileExists(std::string_view dosName);
// Whether two names lead to one file, links followed (the same device and
// inode); false where either is missing.
bool SameFile(std::string_view aDos, std::string_view bDos);
// Whether the program's standard output is the file a name leads to.
bool IsStandardOutput(std::string_view dosName);
// A program that can be started here: a regular file with an execute
// permission that is not a DOS program (those begin with "MZ").
bool IsExecutableFile(std::string_view dosName);
// The same for a host path taken exactly as it stands (a directory of PATH
// and a program's name), without the DOS names' look-up in any case.
bool IsExecutableHostFile(const std::string& hostPath);

// Inside the storage layer.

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
// The directory of a host path ("." for a bare name) and its last component.
std::string DirectoryOf(const std::string& host);
std::string BaseNameOf(const std::string& host);
