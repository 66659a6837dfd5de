// The open operation on SYMBOLS.AUT: what one selection holds from the
// read of the file to its save, made by the one that runs it and given to
// the write-backs (writeback.h) by reference; they read nothing of it from
// anywhere else. symbolFile (loaders.h) is the file it works on.
//
// Every save records the version it writes beside the station lock and
// keeps the file it replaces in the history (toolkit/storage/history.h),
// and so every save needs the lock it runs under. An operation is
// therefore made on a station lock, or without one only by the explicit
// choice of kUnguardedSave, and in no other way: a save without its lock
// cannot be written by mistake.
#pragma once

#include <string>

#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/version.h"

// The one way to make an operation that holds no station lock: its save
// records no version and keeps no history. Only for a caller that has the
// directory to itself by other means (the tests and benchmarks of the
// write-backs, each in a scratch directory of its own). No `{}` makes one.
struct UnguardedSave {
    explicit UnguardedSave() = default;
};
inline constexpr UnguardedSave kUnguardedSave{};

struct OpenOperation {
    // Under `held`, taken (LockSymbolFile) before the file is read, and
    // held past the save.
    explicit OpenOperation(const StationLock& held) : lock(&held) {}
    OpenOperation(const StationLock&&) = delete;  // a lock that ends with the statement guards nothing
    explicit OpenOperation(UnguardedSave) {}

    // Set when the operation is made, and never after; null only for
    // kUnguardedSave.
    const StationLock* const lock = nullptr;
    // The version of SYMBOLS.AUT read: the write-back replaces the file
    // only while it is still that one.
    FileVersion read;
    // The version the last save recorded when the file was read, with the
    // size and sum of what was read: the write-back records the next one.
    SavedVersion saved;
    // What the selection did, in the words the history keeps with the
    // version its save replaces (history.h); set just before the write-back.
    std::string words;
};

// symbolFile opened on SYMBOLS.AUT for the operation (OpenDataFile), and
// the version read kept in `operation.read`; failing, nothing is left open
// and the version says no file was read.
IoResult OpenSymbolFile(OpenOperation& operation);
