// Storage: the seam through which every file system call passes, as a test
// sees it: the faults it arms and the calls it watches.
#pragma once

#include <string>

// Every system call above passes through here. A test arms a fault for the
// k-th call from now (1 = the next one); that call then fails as asked, or
// the process is killed there, as a power cut would. DiskFull and IoError
// fail any call (ENOSPC, EIO); ShortWrite makes a read or write move half of
// its bytes (the module carries on with the rest) and does nothing to other
// calls. Terminate sends the process SIGTERM at that call (a signal that
// arrives mid-write) and lets the call go on. StaleHandle fails it as a
// network file system does when the file it named is gone (ESTALE). The
// fault fires once.
enum class Fault { None, DiskFull, IoError, ShortWrite, Crash, Terminate, StaleHandle };
void ArmFault(long k, Fault fault);
void DisarmFault();
long FileCallCount();                      // calls since the last ArmFault/DisarmFault

// A test may watch the calls that change what a file system keeps (opens,
// writes, cuts, flushes, renames, removals): the watcher is told of each
// call before it is made, and again once it is made with its result, so
// that it can model what a power cut would take back. Every other call is
// told before it is made only, as Other, so that a watcher counts calls as
// FileCallCount does. One watcher at a time; null for none.
enum class SeamCallKind { Other, Open, Write, Truncate, Sync, Unlink, Rename, Link };
struct SeamCall {
    SeamCallKind kind = SeamCallKind::Other;
    int fd = -1;                           // Write, Truncate, Sync; an Open's new descriptor once made
    const std::string* path = nullptr;     // Open, Unlink, and a Rename's or a Link's old name
    const std::string* to = nullptr;       // a Rename's or a Link's new name
    int flags = 0;                         // an Open's
    bool done = false;                     // told after the call
    long result = 0;                       // then: what it returned (-1 failed)
};
using SeamWatcher = void (*)(const SeamCall& call);
void WatchSeam(SeamWatcher watcher);
