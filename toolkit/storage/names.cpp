// Drives and names: the drive map, the current drive and the directory each
// drive was left in, a DOS name looked up on the host, and changing directory.
//
// The current drive is the one chosen last by ChangeDirectory while its root
// still holds the working directory; otherwise the drive with the longest
// root that holds it. Each drive left behind remembers its directory. Nothing
// here calls the OS itself: stat, directory reads, getcwd and chdir go
// through the seam.
#include "toolkit/storage/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <vector>

#include "toolkit/storage/links.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/sys.h"
#include "toolkit/text/text.h"

namespace {

struct DriveState {
    std::map<char, std::string> map;       // 'A'..'Z' -> host directory, as the program was given it
    char current = 0;                      // chosen by ChangeDirectory, 0 when not
    std::map<char, std::string> left;      // drive -> host directory it was left in
};

DriveState drives;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// The host root of a drive letter, without a trailing slash (except "/"), or
// empty when the letter is not mapped.
std::string DriveRoot(char letter) {
    letter = UpperAscii(letter);
    const std::map<char, std::string>& map = drives.map;
    auto it = map.find(letter);
    std::string root = it != map.end() ? it->second : (letter == 'C' ? "/" : "");
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

bool RootHolds(const std::string& root, const std::string& path) {
    if (root.empty()) return false;
    if (root == "/") return path.starts_with('/');
    return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

// The current drive for a working directory, or 0 when no drive holds it.
char DriveOf(const std::string& cwd) {
    if (drives.current && RootHolds(DriveRoot(drives.current), cwd)) return drives.current;
    char best = 0;
    size_t bestLength = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root = DriveRoot(letter);
        if (RootHolds(root, cwd) && (!best || root.size() > bestLength)) {
            best = letter;
            bestLength = root.size();
        }
    }
    return best;
}

// The directory a drive was left in, when it still lies on the drive.
std::string DriveDirectory(char letter) {
    std::string root = DriveRoot(letter);
    auto it = drives.left.find(letter);
    if (it != drives.left.end() && RootHolds(root, it->second)) return it->second;
    return root;
}

std::string Join(const std::string& base, std::string_view name) {
    if (base.empty()) return std::string(name);
    if (base.back() == '/') return base + std::string(name);
    return base + "/" + std::string(name);
}

// Whether a path names anything, its links followed: 1 yes, 0 no, -1 when
// the question itself failed (errno says why). The name itself is looked at
// first and that look kept (NoteLook), so that following its links right
// after costs no second look: on a network file system every look is a
// round trip to the server.
int Lookup(const std::string& path) {
    struct stat st;
    if (SysLstat(path, st) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    NoteLook(path, st);
    if (!S_ISLNK(st.st_mode)) return 1;
    if (SysStat(path, st) == 0) return 1;
    return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

// The entry of a directory that matches a name without regard to case (the
// first in byte order when several do), or empty; false when the directory
// could not be read (errno says why). A missing directory holds nothing.
bool MatchInDirectory(const std::string& dir, std::string_view name, std::string& found) {
    found.clear();
    DIR* d = SysOpendir(dir.empty() ? "." : dir);
    if (!d) return errno == ENOENT || errno == ENOTDIR;
    int err = 0;
    for (;;) {
        errno = 0;
        dirent* entry = SysReaddir(d);
        if (!entry) {
            err = errno;
            break;
        }
        std::string_view candidate = entry->d_name;
        if (SameNameIgnoringCase(candidate, name) && (found.empty() || candidate < found)) found = candidate;
    }
    SysClosedir(d);
    errno = err;
    return err == 0;
}

// 2 when the directory of a missing file exists, 3 when it does not.
IoResult MissingFileResult(const std::string& host) {
    size_t slash = host.rfind('/');
    if (slash == std::string::npos) return kIoNotFound;
    struct stat st;
    std::string dir = slash == 0 ? "/" : host.substr(0, slash);
    if (SysStat(dir, st) == 0 && S_ISDIR(st.st_mode)) return kIoNotFound;
    return kIoPathNotFound;
}

}  // namespace

void SetDriveMap(const std::map<char, std::string>& map) { drives.map = map; }

namespace {

// A DOS name as spelled, on the host: the base it starts from, its
// components, and the path they make, before any look at the disk.
struct Spelled {
    std::string base;
    std::vector<std::string> parts;
    std::string exact;                     // base and parts joined
    bool asIs = false;                     // a host path to be taken as it stands
    IoResult error = kIoOk;
};

Spelled Spell(std::string_view name) {
    Spelled out;
    if (name.starts_with('/')) {
        // A host path, perhaps with a DOS name joined on ("/srv/auto\\SCREEN.AUT").
        out.asIs = true;
        out.exact = std::string(name);
        return out;
    }
    char drive = 0;
    if (name.size() >= 2 && name[1] == ':' && UpperAscii(name[0]) >= 'A' && UpperAscii(name[0]) <= 'Z') {
        drive = UpperAscii(name[0]);
        name.remove_prefix(2);
        if (DriveRoot(drive).empty()) {
            out.error = kIoPathNotFound;   // as the PC says for a drive it does not have
            return out;
        }
    }
    bool rooted = name.starts_with('\\') || name.starts_with('/');
    if (rooted && drive) {
        out.base = DriveRoot(drive);
    } else if (rooted || drive) {
        std::string cwd;
        if (!SysGetcwd(cwd)) {
            out.error = FromErrno(errno, kIoPathNotFound);
            return out;
        }
        char current = DriveOf(cwd);
        if (rooted)
            out.base = current ? DriveRoot(current) : "/";
        else if (drive != current)
            out.base = DriveDirectory(drive);
    }
    std::string part;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) out.parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) out.parts.push_back(part);
    out.exact = out.base;
    for (const std::string& p : out.parts) out.exact = Join(out.exact, p);
    if (out.parts.empty()) out.exact = out.base.empty() ? "." : out.base;
    return out;
}

}  // namespace

Resolved Resolve(std::string_view name) {
    Resolved out;
    ForgetLook();  // a look of an earlier name (FileExists, say) serves nothing now
    Spelled spelled = Spell(name);
    if (spelled.asIs) {
        // One that names something as it stands is taken so: a host
        // directory may have a backslash in its name.
        out.host = spelled.exact;
        if (out.host.find('\\') != std::string::npos && Lookup(out.host) == 1) return out;
        for (char& c : out.host)
            if (c == '\\') c = '/';
        return out;
    }
    if (spelled.error) {
        out.error = spelled.error;
        return out;
    }
    if (spelled.parts.empty()) {
        out.host = spelled.exact;
        return out;
    }
    const std::string& base = spelled.base;
    const std::vector<std::string>& parts = spelled.parts;
    int found = Lookup(spelled.exact);
    if (found == 1) {
        out.host = spelled.exact;
        return out;
    }
    std::string path = base;
    bool lost = false;                     // a component is missing: no directory to look in
    for (const std::string& p : parts) {
        std::string candidate = Join(path, p);
        if (!lost && found >= 0) found = Lookup(candidate);
        if (!lost && found == 0) {
            std::string match;
            if (!MatchInDirectory(path, p, match))
                found = -1;
            else if (!match.empty())
                candidate = Join(path, match);
            else
                lost = true;
        }
        if (found < 0) {
            // A directory that could not be read (EIO) is a read error,
            // not a refusal: callers take a refusal to mean that no file
            // may be made there.
            out.error = FromErrno(errno, kIoReadPastEnd);
            return out;
        }
        path = candidate;
    }
    out.host = path;
    return out;
}

IoResult OpenFailure(int err, const std::string& host) {
    if (err == ENOENT) return MissingFileResult(host);
    return FromErrno(err, kIoAccessDenied);
}

int OpenDosName(std::string_view dosName, int flags, mode_t mode, std::string& host, std::string& final,
                IoResult& refusal, bool* made, bool lookFirst) {
    refusal = kIoOk;
    if (made) *made = false;
    if (!(flags & O_CREAT) && !lookFirst) {
        // A file of that very spelling, and no link: one call. A link there
        // fails the open (ELOOP) and is looked at; a name spelled otherwise
        // on the disk is looked for.
        Spelled spelled = Spell(dosName);
        if (!spelled.asIs && !spelled.error && !spelled.parts.empty()) {
            // Through folders, through no link: one met is judged below.
            int fd = spelled.exact.find('/') == std::string::npos ? SysOpen(spelled.exact, flags | O_NOFOLLOW, mode)
                                                                   : SysOpenNoLinks(spelled.exact, flags, mode);
            if (fd >= 0) {
                ForgetLook();
                host = final = spelled.exact;
                return fd;
            }
        }
    }
    Resolved name = Resolve(dosName);
    host = name.host;
    if (name.error) {
        refusal = name.error;
        errno = ENOENT;
        return -1;
    }
    return OpenFollowing(name.host, flags, mode, final, refusal, made);
}

std::string DirectoryOf(const std::string& host) {
    size_t slash = host.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : host.substr(0, slash);
}

std::string BaseNameOf(const std::string& host) {
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// --- names, drives and directories ------------------------------------------------

std::string HostPath(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    return name.error ? std::string() : name.host;
}

std::string CurrentHostDirectory() {
    std::string cwd;
    return SysGetcwd(cwd) ? cwd : std::string();
}

std::string CurrentDosDirectory() {
    std::string cwd;
    if (!SysGetcwd(cwd)) return {};
    char drive = DriveOf(cwd);
    if (!drive) return cwd;
    std::string root = DriveRoot(drive);
    std::string rest = cwd.substr(root == "/" ? 1 : root.size());
    if (rest.starts_with('/')) rest.erase(0, 1);
    std::string dos = std::string(1, drive) + ":\\";
    for (char c : rest) dos += c == '/' ? '\\' : c;
    return dos;
}

IoResult ChangeDirectory(std::string_view dosPath) {
    if (dosPath.empty()) return kIoPathNotFound;
    // A working directory too long to be read lies on no drive we can name;
    // the agent can still go to one.
    std::string before;
    char leaving = SysGetcwd(before) ? DriveOf(before) : 0;

    bool named = dosPath.size() >= 2 && dosPath[1] == ':' && !dosPath.starts_with('/');
    char target = 0;                       // the drive that becomes current, 0: from the new directory
    std::string host;
    if (named) {
        target = UpperAscii(dosPath[0]);
        if (target < 'A' || target > 'Z' || DriveRoot(target).empty()) return kIoInvalidDrive;
    }
    if (named && dosPath.size() == 2) {
        if (target == leaving) return kIoOk;
        host = DriveDirectory(target);
        if (SysChdir(host) != 0) {
            // The directory it was left in has gone: the drive's root, as after a disk change.
            if (host == DriveRoot(target) || SysChdir(DriveRoot(target)) != 0) return kIoInvalidDrive;
        }
    } else {
        Resolved name = Resolve(dosPath);
        if (name.error) return name.error;
        // Its links judged as a data file's are, and the directory entered
        // by the descriptor of what was judged, not by its name again.
        if (IoResult refused = FollowFolderLinks(name.host, host, true)) return refused;
        int fd = SysOpenNoLinks(host, O_RDONLY | O_DIRECTORY | O_NOCTTY);
        if (fd < 0 || SysFchdir(fd) != 0) {
            int err = errno;
            if (fd >= 0) SysClose(fd);
            return err == ENOENT ? kIoPathNotFound : FromErrno(err, kIoPathNotFound);
        }
        SysClose(fd);
        if (!named && !dosPath.starts_with('/')) target = leaving;
    }

    if (!target) {
        std::string after;
        drives.current = 0;                // a host path: the drive follows from where it led
        target = SysGetcwd(after) ? DriveOf(after) : 0;
    }
    if (leaving && target != leaving) drives.left[leaving] = before;
    drives.current = target;
    return kIoOk;
}

bool FileExists(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    if (name.error) return false;
    struct stat st;
    return SysStat(name.host, st) == 0 && !S_ISDIR(st.st_mode);
}

bool Is(std::string_view dosName, const struct stat& other) {
    Resolved name = Resolve(dosName);
    struct stat st;
    return !name.error && SysStat(name.host, st) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

bool SameFile(std::string_view aDos, std::string_view bDos) {
    Resolved a = Resolve(aDos);
    struct stat st;
    return !a.error && SysStat(a.host, st) == 0 && Is(bDos, st);
}

bool IsStandardOutput(std::string_view dosName) {
    struct stat out;
    return SysFstat(1, out) == 0 && Is(dosName, out);
}

bool IsExecutableFile(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    return !name.error && IsExecutableHostFile(name.host);
}

bool IsExecutableHostFile(const std::string& host) {
    struct stat st;
    if (SysStat(host, st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return false;
    // A DOS program ("MZ") on a vfat or SMB share shows an execute bit too.
    int fd = SysOpen(host, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char magic[2] = {0, 0};
    ssize_t got = SysRead(fd, magic, sizeof magic, 0);
    SysClose(fd);
    return !(got == 2 && magic[0] == 'M' && magic[1] == 'Z');
}
