// The power cut's journal (see power_cut.h). It works with the system's own
// calls, never through the seam it watches, and keeps a descriptor of its
// own on every file it may have to put back: one opened afresh through
// /proc, so that the program's locks (open-file-description locks) are
// never shared with it and go when the program lets them go.
#include "tests/support/power_cut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/storage/seam.h"

namespace {

// A file's contents as its last flush left them.
struct KeptContents {
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    std::string bytes;
};

// What stood at a name before a rename over it or a removal.
struct Former {
    int fd = -1;                 // a regular file, to copy back
    std::string link;            // a symbolic link, to make again
    struct stat st{};
};

struct Place {
    std::string path;            // absolute
    dev_t device = 0;            // of its directory
    ino_t directory = 0;
};

struct NameChange {
    enum Kind { Made, Renamed, Removed } kind = Made;
    Place at, to;                // to: a rename's new name
    ino_t inode = 0;             // the file made
    Former former;               // what the rename replaced, or what was removed
    bool atSafe = false, toSafe = false;
};

struct Journal {
    long cutAt = 0;
    long calls = 0;
    std::vector<KeptContents> contents;
    std::vector<NameChange> names;
    // Between a call's two reports.
    bool existed = false;
    bool truncating = false;
    std::string truncated;
    Former former;
    Place at, to;
};

Journal journal;

bool ReadAll(int fd, std::string& bytes) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    bytes.assign(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
        if (n <= 0) break;
        got += size_t(n);
    }
    bytes.resize(got);
    return true;
}

void WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n <= 0) return;
        done += size_t(n);
    }
}

// A descriptor of the journal's own on the file the program's `fd` is open on.
int OwnDescriptor(int fd) {
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    int own = ::open(proc.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (own < 0) own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // a file the program may write but not open so
    return own;
}

bool IsKept(const struct stat& st) {
    for (const KeptContents& k : journal.contents)
        if (k.device == st.st_dev && k.inode == st.st_ino) return true;
    return false;
}

// The file open on `fd` is about to change: its contents are kept first,
// unless they are kept already since its last flush.
void KeepContents(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || IsKept(st)) return;
    KeptContents kept{st.st_dev, st.st_ino, OwnDescriptor(fd), {}};
    ReadAll(kept.fd, kept.bytes);
    journal.contents.push_back(std::move(kept));
}

Place PlaceOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    Place place;
    char* real = ::realpath(dir.c_str(), nullptr);
    place.path = std::string(real ? real : dir.c_str()) + "/" + base;
    std::free(real);
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        place.device = st.st_dev;
        place.directory = st.st_ino;
    }
    return place;
}

Former FormerAt(const std::string& path) {
    Former former;
    if (::lstat(path.c_str(), &former.st) != 0) return former;
    if (S_ISREG(former.st.st_mode)) {
        former.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } else if (S_ISLNK(former.st.st_mode)) {
        char text[4096];
        ssize_t n = ::readlink(path.c_str(), text, sizeof text);
        if (n > 0) former.link.assign(text, size_t(n));
    }
    return former;
}

void PutBack(const std::string& path, const Former& former) {
    if (!former.link.empty()) {
        [[maybe_unused]] int made = ::symlink(former.link.c_str(), path.c_str());  // nothing else to put back
        return;
    }
    if (former.fd < 0) return;
    std::string bytes;
    ReadAll(former.fd, bytes);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, former.st.st_mode & 07777);
    if (fd < 0) return;
    WriteAll(fd, bytes);
    // Only root may give the file back to another owner; otherwise it stays the journal's.
    if (::fchown(fd, former.st.st_uid, former.st.st_gid) == 0) ::fchmod(fd, former.st.st_mode & 07777);
    ::close(fd);
}

bool InDirectory(const Place& place, const struct stat& dir) {
    return place.device == dir.st_dev && place.directory == dir.st_ino;
}

// A flush: of a file, its contents are safe; of a directory, the names in it.
void MadeSafe(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        std::vector<NameChange> left;
        for (NameChange& change : journal.names) {
            if (InDirectory(change.at, st)) change.atSafe = true;
            if (change.kind != NameChange::Renamed || InDirectory(change.to, st)) change.toSafe = true;
            if (change.atSafe && change.toSafe) {
                if (change.former.fd >= 0) ::close(change.former.fd);
            } else {
                left.push_back(change);
            }
        }
        journal.names = std::move(left);
        return;
    }
    for (size_t i = 0; i < journal.contents.size(); ++i) {
        KeptContents& kept = journal.contents[i];
        if (kept.device != st.st_dev || kept.inode != st.st_ino) continue;
        if (kept.fd >= 0) ::close(kept.fd);
        journal.contents.erase(journal.contents.begin() + long(i));
        return;
    }
}

// The power goes: everything not made safe is undone, the newest first.
[[noreturn]] void Cut() {
    for (KeptContents& kept : journal.contents) {
        if (kept.fd < 0) continue;
        if (::ftruncate(kept.fd, off_t(kept.bytes.size())) != 0) continue;
        WriteAll(kept.fd, kept.bytes);
    }
    for (auto change = journal.names.rbegin(); change != journal.names.rend(); ++change) {
        struct stat st;
        switch (change->kind) {
        case NameChange::Made:
            if (::lstat(change->at.path.c_str(), &st) == 0 && st.st_ino == change->inode)
                ::unlink(change->at.path.c_str());
            break;
        case NameChange::Renamed:
            if (::lstat(change->to.path.c_str(), &st) == 0) ::rename(change->to.path.c_str(), change->at.path.c_str());
            PutBack(change->to.path, change->former);
            break;
        case NameChange::Removed: PutBack(change->at.path, change->former); break;
        }
    }
    ::raise(SIGKILL);
    std::abort();
}

void Before(const SeamCall& call) {
    if (++journal.calls == journal.cutAt) Cut();
    switch (call.kind) {
    case SeamCallKind::Write:
    case SeamCallKind::Truncate: KeepContents(call.fd); break;
    case SeamCallKind::Open: {
        struct stat st;
        bool there = ::stat(call.path->c_str(), &st) == 0;
        journal.existed = there || ::lstat(call.path->c_str(), &st) == 0;
        journal.truncating = (call.flags & O_TRUNC) && there && S_ISREG(st.st_mode) && !IsKept(st);
        journal.truncated.clear();
        if (journal.truncating) {
            int fd = ::open(call.path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ReadAll(fd, journal.truncated);
                ::close(fd);
            }
        }
        journal.at = PlaceOf(*call.path);
        break;
    }
    case SeamCallKind::Rename:
        journal.at = PlaceOf(*call.path);
        journal.to = PlaceOf(*call.to);
        journal.former = FormerAt(*call.to);
        break;
    case SeamCallKind::Unlink:
        journal.at = PlaceOf(*call.path);
        journal.former = FormerAt(*call.path);
        break;
    case SeamCallKind::Link: journal.at = PlaceOf(*call.to); break;
    default: break;
    }
}

void After(const SeamCall& call) {
    bool failed = call.result < 0;
    switch (call.kind) {
    case SeamCallKind::Open: {
        if (failed) break;
        struct stat st;
        if (::fstat(call.fd, &st) != 0) break;
        if (journal.truncating)
            journal.contents.push_back({st.st_dev, st.st_ino, OwnDescriptor(call.fd), journal.truncated});
        if ((call.flags & O_CREAT) && !journal.existed) {
            NameChange made;
            made.at = journal.at;
            made.inode = st.st_ino;
            journal.names.push_back(made);
        }
        break;
    }
    case SeamCallKind::Sync:
        if (!failed) MadeSafe(call.fd);
        break;
    case SeamCallKind::Link: {
        // A second name for a file: made, as a new file's name is.
        struct stat st;
        if (failed || ::lstat(call.to->c_str(), &st) != 0) break;
        NameChange made;
        made.at = journal.at;
        made.inode = st.st_ino;
        journal.names.push_back(made);
        break;
    }
    case SeamCallKind::Rename:
    case SeamCallKind::Unlink: {
        if (failed) {
            if (journal.former.fd >= 0) ::close(journal.former.fd);
            journal.former = Former{};
            break;
        }
        NameChange change;
        change.kind = call.kind == SeamCallKind::Rename ? NameChange::Renamed : NameChange::Removed;
        change.at = journal.at;
        change.to = journal.to;
        change.former = journal.former;
        journal.former = Former{};
        journal.names.push_back(change);
        break;
    }
    default: break;
    }
}

// The power goes right after the program's end: what it wrote out is seen.
void CutAtEnd() {
    if (journal.cutAt <= 0 || journal.cutAt != journal.calls + 1) return;
    std::fflush(nullptr);
    Cut();
}

void Watch(const SeamCall& call) {
    if (call.done)
        After(call);
    else
        Before(call);
}

}  // namespace

void ArmPowerCut(long k) {
    for (KeptContents& kept : journal.contents)
        if (kept.fd >= 0) ::close(kept.fd);
    for (NameChange& change : journal.names)
        if (change.former.fd >= 0) ::close(change.former.fd);
    journal = Journal{};
    journal.cutAt = k;
    WatchSeam(Watch);
    static bool atEnd = std::atexit(CutAtEnd) == 0;
    (void)atEnd;
}
