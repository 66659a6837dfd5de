// Storage: byte streams (printer files and devices, the pipes of a printing
// command), and the settings and set-up files read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/storage/results.h"

// Written in order from where they stand (a printer file at its end), never
// positioned, nothing cut. The program's end of each stream never blocks: a
// write moves what the sink takes now and the printer waits with
// AwaitStreams, so that a sink that takes nothing cannot hold the program.
// Every call passes through the seam like every other.
struct StreamFile {
    int fd = -1;
    std::string hostPath;                  // or what the descriptor leads to
    int error = 0;                         // errno of the last failure, for the reason shown to a person
};
// An existing file or device, for writing only (a regular file at the end).
IoResult OpenStream(StreamFile& stream, std::string_view dosName);
// A file for appending, made when missing: every write lands at the end as
// it stands then, whoever else has written since.
IoResult OpenAppendStream(StreamFile& stream, std::string_view dosName);
// The exclusive lock of a whole job, on a byte far past the data (readers
// without locks never meet it): kIoLockViolation when another station holds
// it and `wait` is false. Where the file system keeps no locks the stream is
// used without one (0). It goes with CloseStream.
IoResult LockStream(StreamFile& stream, bool wait);
// A pipe: `ours` is the program's end (the write end when oursWrites),
// which never blocks; `theirs` is the other end, for a child, which does.
IoResult OpenPipe(StreamFile& ours, StreamFile& theirs, bool oursWrites);
// What the sink takes now: `moved` may be 0. 101 when it is full or its reader gone.
IoResult WriteStreamSome(StreamFile& stream, const uint8_t* data, size_t length, size_t& moved);
// What a pipe holds now: `got` may be 0; kIoReadPastEnd once every writer is gone.
IoResult ReadStreamSome(StreamFile& stream, uint8_t* data, size_t length, size_t& got);
// Up to timeoutMs until `out` takes bytes or `in` has bytes or its end
// (either may be null; with neither, the time just passes): true when one of
// them is ready.
bool AwaitStreams(StreamFile* out, StreamFile* in, int timeoutMs);
IoResult CloseStream(StreamFile& stream);

// A settings or set-up file read whole, never waited on: opened without
// blocking, and refused unless it is a regular file (a named pipe, a device
// or a directory is kIoNotRegularFile), so that nothing planted at its name
// can hold a program at its start.
IoResult ReadSetupFile(std::string_view dosName, std::string& contents);
