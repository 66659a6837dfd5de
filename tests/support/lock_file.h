// What a lock file holds, for the tests that look into one: a line of 256
// bytes for the version the last save recorded (blanks before any did),
// then the holder's note while the lock is held. A new lock file is empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr size_t kLockVersionBytes = 256;

// The holder's note, "" when nobody holds the lock.
inline std::string LockNote(std::string_view lockFile) {
    return lockFile.size() > kLockVersionBytes ? std::string(lockFile.substr(kLockVersionBytes)) : std::string();
}

// The version line without its padding, "" when none was recorded.
inline std::string LockVersion(std::string_view lockFile) {
    std::string line(lockFile.substr(0, std::min(lockFile.size(), kLockVersionBytes)));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
    return line;
}

// A lock file as a station on another host leaves it while it holds the
// lock: no version recorded, and the note.
inline std::string LockFileWithNote(std::string_view note) {
    return std::string(kLockVersionBytes - 1, ' ') + "\n" + std::string(note);
}

// A lock file whose version line records `versions` (size, sum), the newest
// first, as a save leaves it (`pending`: as a save that died before its
// rename left it).
// A version as a save records it: the contents, and the file as it left it
// (its inode and time of change in ns; 0 where not recorded).
struct KeptVersion {
    unsigned long long size = 0, sum = 0, inode = 0, changedNs = 0;
};
inline std::string LockFileWithKept(unsigned long long generation, bool pending,
                                    const std::vector<KeptVersion>& versions) {
    std::string line = "version " + std::to_string(generation) + (pending ? " pending" : " done");
    for (const KeptVersion& v : versions) {
        char field[96];
        int n = std::snprintf(field, sizeof field, " %llu:%016llx", v.size, v.sum);
        if (v.inode) std::snprintf(field + n, sizeof field - size_t(n), ":%llx:%llx", v.inode, v.changedNs);
        line += field;
    }
    line.resize(kLockVersionBytes - 1, ' ');
    return line + "\n";
}

inline std::string LockFileWithVersions(unsigned long long generation, bool pending,
                                        const std::vector<std::pair<unsigned long long, unsigned long long>>& versions) {
    std::string line = "version " + std::to_string(generation) + (pending ? " pending" : " done");
    for (const auto& [size, sum] : versions) {
        char field[48];
        std::snprintf(field, sizeof field, " %llu:%016llx", size, sum);
        line += field;
    }
    line.resize(kLockVersionBytes - 1, ' ');
    return line + "\n";
}
