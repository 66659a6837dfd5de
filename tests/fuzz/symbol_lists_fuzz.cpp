// Fuzz target: SYMBOLS.AUT through the list loaders and the write-backs, as
// one selection of the car symbol utility does it (selection.h). Input: the
// four control bytes of the selection, then the file. Expectations: after a
// write-back that ran to its end the index matches the data file, and a
// file that was sound before is sound after.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "symbols/data/index.h"
#include "tests/fuzz/harness.h"
#include "tests/fuzz/selection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto scratch = FreshRun(std::vector<int>(4, 27));  // a message box is answered, then the keys are up
    std::string file(reinterpret_cast<const char*>(data) + 4, size - 4);
    PutFile("SYMBOLS.AUT", file);
    const bool soundBefore = SoundSymbolFile(file);
    Selection run(data);
    if (Guarded(run) != 0 || !run.wroteBack) return 0;
    if (run.selection != 'C' && !IndexMatchesData()) Broken("the index does not match the data file");
    if (soundBefore && !SoundSymbolFile(GetFile("SYMBOLS.AUT"))) Broken("a sound file came back unsound");
    return 0;
}
