// Fuzz target: SYMBOLS.KWX where it is read. The input is SYMBOLS.AUT and
// SYMBOLS.KWX, split at "\n@@\n". The index is compared with the data file
// as at the start of a selection and brought in step, and checked as the
// --check command checks it. Expectations: the check of the index finds
// nothing exactly when the index is the one the data file should have, and
// after KeepIndexInStep ran to its end the index matches.
#include <cstddef>
#include <cstdint>
#include <string>

#include "symbols/records.h"
#include "symbols/symfile.h"
#include "symbols/writeback.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scratch = FreshRun(std::vector<int>(4, 27));
    auto parts = SplitParts(data, size, 2);
    std::string aut(parts[0]), kwx(parts[1]);
    SymbolFileImage image{aut, aut.size() / kSymbolRecordSize};
    std::string wanted = IndexBytesFor(image);
    bool clean = CheckIndexFile(image, true, kwx).empty();
    if (clean != (kwx == wanted)) Broken("the index check disagrees with the index wanted");
    CheckIndexFile(image, false, "");

    PutFile("SYMBOLS.AUT", aut);
    PutFile("SYMBOLS.KWX", kwx);
    bool matches = false;
    if (Guarded([&] { matches = IndexMatchesData(); }) != 0) return 0;
    if (Guarded([&] { KeepIndexInStep(); }) != 0) return 0;
    if (!IndexMatchesData()) Broken("the index does not match after KeepIndexInStep");
    if (matches && GetFile("SYMBOLS.KWX") != kwx) Broken("a matching index was rewritten");
    return 0;
}
