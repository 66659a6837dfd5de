// RunProgram: options, settings, terminal, entry. The help lists every exit
// status a program can end with.
//
// An option not known or given wrongly, or an operand too many, ends the
// program with status 2 and the hint to --help, as GNU programs do, so that
// a script tells a mistyped command from the answers 0 and 1 of a command.
//
// The options follow the GNU conventions (getopt_long, so unique
// abbreviations such as --vers are taken); the programs themselves take no
// arguments, as they never did, but for the commands a program may have.
#include "toolkit/program.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/host/settings.h"
#include "toolkit/screen/terminal.h"

#ifndef AUTORATE_VERSION
#define AUTORATE_VERSION "0"
#endif

namespace {

constexpr int kUsageStatus = 2;

// A command line the program cannot take: what was wrong, then the hint.
int RefuseUsage(const ProgramInfo& info, const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", info.name, what.c_str(), info.name);
    return kUsageStatus;
}

// Standard output must reach its destination: --version > /dev/full fails.
int FinishOutput(const char* name) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error\n", name);
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

void ShowHelp(const ProgramInfo& info) {
    std::printf("Usage: %s [OPTION]\n%s\n\n", info.name, info.summary);
    if (info.commandsHelp) std::printf("%s\n", info.commandsHelp);
    if (info.commandsHelp)
        std::printf("Without a command the program takes no arguments. It works on the data\n"
                    "files of the current directory. Settings are read from the first file found of:\n");
    else
        std::printf("The program takes no other arguments. It works on the data files of the\n"
                    "current directory. Settings are read from the first file found of:\n");
    std::string path = SettingsSearchPath();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::printf("  %s\n", path.substr(start, end - start).c_str());
        start = end + 1;
    }
    std::printf("\n"
                "      --help     display this help and exit\n"
                "      --version  output version information and exit\n\n"
                "The screens need a terminal of at least 80x25 on standard input and output.\n"
                "AUTORATE_CHARSET=utf-8, line-drawing or ascii overrides the locale's choice\n"
                "of how the screen's characters are sent.\n\n"
                "Exit status%s:\n"
                "  0        a normal end\n"
                "  1        the terminal went away\n"
                "  2        an option not known or given wrongly, an operand too many\n"
                "  E        run-time error E, reported below the last screen: 2 file not\n"
                "           found, 3 path not found, 4 too many open files, 5 access\n"
                "           denied, 12 not a regular file, 17 not on the same device,\n"
                "           33 in use at another station, 100 read past end, 101 write\n"
                "           failed, 103 file not open, 203 out of memory\n"
                "  %-8d started without a terminal\n"
                "  128+N    ended by signal N (130 Ctrl-C, 143 SIGTERM), which is named\n"
                "           below the last screen\n\n"
                "Report bugs to the maintainers of your office's rating package.\n"
                "Full documentation: man %s, man 5 autorate.ini\n",
                info.commandsHelp ? " of the screens" : "", kNoTerminalStatus, info.name);
}

void ShowVersion(const ProgramInfo& info) {
    std::printf("%s (autorate) %s\n"
                "Copyright (C) 2026 The autorate developers.\n"
                "License MIT: <https://opensource.org/license/mit>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n",
                info.name, AUTORATE_VERSION);
}

}  // namespace

int RunProgram(int argc, char** argv, const ProgramInfo& info, int (*entry)()) {
    std::vector<option> options = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
    };
    for (const option* o = info.commands; o && o->name; ++o) options.push_back(*o);
    options.push_back({nullptr, 0, nullptr, 0});
    // A program with commands takes their operands anywhere, as GNU programs
    // do; the others stop at the first operand, which they refuse.
    std::string shortOptions = std::string(info.commands ? ":" : "+:") + info.shortCommands;
    CommandLine line;
    opterr = 0;
    int opt;
    while ((opt = getopt_long(argc, argv, shortOptions.c_str(), options.data(), nullptr)) != -1) {
        switch (opt) {
        case 'h': ShowHelp(info); return FinishOutput(info.name);
        case 'V': ShowVersion(info); return FinishOutput(info.name);
        case ':': return RefuseUsage(info, std::string("option '") + argv[optind - 1] + "' requires an argument");
        case '?': {
            // getopt_long names the option in optopt only for a short one or
            // for a long one given an argument it does not take.
            std::string given = argv[optind - 1];
            if (given.starts_with("--") && optopt)
                return RefuseUsage(info, "option '" + given.substr(0, given.find('=')) +
                                             "' doesn't allow an argument");
            if (optopt) return RefuseUsage(info, std::string("invalid option -- '") + char(optopt) + "'");
            return RefuseUsage(info, "unrecognized option '" + given + "'");
        }
        default: line.options.push_back({opt, optarg ? optarg : ""}); break;
        }
    }
    if (!line.options.empty() && info.runCommands) {
        for (int i = optind; i < argc; ++i) line.operands.push_back(argv[i]);
        LoadSettings();
        int status = info.runCommands(line);
        // Output that could not be written is trouble, whatever the command
        // found: a script must not read it as the command's own answer.
        if (FinishOutput(info.name) != 0) return 2;
        return status;
    }
    if (optind < argc) return RefuseUsage(info, std::string("extra operand '") + argv[optind] + "'");
    // Without a terminal the screens would go out as escape codes to a file
    // or a pipe, and no key could ever answer them.
    if (!HaveTerminal()) {
        std::fprintf(stderr, "%s: needs a terminal (standard input and output must be a terminal)\n",
                     info.name);
        return kNoTerminalStatus;
    }
    LoadSettings();
    StartTerminal();
    return entry();
}
