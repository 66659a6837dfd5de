// Fuzz target: INCLMOD.AUT through the modified-medicals option. The input
// is the keys (KeysFrom) and, after "\n@@\n", the file (absent: no file).
// Expectation: an answer writes 0 or 1 into the first byte and leaves every
// other byte as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "menu/menu.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parts = SplitParts(data, size, 2);
    auto scratch = FreshRun(KeysFrom(parts[0]));
    std::string before(parts[1]);
    if (!before.empty()) PutFile("INCLMOD.AUT", before);
    if (Guarded([] { SetModifiedMedicalsOption(); }) != 0) return 0;
    std::string after = GetFile("INCLMOD.AUT");
    if (after.size() != std::max<size_t>(before.size(), 1) || uint8_t(after[0]) > 1 ||
        after.compare(1, std::string::npos, before.size() > 1 ? before.substr(1) : std::string()) != 0)
        Broken("INCLMOD.AUT changed past its answer");
    return 0;
}
