// Fuzz target: TERRAUTO.AUT through the CC factor screen of the menu
// shell. The input is the keys (KeysFrom) and, after "\n@@\n", the file;
// the input ends when its keys are used up. Expectation: the screen writes
// only records it has read, so the file never changes its size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "menu/menu.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parts = SplitParts(data, size, 2);
    auto scratch = FreshRun(KeysFrom(parts[0]));
    const bool present = !parts[1].empty();
    if (present) PutFile("TERRAUTO.AUT", parts[1]);
    Guarded([] { EditCcFactors(); });
    if (present && GetFile("TERRAUTO.AUT").size() != parts[1].size()) Broken("TERRAUTO.AUT changed its size");
    return 0;
}
