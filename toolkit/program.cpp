// RunProgram: options, settings, terminal, entry.
#include "toolkit/program.h"

#include <cstdio>
#include <cstring>

#include "toolkit/settings.h"
#include "toolkit/terminal.h"

#ifndef AUTORATE_VERSION
#define AUTORATE_VERSION "0"
#endif

int RunProgram(int argc, char** argv, const ProgramInfo& info, int (*entry)()) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("%s (autorate) %s\n", info.name, AUTORATE_VERSION);
            return 0;
        }
        if (std::strcmp(argv[1], "--help") == 0) {
            std::printf("Usage: %s\n%s\n\n"
                        "The program takes no arguments. It works on the data files of the current\n"
                        "directory. Settings: %s\n\n"
                        "  --help     display this help and exit\n"
                        "  --version  output version information and exit\n\n"
                        "See %s(1) and autorate.ini(5).\n",
                        info.name, info.summary, SettingsSearchPath().c_str(), info.name);
            return 0;
        }
        std::fprintf(stderr, "%s: unrecognized argument '%s'\nTry '%s --help' for more information.\n", info.name,
                     argv[1], info.name);
        return 2;
    }
    LoadSettings();
    StartTerminal();
    return entry();
}
