// Fuzz target: PRINTERS.KWP, read as the printed model list reads it, and
// the list printed from SYMBOLS.AUT with it. The input is PRINTERS.KWP and,
// after "\n@@\n", SYMBOLS.AUT; the range asked for is A to ZZ, so every
// group is printed. The job goes to LPT1.PRN or LPT2.PRN in the scratch
// directory. Expectation: the printer file begins with the selected
// printer's opening string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "symbols/screens/printout.h"
#include "symbols/screens/screens.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<int> keys = {'A', 13, 'Z', 'Z', 13};
    for (int i = 0; i < 4; ++i) keys.push_back(27);  // message boxes
    auto scratch = FreshRun(keys);
    auto parts = SplitParts(data, size, 2);
    std::string setup(parts[0]);
    PutFile("PRINTERS.KWP", setup);
    if (!parts[1].empty()) PutFile("SYMBOLS.AUT", parts[1]);

    for (size_t at = 0; at + kPrinterRecordSize <= setup.size(); at += kPrinterRecordSize)
        DecodePrinterRecord(reinterpret_cast<const uint8_t*>(setup.data()) + at);
    if (Guarded([] { PrintModelList(); }) != 0) return 0;
    if (parts[1].empty()) return 0;
    std::string printed = GetFile(printerRecord.port == 1 ? "LPT2.PRN" : "LPT1.PRN");
    if (printed.compare(0, printerRecord.openString.size(), printerRecord.openString) != 0)
        Broken("the job does not begin with the opening string");
    return 0;
}
