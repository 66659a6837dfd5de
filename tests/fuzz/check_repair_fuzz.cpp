// Fuzz target: the check and the repair of SYMBOLS.AUT in memory, the
// routines under --check and --repair. The input is the file. Expectations:
// what the repair gives checks clean (unless it holds more manufacturers or
// models than the limits, which the repair cannot mend), a second repair
// changes nothing, and a file that checks clean is left as it is.
#include <cstddef>
#include <cstdint>
#include <string>

#include "symbols/data/check.h"
#include "symbols/data/layout.h"
#include "symbols/data/repair.h"
#include "tests/fuzz/harness.h"

namespace {

SymbolFileImage Image(const std::string& bytes) { return {bytes, bytes.size() / kSymbolRecordSize}; }

bool OverLimit(const std::vector<Finding>& findings) {
    for (const Finding& f : findings)
        if (f.what.find("more than") != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    SymbolFileImage image = Image(bytes);
    std::vector<Finding> findings = CheckSymbolFile(image);
    for (const Finding& f : findings) FindingLine(f);
    Repair repair = RepairSymbolFile(image);
    if (findings.empty() && (repair.data != bytes || !repair.bad.empty()))
        Broken("a clean file was changed by the repair");
    std::vector<Finding> after = CheckSymbolFile(Image(repair.data));
    if (!after.empty() && !OverLimit(after)) Broken("the repaired file does not check clean");
    if (after.empty()) {
        Repair again = RepairSymbolFile(Image(repair.data));
        if (again.data != repair.data || !again.bad.empty() || !again.changes.empty())
            Broken("a second repair changed the file");
    }
    return 0;
}
