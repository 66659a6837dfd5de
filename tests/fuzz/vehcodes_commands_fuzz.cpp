// Fuzz target: the shell commands on real files: --check, --repair,
// --export and --import of vehcodes. The input is SYMBOLS.AUT, SYMBOLS.KWX
// and a CSV text, split at "\n@@\n" (no CSV: no import; no second part: no
// index). Expectations: after a repair that says it is done a check finds
// nothing; so after an import that says it is done; an export that says it
// is done, imported again, leaves SYMBOLS.AUT as it was; and one whose names
// hold what the text cannot carry back (NameFacts in harness.h) does not
// say it is done.
#include <cstddef>
#include <cstdint>
#include <string>

#include "symbols/commands/commands.h"
#include "tests/fuzz/harness.h"

namespace {

constexpr int kDone = 0;

// A command's exit status, its reports thrown away; -1 when it was stopped
// by the fatal report.
template <typename F>
int Quietly(F&& command) {
    int status = -1;
    Quiet(true);
    int stopped = Guarded([&] { status = command(); });
    Quiet(false);
    return stopped ? -1 : status;
}

int Command(int (*command)()) { return Quietly(command); }
int Import(const char* file) { return Quietly([file] { return ImportCommand(file, file); }); }
int Export(const char* file) { return Quietly([file] { return ExportCommand(file, file); }); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scratch = FreshRun();
    auto parts = SplitParts(data, size, 3);
    PutFile("SYMBOLS.AUT", parts[0]);
    if (!parts[1].empty()) PutFile("SYMBOLS.KWX", parts[1]);
    Command(CheckCommand);
    if (Command(RepairCommand) == kDone && Command(CheckCommand) != kDone)
        Broken("a check after a repair found something");
    if (!parts[2].empty()) {
        PutFile("IN.CSV", parts[2]);
        if (Import("IN.CSV") == kDone && Command(CheckCommand) != kDone)
            Broken("a check after an import found something");
    }
    if (Command(CheckCommand) != kDone) return 0;
    std::string before = GetFile("SYMBOLS.AUT");
    int exported = Export("OUT.CSV");
    if (FactsOf(before).Any() && exported == kDone) Broken("an export that cannot come back said it was done");
    if (exported == kDone && Import("OUT.CSV") == kDone && GetFile("SYMBOLS.AUT") != before)
        Broken("an export imported again changed the file");
    return 0;
}
