// Byte builders for the symbol files (see symbols_fixture.h).
#include "tests/support/symbols_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Builds fixed-size records from names and symbols, joins them into whole files, and turns such
// files back into readable text. Every string field is a length byte followed by the text and zero
// padding up to its capacity. The text must fit that capacity, or the field grows and shifts all
// that follows. A record with an empty symbols field is a group header, and the models after it
// belong to that group until the next header.
std::string ShortStringBytes(std::string_view text, size_t capacity) {
    std::string out(capacity + 1, '\0');
    out[0] = char(text.size());
    out.replace(1, text.size(), text);
    return out;
}

}  // namespace

std::string RecordBytes(std::string_view name, std::string_view symbols) {
    return ShortStringBytes(name, 25) + ShortStringBytes(symbols, 20);
}

std::string HeaderBytes(std::string_view name) { return RecordBytes(name, ""); }

std::string ModelSymbols(std::string_view name) {
    std::string codes(20, '-');
    unsigned seed = 0;
    // A plain hash of the name, so equal names give equal codes: "A1" becomes 65 * 31 + 49 = 2064.
    // Unsigned arithmetic wraps without harm.
    for (char c : name) seed = seed * 31 + uint8_t(c);
    for (size_t i = 0; i < codes.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        unsigned pick = (seed >> 16) % 12;
        codes[i] = pick < 9 ? char('1' + pick) : (pick == 9 ? '-' : char(pick));  // digits, none, 11..12
    }
    return codes;
}

std::string ModelBytes(std::string_view name) { return RecordBytes(name, ModelSymbols(name)); }

std::string SymbolFileBytes(const std::vector<Group>& groups) {
    std::string out;
    for (const Group& g : groups) {
        out += HeaderBytes(g.name);
        for (const std::string& m : g.models) out += ModelBytes(m);
    }
    return out;
}

std::string IndexFileBytes(const std::vector<std::pair<std::string, int>>& entries) {
    std::string out;
    for (const auto& [name, count] : entries) {
        out += ShortStringBytes(name, 25);
        // Low byte first: a count of 300 is stored as 2C 01. Bits above the lowest 16 are lost.
        out += char(count & 0xFF);
        out += char((count >> 8) & 0xFF);
    }
    return out;
}

std::string Describe(std::string_view bytes) {
    std::string out;
    bool open = false;
    for (size_t at = 0; at + 47 <= bytes.size(); at += 47) {
        std::string_view rec = bytes.substr(at, 47);
        // The length byte is capped at 25 so that a damaged record cannot pull symbols into the
        // name.
        size_t nameLength = std::min<size_t>(uint8_t(rec[0]), 25);
        std::string name(rec.substr(1, nameLength));
        // Offset 26 is the length byte of the symbols, and zero there marks a header.
        if (rec[26] == 0) {
            if (open) out += "] ";
            out += name + "[";
            open = true;
        } else {
            if (out.empty() || out.back() != '[') out += ' ';
            out += name;
        }
    }
    if (open) out += "]";
    // Bytes after the last whole record are reported too: a 98-byte file ends in " +4 bytes".
    if (bytes.size() % 47) out += " +" + std::to_string(bytes.size() % 47) + " bytes";
    return out;
}

int RunInChild(const std::function<int()>& body) {
    // Emptied before the fork, or a body that calls exit would write the parent's pending output a
    // second time.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
