// Child programs: a DOS program name started as a host program, given the
// terminal as the user's shell would give it, and waited for.
//
// The name is looked up in the [programs] settings first (a command split
// into words and run directly, never through a shell); otherwise a program
// file of that name in the current directory is run. VEHCODES.EXE also falls
// back to the vehcodes program installed beside the running program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The argument vector LaunchProgram would run for the name; empty when there
// is nothing to run.
std::vector<std::string> ProgramCommand(std::string_view programName);

// Split a command line into words: blanks separate, double or single quotes
// group, a backslash escapes the next character. No other shell syntax.
std::vector<std::string> SplitCommand(std::string_view command);

// Where a command's first word is run from: a word with a "/" as it stands,
// a bare name from the first directory of PATH that holds an executable
// file of that name, never from the current directory by an empty entry of
// PATH ("" when none holds one). Printing commands are found so too.
std::string ProgramPath(const std::string& word);

// How the terminal is handed to a child and taken back after it: said by
// whoever owns the screen (the console, when a backend is installed).
// Without them the child just runs.
void SetChildTerminalHooks(void (*handOver)(), void (*takeBack)());

// Start the program, wait for it to end. A program that cannot be started and
// a program's exit status are ignored alike; the screen is repainted after.
void LaunchProgram(std::string_view programName);
