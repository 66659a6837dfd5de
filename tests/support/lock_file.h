// What a lock file holds, for the tests that look into one: a line of 256
// bytes for the version the last save recorded (blanks before any did),
// then the holder's note while the lock is held. A new lock file is empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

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
