// Storage: symbolic links, and which of them a program may follow.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "toolkit/storage/results.h"

// A symbolic link in a directory that others than its owner may write (an
// office's shared directory) is followed only when the user running the
// program made it, or the directory's owner did: the rule the kernel keeps
// for shared sticky directories. A link made by anybody else is never read,
// written, locked or made beside through; every call of this module that
// meets one fails with kIoForeignLink and nothing is changed. The last link
// refused is kept, for the message that names it.
constexpr IoResult kIoForeignLink = 35;
struct RefusedLink {
    std::string name;                      // as it stands in its directory ("SYMBOLS.KWX")
    std::string path;                      // its host path
    std::string maker;                     // the user who made it
};
// name and maker are shown as they are: anything but printable ASCII in
// them is "?".
const RefusedLink& LastRefusedLink();
// kIoForeignLink when the name leads through such a link; otherwise 0,
// whatever else may be wrong with it (its open says that).
IoResult CheckLinks(std::string_view dosName);

// Inside the storage layer.

// The file a host path finally leads to (links.cpp): a symbolic link
// is followed to its target (every link of a chain), which is what a replace
// must change; a link to a file not made yet leads to where that file is to
// be. A path that is no link stays as it is. A link that may not be followed
// (see above) is kIoForeignLink, and is kept for LastRefusedLink. `missing`:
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
