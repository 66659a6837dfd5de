// Memory: a buffer of many megabytes, filled once from its start and read
// through, asked of the kernel in its large pages.
//
// A whole data file, the rows of an import and the file they make are each
// tens of megabytes. In pages of 4 KB the kernel takes one fault for every
// page of them as it is first written, and as many steps again to give the
// memory back; in its large pages (2 MB) a few dozen of each. A kernel
// that gives large pages only when asked (transparent_hugepage "madvise")
// gives them for this advice; one that has none to give ignores it. Either
// way the memory is the same memory.
//
// Measured at 600,000 records (bench/commands_vs_cp.sh): vehcodes --check
// takes 15.9 ms with its image in large pages, 29 without (cp of the file:
// 8.1); an import 68 ms with the file it makes in large pages, 83 without.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The large pages asked for [at, at + size), where the range holds some:
// before the buffer is first written, since the pages are chosen then.
void AskLargePages(const void* at, size_t size);

// The same for a string or a vector made room for `size` bytes or items.
inline void ReserveLarge(std::string& s, size_t size) {
    s.reserve(size);
    AskLargePages(s.data(), s.capacity());
}
template <typename T>
void ReserveLarge(std::vector<T>& v, size_t size) {
    v.reserve(size);
    AskLargePages(v.data(), v.capacity() * sizeof(T));
}
