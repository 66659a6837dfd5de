// Fuzz target: the write-backs and the index rebuild when a file system
// call fails. Input: the four control bytes of a selection (selection.h), a
// fault byte, then SYMBOLS.AUT. The fault byte says which call of the file
// module fails (its low six bits, counted from the load on; 0: none) and
// how (its top two bits: the disk full, an I/O error, a short read or
// write). The selection runs once without the fault, then afresh with it.
// Expectations: SYMBOLS.AUT ends as it was or as the run without the fault
// left it (with a short transfer, which the module completes, always as
// that); no scratch file stays behind unless the program was stopped.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/harness.h"
#include "tests/fuzz/selection.h"
#include "toolkit/storage/seam.h"

namespace {

constexpr Fault kFaults[] = {Fault::DiskFull, Fault::IoError, Fault::ShortWrite, Fault::DiskFull};

bool ScratchLeft() {
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename().string().starts_with(".")) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const long at = data[4] & 63;
    const Fault fault = kFaults[data[4] >> 6];
    const std::string file(reinterpret_cast<const char*>(data) + 5, size - 5);

    std::string clean;
    {
        auto scratch = FreshRun(std::vector<int>(4, 27));
        PutFile("SYMBOLS.AUT", file);
        Selection run(data);
        Guarded(run);
        clean = GetFile("SYMBOLS.AUT");
    }
    auto scratch = FreshRun(std::vector<int>(4, 27));
    PutFile("SYMBOLS.AUT", file);
    Selection run(data);
    ArmFault(at, fault);
    const bool stopped = Guarded(run) != 0;
    DisarmFault();
    const std::string after = GetFile("SYMBOLS.AUT");
    const bool expected =
        after == clean || (fault != Fault::ShortWrite && after == file);
    if (!expected)
        Broken("SYMBOLS.AUT is neither the old file nor the new one");
    // The fatal report leaves a scratch file to the next start, which
    // removes those that no running program holds.
    if (!stopped && ScratchLeft()) Broken("a scratch file was left behind");
    return 0;
}
