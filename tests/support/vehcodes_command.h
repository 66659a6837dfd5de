// The car symbol utility's commands run as a shell runs them, for the
// scenarios of several stations: a child process in a directory, its
// output thrown away, its exit status given back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "symbols/commands/commands.h"
#include "symbols/vehcodes.h"
#include "tests/support/large_files.h"

// vehcodes ARGS run in a child started in `dir`, its standard output and
// error to the files named, with the settings of `configHome` (none found
// there) where given, and its address space held to `addressSpace` bytes
// where given (large_files.h); its exit status, or 128 + the signal that
// ended it.
inline int RunVehcodesIn(const std::string& dir, std::vector<std::string> args, const std::string& out,
                         const std::string& err, const std::string& configHome = "", uint64_t addressSpace = 0) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(99);
        if (!configHome.empty()) {
            setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            setenv("XDG_CONFIG_DIRS", configHome.c_str(), 1);
        }
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(98);
        args.insert(args.begin(), "vehcodes");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        LimitAddressSpace(addressSpace);
        // An exception out of the program (std::bad_alloc) ends it as it
        // ends the real program, never in the test's own handlers, which
        // the fork has copied.
        try {
            std::exit(VehcodesProgram(int(args.size()), argv.data()));
        } catch (...) {
            std::abort();
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same, its output let go.
inline int VehcodesIn(const std::string& dir, std::vector<std::string> args) {
    return RunVehcodesIn(dir, std::move(args), "/dev/null", "/dev/null");
}

constexpr const char* kCsvHeader =
    "manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,"
    "1991,1992,1993,1994\n";
