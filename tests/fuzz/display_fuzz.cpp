// Fuzz target: STORAGE.AUT and SCREEN.AUT through InitDisplay, as both menu
// programs read them at their start. The input is STORAGE.AUT and, after
// "\n@@\n", SCREEN.AUT (absent: no such file). The directories named in
// STORAGE.AUT are DOS paths; drive C is mapped to the scratch directory so
// that they stay in it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/harness.h"
#include "toolkit/screen/display.h"
#include "toolkit/storage/names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scratch = FreshRun();
    SetDriveMap({{'C', CurrentHostDirectory()}});
    auto parts = SplitParts(data, size, 2);
    PutFile("STORAGE.AUT", parts[0]);
    if (!parts[1].empty()) PutFile("SCREEN.AUT", parts[1]);
    Guarded([] { InitDisplay("AUT"); });
    if (display.storageDir.size() > 64 && display.storageDir != display.startDir)
        Broken("a directory longer than its record");
    SetDriveMap({});
    return 0;
}
