// The history of a data file (see history.h): the versions that saves
// replaced, kept in a folder beside it.
//
// A save keeps its version in three steps, each of which a crash may cut
// short: the note, made exclusively under the next free number, claims it;
// the hard links of the data file and its index follow (copies where the
// file system makes no second name, or its clients cache names), under the
// replace's guard just before the rename. The folder is not flushed apart:
// its names go to the disk with the data directory's flush after the
// rename (a journal commits them together), and a version that a power
// cut took is no version, never a wrong one. A note alone
// (a save that died before its links) is no version; nor is one whose data
// file is the data file itself (a save that died, or failed, before its
// rename): the save that made it takes it back when its rename fails, and
// the next save does when it died. Reading a version goes by names through
// the module's own opens, so its links are judged as any. Every call goes
// through the seam; nothing here stops a save: each failure just keeps
// less.
#include "toolkit/storage/history.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/sys.h"
#include "toolkit/storage/version.h"
#include "toolkit/text/text.h"

namespace {

constexpr const char* kNoteExtension = "TXT";
constexpr size_t kNoteMostBytes = 4096;

std::string Join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string ExtensionOf(const std::string& base) {
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot + 1);
}

std::string VersionName(uint64_t number, const std::string& extension) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%06llu", static_cast<unsigned long long>(number));
    return std::string(digits) + "." + extension;
}

using Names = HistoryNames;
using Listing = std::map<uint64_t, Names>;

bool SameExtension(const std::string& a, const std::string& b) {
    return UpperCase(a) == UpperCase(b);
}

// The number a name of the folder is of, and which name it is; false for
// anything else (the folder may hold what somebody put there, left alone).
bool ParseName(const std::string& name, const std::string& dataExt, const std::string& indexExt, uint64_t& number,
               int& kind) {
    size_t dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 18) return false;
    number = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        number = number * 10 + uint64_t(name[i] - '0');
    }
    std::string ext = name.substr(dot + 1);
    kind = ext == kNoteExtension                            ? 0
           : SameExtension(ext, dataExt)                    ? 1
           : !indexExt.empty() && SameExtension(ext, indexExt) ? 2
                                                            : -1;
    return kind >= 0 && number > 0;
}

bool ListFolder(const std::string& folder, const std::string& dataExt, const std::string& indexExt,
                Listing& listing) {
    DIR* dir = SysOpendir(folder);
    if (!dir) return false;
    while (dirent* entry = SysReaddir(dir)) {
        uint64_t number = 0;
        int kind = 0;
        if (!ParseName(entry->d_name, dataExt, indexExt, number, kind)) continue;
        Names& names = listing[number];
        (kind == 0 ? names.note : kind == 1 ? names.data : names.index) = true;
    }
    SysClosedir(dir);
    return true;
}

// Where a data file's history is, links judged: false where no history can
// be there (a foreign link at its name, something else than a folder).
struct Folder {
    std::string path;                      // links followed
    bool missing = false;
    IoResult refused = kIoOk;
};

Folder FindFolder(const std::string& data) {
    Folder folder;
    struct stat look{};
    folder.refused = FollowLinks(HistoryFolderPath(data), folder.path, &folder.missing, &look);
    if (folder.refused == kIoOk && !folder.missing && !S_ISDIR(look.st_mode)) folder.refused = kIoNotRegularFile;
    return folder;
}

// The folder made as the data directory is shared: its group, its mode
// and its setgid bit, so that every agent who saves there keeps there.
bool MakeFolder(const std::string& folder, const std::string& data) {
    struct stat dir{};
    if (SysStat(DirectoryOf(data), dir) != 0) return false;
    if (SysMkdir(folder, 0700) != 0 && errno != EEXIST) return false;
    int fd = SysOpen(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return false;
    struct stat made{};
    if (SysFstat(fd, made) == 0 && made.st_uid == geteuid()) {
        if (made.st_gid != dir.st_gid) SysChown(fd, uid_t(-1), dir.st_gid);
        SysChmod(fd, dir.st_mode & 07777);
    }
    SysClose(fd);
    return true;
}

// A copy of a file: made exclusively, and with `flush` on the disk before
// the rename (a data file where no second name can be given to it, on a
// file system without hard links). An index that stays in use is copied
// unflushed: a copy the power took is known by not matching its data file.
bool CopyInto(const std::string& from, const std::string& to, bool flush) {
    int in = SysOpen(from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0) return false;
    int out = SysOpen(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
    bool copied = out >= 0;
    if (copied) ShareWithDirectoryGroup(out, to);
    static std::vector<uint8_t> block(size_t(1) << 20);
    for (uint64_t at = 0; copied;) {
        size_t got = 0;
        copied = ReadFully(in, block.data(), block.size(), at, got);
        if (!copied || got == 0) break;
        copied = WriteFully(out, block.data(), got, at);
        at += got;
    }
    if (copied && flush) copied = SysDataSync(out) == 0 || FlushNotSupported(errno);
    if (out >= 0) SysClose(out);
    SysClose(in);
    if (!copied && out >= 0) SysUnlink(to);
    return copied;
}

// The second name of a file kept: a hard link, or a copy where the file
// system makes none. Where the clients of the file system may cache names
// (a network one), a copy too: a second name would keep the replaced file
// alive, and another host whose client still holds the old name would go
// on reading the replaced file, where without it the stale handle sends the
// client to the server afresh.
bool KeepFile(const std::string& from, const std::string& to) {
    if (!ClientsCache(to)) {
        if (SysLink(from, to) == 0) return true;
        if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP && errno != ENOSYS)
            return false;
    }
    return CopyInto(from, to, true);
}

std::string NoteLine(const std::string& what) {
    std::string user = "?";
    if (const passwd* pw = getpwuid(geteuid())) user = pw->pw_name;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) host[0] = '?';
    std::string line = std::to_string(int64_t(time(nullptr))) + "\t" + user + "\t" + host + "\t" + what;
    for (char& c : line)
        if (uint8_t(c) < ' ' && c != '\t') c = ' ';
    return line + "\n";
}

void RemoveVersion(const HistoryKeep& keep, uint64_t number, const Names& names) {
    if (names.data) SysUnlink(Join(keep.folder, VersionName(number, keep.dataExt)));
    if (names.index) SysUnlink(Join(keep.folder, VersionName(number, keep.indexExt)));
    if (names.note) SysUnlink(Join(keep.folder, VersionName(number, kNoteExtension)));
}

}  // namespace

std::string HistoryFolderPath(const std::string& data) { return BesideWithExtension(data, "HIS"); }

void KeepReplaced(const std::string& data, const struct stat& held, const HistoryKeeping& history, bool indexFollows,
                  HistoryKeep& keep) {
    keep = HistoryKeep{};
    if (history.keptAs) *history.keptAs = 0;
    if (history.keep == 0 || history.days == 0) return;
    Folder folder = FindFolder(data);
    if (folder.refused != kIoOk) return;
    if (folder.missing && !MakeFolder(folder.path, data)) return;
    keep.folder = folder.path;
    keep.dataExt = ExtensionOf(BaseNameOf(data));
    std::string index;
    bool indexMissing = true;
    if (!history.indexDos.empty()) {
        Resolved name = Resolve(history.indexDos);
        struct stat look{};
        if (name.error == kIoOk && FollowLinks(name.host, index, &indexMissing, &look) == kIoOk &&
            S_ISREG(look.st_mode))
            keep.indexExt = ExtensionOf(BaseNameOf(index));
    }
    if (keep.indexExt == keep.dataExt || keep.indexExt == kNoteExtension) keep.indexExt.clear();
    if (keep.dataExt.empty() || keep.dataExt == kNoteExtension || !ListFolder(keep.folder, keep.dataExt, keep.indexExt,
                                                                               keep.listing)) {
        keep.folder.clear();
        return;
    }
    // A version left by a save that died before its rename is the data file
    // itself: it goes, and this save keeps that file under a number of its own.
    if (!keep.listing.empty()) {
        auto newest = std::prev(keep.listing.end());
        struct stat kept{};
        if (newest->second.data &&
            SysLstat(Join(keep.folder, VersionName(newest->first, keep.dataExt)), kept) == 0 &&
            kept.st_dev == held.st_dev && kept.st_ino == held.st_ino) {
            RemoveVersion(keep, newest->first, newest->second);
            keep.listing.erase(newest);
        }
    }
    uint64_t number = keep.listing.empty() ? 1 : std::prev(keep.listing.end())->first + 1;
    const std::string line = NoteLine(history.what);
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt, ++number) {
        fd = SysOpen(Join(keep.folder, VersionName(number, kNoteExtension)),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST) break;
        if (fd >= 0) keep.number = number;
    }
    if (fd < 0) {
        keep.folder.clear();
        return;
    }
    Names& made = keep.listing[keep.number];
    made.note = true;
    const std::string note = Join(keep.folder, VersionName(keep.number, kNoteExtension));
    ShareWithDirectoryGroup(fd, note);
    WriteFully(fd, reinterpret_cast<const uint8_t*>(line.data()), line.size(), 0);
    SysClose(fd);
    made.data = KeepFile(data, Join(keep.folder, VersionName(keep.number, keep.dataExt)));
    if (made.data && !keep.indexExt.empty() && !indexMissing)
        made.index = indexFollows ? KeepFile(index, Join(keep.folder, VersionName(keep.number, keep.indexExt)))
                                  : CopyInto(index, Join(keep.folder, VersionName(keep.number, keep.indexExt)), false);
    // The folder is not flushed apart: the names made in it go to the disk
    // with the rename's own, which the replace flushes (a journal commits
    // them together), and a version lost with the power is no version.
    keep.size = uint64_t(held.st_size);
    if (!made.data) {
        RemoveVersion(keep, keep.number, made);
        keep.listing.erase(keep.number);
        keep.folder.clear();
    }
}

void DropKept(HistoryKeep& keep) {
    if (keep.folder.empty()) return;
    RemoveVersion(keep, keep.number, keep.listing[keep.number]);
    keep.folder.clear();
}

void PruneHistory(HistoryKeep& keep, const HistoryKeeping& history) {
    if (keep.folder.empty()) return;
    if (history.keptAs) *history.keptAs = keep.number;
    // Notes whose save died before its links, and versions past the count.
    size_t versions = 0;
    for (const auto& [number, names] : keep.listing) versions += names.data ? 1 : 0;
    for (auto it = keep.listing.begin(); it != keep.listing.end();) {
        bool gone = it->first != keep.number && (!it->second.data || versions > history.keep);
        if (!gone) {
            ++it;
            continue;
        }
        if (it->second.data) --versions;
        RemoveVersion(keep, it->first, it->second);
        it = keep.listing.erase(it);
    }
    // The history gives way to the saves: the blocks of a file kept stay
    // taken, so on a disk without room for the next save's new files
    // beside them (two of the file's size), the oldest go, down to none.
    uint64_t free = 0;
    while (!keep.listing.empty() && SysFreeBytes(keep.folder, free) == 0 && free < 2 * keep.size) {
        auto oldest = keep.listing.begin();
        RemoveVersion(keep, oldest->first, oldest->second);
        if (oldest->first == keep.number && history.keptAs) *history.keptAs = 0;
        keep.listing.erase(oldest);
    }
    // And those kept longer ago than the days allow: the oldest first,
    // until one is young enough.
    const int64_t oldest = int64_t(time(nullptr)) - int64_t(history.days) * 86400;
    for (auto it = keep.listing.begin(); it != keep.listing.end() && it->first != keep.number;) {
        struct stat note{};
        if (it->first > keep.number) break;
        std::string name = VersionName(it->first, it->second.note ? kNoteExtension : keep.dataExt);
        if (SysLstat(Join(keep.folder, name), note) != 0 || int64_t(note.st_mtim.tv_sec) >= oldest) break;
        RemoveVersion(keep, it->first, it->second);
        it = keep.listing.erase(it);
    }
    keep.folder.clear();
}

namespace {

// The history of a data file as it stands: the folder, its names, and the
// data file's own look, for the versions that are no version.
struct Looked {
    HistoryKeep at;
    std::string dataPath;
    struct stat data{};
    bool dataThere = false;
};

IoResult LookAtHistory(std::string_view dataDos, std::string_view indexDos, Looked& looked, bool& none) {
    none = false;
    Resolved name = Resolve(dataDos);
    if (name.error) return name.error;
    std::string data = name.host;
    if (!data.starts_with('/')) data = Join(CurrentHostDirectory(), data);
    bool missing = false;
    if (IoResult r = FollowLinks(data, looked.dataPath, &missing, &looked.data)) return r;
    looked.dataThere = !missing && S_ISREG(looked.data.st_mode);
    Folder folder = FindFolder(looked.dataPath);
    if (folder.refused) return folder.refused;
    if (folder.missing) {
        none = true;
        return kIoOk;
    }
    looked.at.folder = folder.path;
    looked.at.dataExt = ExtensionOf(BaseNameOf(looked.dataPath));
    looked.at.indexExt = indexDos.empty() ? std::string() : ExtensionOf(std::string(indexDos));
    if (!ListFolder(folder.path, looked.at.dataExt, looked.at.indexExt, looked.at.listing))
        return FromErrno(errno, kIoAccessDenied);
    return kIoOk;
}

// Whether a version with a data file is one a save renamed over: not the
// data file itself.
bool Replaced(const Looked& looked, uint64_t number) {
    struct stat kept{};
    if (SysLstat(Join(looked.at.folder, VersionName(number, looked.at.dataExt)), kept) != 0) return false;
    return !looked.dataThere || kept.st_dev != looked.data.st_dev || kept.st_ino != looked.data.st_ino;
}

void ReadNote(const std::string& path, HistoryVersion& version) {
    version.user = version.host = version.what = "?";
    int fd = SysOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    std::string text(kNoteMostBytes, '\0');
    size_t got = 0;
    struct stat st{};
    bool read = SysFstat(fd, st) == 0 && S_ISREG(st.st_mode) &&
                ReadFully(fd, reinterpret_cast<uint8_t*>(text.data()), text.size(), 0, got);
    SysClose(fd);
    if (!read) return;
    text.resize(got);
    if (size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
    std::vector<std::string> fields;
    for (size_t at = 0; fields.size() < 4;) {
        size_t tab = fields.size() < 3 ? text.find('\t', at) : std::string::npos;
        fields.push_back(text.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
        at = tab + 1;
    }
    if (fields.size() < 4) return;
    int64_t when = 0;
    for (char c : fields[0]) {
        if (c < '0' || c > '9') return;
        when = when * 10 + (c - '0');
    }
    // Shown as it is to people and scripts: nothing that is no printable
    // ASCII passes.
    for (std::string& field : fields) field = PrintableAscii(field);
    version.when = when;
    version.user = fields[1];
    version.host = fields[2];
    version.what = fields[3];
}

}  // namespace

IoResult ListHistory(std::string_view dataDos, std::vector<HistoryVersion>& versions, std::string_view indexDos) {
    versions.clear();
    Looked looked;
    bool none = false;
    if (IoResult r = LookAtHistory(dataDos, indexDos, looked, none)) return r;
    if (none) return kIoOk;
    for (const auto& [number, names] : looked.at.listing) {
        if (!names.data || !Replaced(looked, number)) continue;
        HistoryVersion version;
        version.number = number;
        ReadNote(Join(looked.at.folder, VersionName(number, kNoteExtension)), version);
        version.dataDos = Join(looked.at.folder, VersionName(number, looked.at.dataExt));
        if (names.index) version.indexDos = Join(looked.at.folder, VersionName(number, looked.at.indexExt));
        versions.push_back(version);
    }
    return kIoOk;
}

std::vector<std::string> HistoryFaults(std::string_view dataDos, std::string_view indexDos) {
    std::vector<std::string> faults;
    Looked looked;
    bool none = false;
    IoResult r = LookAtHistory(dataDos, indexDos, looked, none);
    const std::string folderName = BaseNameOf(HistoryFolderPath(std::string(dataDos)));
    if (r == kIoForeignLink) {
        const RefusedLink& link = LastRefusedLink();
        faults.push_back(folderName + " is a symbolic link made by another user (" + link.maker +
                         "): saves keep no earlier versions");
    } else if (r == kIoNotRegularFile) {
        faults.push_back(folderName + " is not a folder: saves keep no earlier versions");
    } else if (r != kIoOk) {
        faults.push_back(folderName + " cannot be read (error " + std::to_string(r) + ")");
    }
    if (r != kIoOk || none) return faults;
    for (const auto& [number, names] : looked.at.listing) {
        const std::string version = folderName + ": version " + std::to_string(number);
        bool newest = number == std::prev(looked.at.listing.end())->first;
        // A note alone, or a data file that is the data file itself, is what
        // a save that died left for the next one: no fault of the history's.
        if (!names.data && newest) continue;
        if (names.data && newest && !Replaced(looked, number)) continue;
        if (!names.data)
            faults.push_back(version + " has lost its " + BaseNameOf(looked.dataPath));
        else if (!names.note)
            faults.push_back(version + " has lost its note (when, who, what)");
    }
    if (SysAccess(looked.at.folder, W_OK) != 0)
        faults.push_back(folderName + " cannot be written here: saves keep no earlier versions");
    return faults;
}
