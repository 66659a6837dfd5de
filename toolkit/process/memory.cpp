// Memory asked for in large pages (see memory.h). Only the whole large
// pages inside a range are advised: advice on a page that the range shares
// with other memory would change that memory too.
#include "toolkit/process/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr uintptr_t kLargePage = uintptr_t(2) << 20;

}  // namespace

void AskLargePages(const void* at, size_t size) {
    uintptr_t from = (reinterpret_cast<uintptr_t>(at) + kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(at) + size) & ~(kLargePage - 1);
    // Nothing to say when it fails (a kernel without large pages): the
    // memory is used as it is.
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
