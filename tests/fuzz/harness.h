// What every fuzz target shares: a private scratch directory the process
// works in, the data files an input is turned into, a console backend that
// takes its keys from the input, and the fatal run-time error turned into a
// return to the target.
//
// The fatal report ends the program on purpose when a data file is bad; for
// a fuzz target that is an answer, not a crash. The targets are linked with
// the linker's --wrap for RunError and Check (see CMakeLists.txt), and the
// wrappers throw FatalStop, which RunGuarded catches: the frames between are
// unwound, so their strings and lists are freed, and the descriptors the
// unwound code left open are closed afterwards. Only this harness throws;
// the program's own code never sees an exception it did not see before.
// Keys running out ends an input the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct FatalStop {
    int code;  // the run-time error, or kKeysUsedUp
};
constexpr int kKeysUsedUp = -1;

// Once per process: the scratch directory made and entered, settings from
// nowhere (every default), standard output thrown away.
void FuzzSetUp();

// Per input: the scratch directory emptied and made the working directory
// while the object lives (libFuzzer reads its inputs by relative names
// between runs, so the directory it started in comes back after each), the
// globals the loaders share put back as a fresh program has them, the
// console reset with these keys.
struct [[nodiscard]] ScratchRun {
    ScratchRun() = default;
    ~ScratchRun();
    ScratchRun(const ScratchRun&) = delete;
    ScratchRun& operator=(const ScratchRun&) = delete;
};
ScratchRun FreshRun(const std::vector<int>& keys = {});

// Runs body; a fatal report or the end of the keys comes back as its code,
// a normal end as 0. Descriptors opened since FreshRun are closed when body
// was stopped; when it ended normally, one left open is a finding (abort).
int RunGuarded(void (*body)(void*), void* context);
template <typename F>
int Guarded(F&& body) {
    using Body = std::remove_reference_t<F>;
    return RunGuarded([](void* f) { (*static_cast<Body*>(f))(); }, &body);
}

// The input cut into at most `count` parts at each "\n@@\n"; missing parts
// are empty.
std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t count);

// A file in the scratch directory, written directly (not through the file
// module, which is under test), and read back; empty when missing.
void PutFile(const std::string& name, std::string_view bytes);
std::string GetFile(const std::string& name);

// Keys from input bytes: each byte a character, except that 0 takes the
// next byte as the scan code of an extended key.
std::vector<int> KeysFrom(std::string_view bytes);

// What the names of a SYMBOLS.AUT hold that the CSV text cannot carry back
// as they are: the import reads names as the entry screens store them, so a
// CSV round trip of such a file is no identity, and the export says so.
struct NameFacts {
    bool byteZero = false;    // a byte 0 in a name: exported as a blank
    bool lowerCase = false;   // a to z: imported in upper case
    bool emptyName = false;   // a manufacturer or a model without a name: its row is refused
    bool longMaker = false;   // a manufacturer over 15 characters: refused
    bool Any() const { return byteZero || lowerCase || emptyName || longMaker; }
};
NameFacts FactsOf(const std::string& file);

// Standard error thrown away while quiet (commands that report every
// finding); sanitizer reports still reach the real standard error.
void Quiet(bool quiet);

// A broken expectation: the message, then abort, which libFuzzer reports.
[[noreturn]] void Broken(const char* what);
