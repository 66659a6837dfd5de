// The car symbol utility's commands, for a person at a shell and for
// scripts: --check, --repair, --export and --import of SYMBOLS.AUT, and
// --history, --changes and --restore of the versions its saves kept, in
// the current directory or the one -C names. They need no terminal.
//
// Exit status: 0 done (--check: nothing to report); 1 --check found
// something, --repair left something it cannot mend, --export left records
// out, --import refused its file; 2 trouble (a file that cannot be read or
// written, the file in use at another station, a version not kept, a
// command given wrongly).
#pragma once

#include <getopt.h>

#include <cstdint>
#include <string>

#include "toolkit/program.h"

// The commands as the program's start takes them (program.h): their
// options, their help and their run.
extern const option kVehcodesCommands[];
extern const char* const kVehcodesCommandsHelp;
int RunVehcodesCommands(const CommandLine& line);

// The commands' own parts, for the tests.
int CheckCommand();
int RepairCommand();
// `file` as the OS finds it, `shown` as the person typed it.
int ExportCommand(const std::string& file, const std::string& shown);   // empty file: standard output
int ImportCommand(const std::string& file, const std::string& shown);
// The history of SYMBOLS.AUT (toolkit/storage/history.h): the versions kept, newest first;
// what changed from version `from` to version `to` (0: the file as it
// stands); version `number` put back as a save.
int HistoryCommand();
int ChangesCommand(uint64_t from, uint64_t to);
int RestoreCommand(uint64_t number);
