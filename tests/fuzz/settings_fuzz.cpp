// Fuzz target: the settings reader. The input is the text of autorate.ini,
// parsed directly and read from the settings path as a program reads it at
// its start; then every setting is used as the programs use it: the
// printers' targets and the programs' commands.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/fuzz/harness.h"
#include "toolkit/host/launch.h"
#include "toolkit/host/settings.h"
#include "toolkit/printer/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scratch = FreshRun();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Settings parsed;
    ParseSettings(text, parsed);
    if (parsed.escWaitMs < 0) Broken("a negative Esc wait");

    std::filesystem::create_directories("no-config/autorate");
    PutFile("no-config/autorate/autorate.ini", text);
    CurrentSettings() = Settings{};
    Quiet(true);
    LoadSettings();
    Quiet(false);
    const Settings& loaded = CurrentSettings();
    if (loaded.escWaitMs != parsed.escWaitMs || loaded.drives != parsed.drives ||
        loaded.programs != parsed.programs || loaded.lpt1 != parsed.lpt1 || loaded.lpt2 != parsed.lpt2)
        Broken("the file read differs from the text parsed");
    PrinterTargetFor("LPT1");
    PrinterTargetFor("LPT2");
    for (const auto& [name, command] : loaded.programs) ProgramCommand(name);
    CurrentSettings() = Settings{};
    return 0;
}
