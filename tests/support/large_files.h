// Files far larger than any of the package's, for the tests that show a
// program refuses them unread: sparse, so that a terabyte costs no disk,
// and a child process held to a small address space meanwhile, so that a
// program that tried to read one whole would meet the limit at once and
// end by it, instead of taking the machine's memory.
//
// AddressSanitizer reserves terabytes of address space for its own use and
// cannot start under such a limit: there the limit is left off, and its
// refusal of a huge allocation ends such a program instead.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define AUTORATE_TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AUTORATE_TESTS_UNDER_ASAN 1
#endif
#endif

constexpr uint64_t kTebibyte = uint64_t(1) << 40;
// The address space of a program under test: far more than any file of
// the package needs, far less than a terabyte.
constexpr uint64_t kTestAddressSpace = uint64_t(1) << 30;

// The file at `path` (made when missing) grown or cut to `size` bytes; what
// it held before stays, as far as it reaches. False when it cannot be.
inline bool SetFileSize(const std::string& path, uint64_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) return false;
    bool done = ftruncate(fd, off_t(size)) == 0;
    close(fd);
    return done;
}

// In the child, before the program starts: its address space held to
// `bytes` (0: no limit), except under AddressSanitizer.
inline void LimitAddressSpace(uint64_t bytes) {
#ifndef AUTORATE_TESTS_UNDER_ASAN
    if (bytes == 0) return;
    rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)bytes;
#endif
}

// The size of the file at `path`, or -1 where there is none.
inline int64_t FileSizeAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}
