// SYMBOLS.AUT and SYMBOLS.KWX as bytes, built here independently of the
// program's own encoder, and a child process for routines that may end the
// program.
//
// A model's symbols default to a code string made from its name, so a
// record that lands in the wrong place or loses its symbols shows in a
// byte comparison. Describe turns file bytes into one readable line for
// failure messages: "ALPHA[A1 A2] BRAVO[]".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One 47-byte record: name (ShortString 25) at 0, symbols (ShortString 20) at 26.
std::string RecordBytes(std::string_view name, std::string_view symbols);
std::string HeaderBytes(std::string_view name);
std::string ModelBytes(std::string_view name);
std::string ModelSymbols(std::string_view name);  // the 20 codes ModelBytes uses

struct Group {
    std::string name;
    std::vector<std::string> models;  // in file order
};
// The file of these groups, in the order given.
std::string SymbolFileBytes(const std::vector<Group>& groups);

// One 28-byte SYMBOLS.KWX record per (name, count).
std::string IndexFileBytes(const std::vector<std::pair<std::string, int>>& entries);

std::string Describe(std::string_view fileBytes);

// Runs body in a forked child and gives its exit status, or 128 + the
// signal that ended it. The child leaves with _exit, so nothing of the
// test's own state is torn down twice.
int RunInChild(const std::function<int()>& body);
