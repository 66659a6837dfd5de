// A program's start on the host: the GNU options --help and --version (the
// programs take no other arguments), the settings, the terminal, and then the
// program's own entry.
#pragma once

struct ProgramInfo {
    const char* name;                      // ratemenu, vehcodes, quotecnv
    const char* summary;                   // one line for --help
};

int RunProgram(int argc, char** argv, const ProgramInfo& info, int (*entry)());
