// Storage: plain files read whole, or a piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

// Only a regular file is read; anything else is kIoNotRegularFile, never
// waited on. A file of more than `most` bytes when it is opened is refused
// (kIoTooLarge) before a byte of it is read, on the size that the open's
// own look found; one that grows past `most` while it is read is a read
// error (100).
IoResult ReadWholeFile(std::string_view dosName, std::string& contents, uint64_t most = kAnySize);
// The same, and the version read, taken from the descriptor the contents
// came through (a missing file: kIoNotFound, `version` saying so).
IoResult ReadWholeFile(std::string_view dosName, std::string& contents, FileVersion& version,
                       uint64_t most = kAnySize);
// The same file given to `take`, with `to`, a piece at a time from its
// start to its end, for a pass that looks at each byte once: it is never
// held whole. Every piece but the last is a whole number of `unit` bytes;
// the last holds the rest, perhaps a part of a unit, perhaps nothing, and
// is given whenever the file could be opened and read to its end. A read
// error after some pieces ends it with the error. The file's size when it
// was opened goes to `sizeAtOpen`, when given, before the first piece. A
// file of more than `most` bytes is refused, and grows past it, as above.
IoResult ReadFileInPieces(std::string_view dosName, uint32_t unit, void (*take)(void* to, std::string_view piece),
                          void* to, uint64_t* sizeAtOpen = nullptr, uint64_t most = kAnySize);

// Inside the storage layer.

// A regular file read whole, at most `most` bytes (a larger one is a read
// error, 100); anything else at the name is kIoNotRegularFile, never waited
// on. ReadSetupFile is this; ReadWholeFile refuses a larger file unread.
IoResult ReadRegularFile(std::string_view dosName, std::string& contents, size_t most);
