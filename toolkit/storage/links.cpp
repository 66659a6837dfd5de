// Symbolic links: which ones are followed, and opening a name through them.
//
// A data file may live elsewhere, reached by a link at its name; but in an
// office's shared directory any agent can make a link at any name, and a
// link leads the program's writes (and its reads, into files the group then
// sees) wherever its maker likes, into files of the agent running the
// program. So a link is followed when the user running the program made it,
// or root (an administrator) did; one that the owner of the directory it
// stands in made (and in a directory that only its owner may write, every
// link was made by the owner), only where that owner could use what it
// leads to as the program would: read and write the file, or make one in
// its folder. In an office the directory's owner may be any colleague.
// Every link of a chain is judged in its own directory, and so is every
// link met in the folders of a path: a colleague's link put in a folder's
// place leads nowhere either.
//
// Once judged, a path is opened through no link at all (SysOpenNoLinks): a
// link put at its end or in a folder's place between the look and the open
// makes the open fail (ELOOP), and the chain is looked at once more. Every
// file system call goes through the seam; the name of a refused link's
// maker, and its groups, come from the user database.
#include "toolkit/storage/links.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "toolkit/storage/names.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/sys.h"
#include "toolkit/text/text.h"

namespace {

RefusedLink refused;

// The look that Resolve just made, used by the FollowLinks that follows it.
// It spares a save four file calls, each a round trip on a network file
// system: without it each name that a save resolves and then follows
// (SYMBOLS.AUT for its lock and for its scratch file, SYMBOLS.KWX for its
// scratch file and for the history) is looked at twice in a row
// (bench/network_vs_local.sh: a one-row --import through the volume makes
// 101 calls with it, 105 without).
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

// Whether the mode of `st` gives `uid` every access of `want` (4 read, 2
// write, 1 search), as the kernel would judge that user.
bool Grants(uid_t uid, const struct stat& st, int want) {
    if (uid == 0) return true;
    int bits = int(st.st_mode) & 7;
    if (st.st_uid == uid) {
        bits = int(st.st_mode >> 6) & 7;
    } else {
        passwd entry{}, *found = nullptr;
        char buffer[1024];
        if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
            std::vector<gid_t> groups(64);
            int count = int(groups.size());
            if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
                groups.resize(size_t(count));
                getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
            }
            for (int i = 0; i < count; ++i)
                if (groups[size_t(i)] == st.st_gid) bits = int(st.st_mode >> 3) & 7;
        }
    }
    return (bits & want) == want;
}

// Whether the maker of a link could use what it leads to as the program
// may: read and write it (search and write a folder), or where nothing
// stands there yet, make it in its folder.
bool MakerCould(uid_t maker, const std::string& link) {
    struct stat target;
    if (SysStat(link, target) == 0) return Grants(maker, target, S_ISDIR(target.st_mode) ? 3 : 6);
    if (errno != ENOENT) return false;
    std::string to;
    if (!SysReadlink(link, to) || to.empty()) return false;
    std::string folder = DirectoryOf(to.starts_with('/') ? to : DirectoryOf(link) + "/" + to);
    struct stat dir;
    return SysStat(folder, dir) == 0 && Grants(maker, dir, 3);
}

// Only where others than its owner may add names does a link need a look.
bool MayFollow(const std::string& link, const struct stat& st) {
    if (st.st_uid == geteuid() || st.st_uid == 0) return true;
    struct stat dir;
    if (SysStat(DirectoryOf(link), dir) != 0) return false;
    bool ownersOnly = !(dir.st_mode & (S_IWGRP | S_IWOTH));
    return (ownersOnly || st.st_uid == dir.st_uid) && MakerCould(st.st_uid, link);
}

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

std::string Joined(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir == "/" ? "/" + name : dir + "/" + name;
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

IoResult FollowFolderLinks(const std::string& host, std::string& followed, bool last) {
    followed = host;
    size_t slash = host.rfind('/');
    if (!last && (slash == std::string::npos || slash == 0)) return kIoOk;  // no folder to follow: no look
    std::vector<std::string> rest = Components(last ? host : host.substr(0, slash));
    std::string tail = last ? "" : host.substr(slash + 1);
    std::string done = host.starts_with('/') ? "/" : "";
    // Taken from the back: the next component is rest.back().
    std::vector<std::string> todo(rest.rbegin(), rest.rend());
    int hops = 0;
    while (!todo.empty()) {
        std::string part = todo.back();
        todo.pop_back();
        if (part == ".") continue;
        std::string next = Joined(done, part);
        // ".." of a folder that is no link is its parent: nothing to follow.
        // A folder missing (or not to be looked at), a link that cannot be
        // read, too many links: the rest as it stands, for the open to
        // report (and it goes through no link).
        auto asItStands = [&] {
            for (done = next; !todo.empty(); todo.pop_back()) done = Joined(done, todo.back());
        };
        struct stat st;
        if (part != ".." && SysLstat(next, st) != 0) {
            asItStands();
            break;
        }
        if (part == ".." || !S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        if (!MayFollow(next, st)) {
            refused = RefusedLink{PrintableAscii(part), next, PrintableAscii(UserName(st.st_uid))};
            return kIoForeignLink;
        }
        std::string to;
        if (++hops > 40 || !SysReadlink(next, to) || to.empty()) {
            asItStands();
            break;
        }
        if (to.starts_with('/')) done = "/";
        std::vector<std::string> parts = Components(to);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
    }
    if (done.empty()) done = ".";
    followed = last ? done : Joined(done, tail);
    return kIoOk;
}

IoResult FollowLinks(const std::string& host, std::string& final, bool* missing, struct stat* finalLook) {
    std::string path;
    if (IoResult r = FollowFolderLinks(host, path)) return r;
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
            refused = RefusedLink{PrintableAscii(BaseNameOf(path)), path, PrintableAscii(UserName(st.st_uid))};
            return kIoForeignLink;
        }
        if (!SysReadlink(path, to) || to.empty()) break;
        if (IoResult r = FollowFolderLinks(to.starts_with('/') ? to : DirectoryOf(path) + "/" + to, path)) return r;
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
        fd = SysOpenNoLinks(final, flags, mode);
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
