// Storage: the results of its calls. Every operation returns an IoResult: 0,
// or the PC's error number (2 file not found, 3 path not found, 5 access
// denied, 100 read past end, 101 write failed, 103 file not open). A caller
// either examines the result or passes it to Check (run_error.h), which
// stops the program with the fatal report. The numbers of the faults that
// one module alone reports stand in its header.
#pragma once

#include <cstdint>

using IoResult = int;

constexpr IoResult kIoOk = 0;
constexpr IoResult kIoNotFound = 2;
constexpr IoResult kIoPathNotFound = 3;
constexpr IoResult kIoTooManyFiles = 4;
constexpr IoResult kIoAccessDenied = 5;
constexpr IoResult kIoReadPastEnd = 100;
constexpr IoResult kIoWriteFailed = 101;
constexpr IoResult kIoNotOpen = 103;
constexpr IoResult kIoNotRegularFile = 12;  // the PC's "invalid file access code": a named pipe, a device
// A network file system lost track of the file (ESTALE: another host
// replaced or removed it); a call that meets one is tried once more
// afresh, and only then reported, in those words, never as access denied.
constexpr IoResult kIoStaleHandle = 36;
constexpr IoResult kIoInvalidDrive = 15;     // ChangeDirectory to a drive letter without a mapping
// A save whose last step the disk did not confirm: the file was written or
// renamed, but its flush (of the file, or of the directory that holds its
// new name) failed, so a power cut may still undo it. The PC's "write
// fault". Nothing is undone for it: the file stands as saved.
constexpr IoResult kIoNotOnDisk = 29;
// A save whose file is not at its name: after the rename (or the write in
// place) the name leads to another file than the one written, which
// someone put at the scratch file's name, or in place of the data file,
// meanwhile. Nothing of the save is at the name; the PC's "general failure".
constexpr IoResult kIoNotSaved = 31;
// A file larger than its reader takes (the most that its format allows):
// refused on the size that its open found, before a byte of it is read, so
// that nothing put at a data file's name can take the program's memory, or
// its time. The PC's "insufficient memory". The size is kept for the words
// that say so (LastRefusedSize, below).
constexpr IoResult kIoTooLarge = 8;
constexpr int kOutOfMemory = 203;
// No bound on a file's size, for the readers that take one.
constexpr uint64_t kAnySize = UINT64_MAX;
