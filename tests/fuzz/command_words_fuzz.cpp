// Fuzz target: the command splitter of the [programs] and printer command
// lines, and the printer setting around it. Words split from any text,
// written back with every character escaped (an empty word as ''), split
// into the same words again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/harness.h"
#include "toolkit/host/launch.h"
#include "toolkit/printer/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words = SplitCommand(text);
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        if (word.empty()) line += "''";
        for (char c : word) {
            line += '\\';
            line += c;
        }
    }
    if (SplitCommand(line) != words) Broken("escaped words split differently");
    PrinterTarget target = ParsePrinterSetting(text);
    if (target.sink == PrinterSink::Command) SplitCommand(target.where);
    return 0;
}
