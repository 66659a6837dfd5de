// A program's start on the host: the GNU options --help and --version, the
// settings, the terminal, and then the program's own entry. A program may
// also have commands of its own (options that do one job from the shell and
// need no terminal); given one, the program runs that instead of its screens.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

// The command options given, in order, and the operands after them.
struct CommandLine {
    struct Given {
        int option;                        // the option's val
        std::string argument;              // empty when it takes none
    };
    std::vector<Given> options;
    std::vector<std::string> operands;
};

struct ProgramInfo {
    const char* name;                      // ratemenu, vehcodes, quotecnv
    const char* summary;                   // one line for --help
    // Commands: long options (their val a character, which is also the
    // short option when shortCommands names it), the lines --help shows
    // for them, and what runs them; its result is the exit status.
    const option* commands = nullptr;
    const char* shortCommands = "";
    const char* commandsHelp = nullptr;
    int (*runCommands)(const CommandLine& line) = nullptr;
};

int RunProgram(int argc, char** argv, const ProgramInfo& info, int (*entry)());
