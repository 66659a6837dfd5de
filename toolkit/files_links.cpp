// Symbolic links: which ones are followed, and opening a name through them.
//
// A data file may live elsewhere, reached by a link at its name; but in an
// office's shared directory any agent can make a link at any name, and a
// link leads the program's writes (and its reads, into files the group then
// sees) wherever its maker likes, into files of the agent running the
// program. So a link is followed only where the kernel itself would follow
// it in a shared sticky directory (protected_symlinks): when the user
// running the program made it, or the owner of the directory it stands in
// did. In a directory that only its owner may write, every link was made by
// the owner or by root, and is followed. Every link of a chain is judged in
// its own directory.
//
// A name is opened at the end of its chain with O_NOFOLLOW: a link put at it
// between the look and the open makes the open fail (ELOOP), and the chain
// is looked at once more. Every file system call goes through the seam; the
// name of a refused link's maker comes from the user database.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "toolkit/files.h"
#include "toolkit/files_names.h"
#include "toolkit/files_seam.h"

namespace {

RefusedLink refused;

// The look that Resolve just made, used by the FollowLinks that follows it.
struct Look {
    std::string path;
    struct stat st;
};
Look lastLook;

// The name looked at, from the look just made where it is of this name.
int LookAt(const std::string& path, struct stat& st) {
    if (!lastLook.path.empty() && lastLook.path == path) {
        st = lastLook.st;
        lastLook.path.clear();
        return 0;
    }
    lastLook.path.clear();
    return SysLstat(path, st);
}

// Only where others than its owner may add names does a link need a look.
bool MayFollow(const std::string& link, const struct stat& st) {
    if (st.st_uid == geteuid()) return true;
    struct stat dir;
    if (SysStat(DirectoryOf(link), dir) != 0) return false;
    if (!(dir.st_mode & (S_IWGRP | S_IWOTH))) return true;
    return st.st_uid == dir.st_uid;
}

// A name a colleague chose is shown to the agent: every byte outside
// printable ASCII is "?", so that none reaches a terminal as a control.
std::string Shown(std::string text) {
    for (char& c : text)
        if (uint8_t(c) < ' ' || uint8_t(c) >= 127) c = '?';
    return text;
}

std::string UserName(uid_t uid) {
    passwd entry{}, *found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "user " + std::to_string(uid);
}

}  // namespace

const RefusedLink& LastRefusedLink() { return refused; }

void NoteLook(const std::string& path, const struct stat& st) {
    lastLook.path = path;
    lastLook.st = st;
}

void ForgetLook() { lastLook.path.clear(); }

IoResult FollowLinks(const std::string& host, std::string& final, bool* missing, struct stat* finalLook) {
    std::string path = host;
    if (missing) *missing = false;
    if (finalLook) finalLook->st_mode = 0;
    // As many links as the kernel itself follows before it gives up.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        std::string to;
        if ((hops == 0 ? LookAt(path, st) : SysLstat(path, st)) != 0) {
            if (missing) *missing = errno == ENOENT;
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            if (finalLook) *finalLook = st;
            break;
        }
        if (!MayFollow(path, st)) {
            refused = RefusedLink{Shown(BaseNameOf(path)), path, Shown(UserName(st.st_uid))};
            return kIoForeignLink;
        }
        if (!SysReadlink(path, to) || to.empty()) break;
        path = to.starts_with('/') ? to : DirectoryOf(path) + "/" + to;
    }
    final = path;
    return kIoOk;
}

int OpenFollowing(const std::string& host, int flags, mode_t mode, std::string& final, IoResult& refusal,
                  bool* made) {
    int fd = -1;
    for (int look = 0; look < 2; ++look) {
        bool missing = false;
        refusal = FollowLinks(host, final, &missing);
        if (made) *made = missing && (flags & O_CREAT);
        if (refusal != kIoOk) {
            errno = ELOOP;
            return -1;
        }
        fd = SysOpen(final, flags | O_NOFOLLOW, mode);
        // A link put there meanwhile, or a name that another host replaced
        // since this one looked it up: once more, afresh.
        if (fd >= 0 || (errno != ELOOP && errno != ESTALE)) break;
    }
    return fd;
}

IoResult CheckLinks(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    if (name.error) return kIoOk;  // what cannot be looked up, its open reports
    std::string final;
    return FollowLinks(name.host, final);
}
