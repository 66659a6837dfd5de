// Storage: a file fault that ends the program. The result's number, the
// routine that met it, and the lines that say which file and why (the link
// refused, what stands at a name, the size refused), handed to the fatal
// report (toolkit/process/fatal.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/storage/results.h"

// The last file refused as larger than its reader takes (kIoTooLarge).
struct RefusedSize {
    std::string name;                      // as the reader was given it
    uint64_t size = 0;                     // in bytes, as its open found it
    uint64_t most = 0;                     // the most the reader takes
};
const RefusedSize& LastRefusedSize();

// Restores the terminal, writes "Runtime error N at PLACE." to standard error
// and ends the program with exit status N; a link refused (kIoForeignLink,
// below), or what stands at a name that is no file (kIoNotRegularFile), is
// named on a line of its own after it, and so is a file refused as too
// large (kIoTooLarge), with its size.
[[noreturn]] void RunError(int code, std::string_view place);
// RunError(result, place) unless the result is 0.
void Check(IoResult result, std::string_view place);

// A file refused as larger than its reader takes: kIoTooLarge, its name
// and size kept for LastRefusedSize.
IoResult RefuseTooLarge(std::string_view name, uint64_t size, uint64_t most);
