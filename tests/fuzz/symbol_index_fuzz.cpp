// Fuzz target: SYMBOLS.KWX where it is read. The input is SYMBOLS.AUT and
// SYMBOLS.KWX, split at "\n@@\n". The index is compared with the data file
// as at the start of a selection and brought in step, and checked as the
// --check command checks it. Expectations: the check of the index finds
// nothing exactly when the index says what the one the data file should
// have says (the bytes past a name's length do not count), and after
// KeepIndexInStep ran to its end the index matches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "symbols/data/check.h"
#include "symbols/data/index.h"
#include "symbols/data/records.h"
#include "symbols/screens/screens.h"
#include "tests/fuzz/harness.h"

namespace {

// The entries an index says, as the programs read them: the bytes past a
// name's length are nobody's.
std::vector<std::pair<std::string, uint16_t>> Entries(const std::string& index) {
    std::vector<std::pair<std::string, uint16_t>> entries;
    for (size_t at = 0; at + kIndexRecordSize <= index.size(); at += kIndexRecordSize) {
        IndexRecord r = DecodeIndexRecord(reinterpret_cast<const uint8_t*>(index.data()) + at);
        entries.emplace_back(r.name, r.modelCount);
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scratch = FreshRun(std::vector<int>(4, 27));
    auto parts = SplitParts(data, size, 2);
    std::string aut(parts[0]), kwx(parts[1]);
    SymbolFileImage image{aut, aut.size() / kSymbolRecordSize};
    std::string wanted = IndexBytesFor(image);
    bool clean = CheckIndexFile(image, true, kwx).empty();
    const bool same = kwx.size() == wanted.size() && Entries(kwx) == Entries(wanted);
    if (clean != same) Broken("the index check disagrees with the index wanted");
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
