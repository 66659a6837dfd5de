// The station lock of the car symbol utility: every selection that may
// change SYMBOLS.AUT or SYMBOLS.KWX (A to E and G) runs under it, from
// before the file is read to after the index is rebuilt, so that the
// stations sharing one directory take turns and none undoes another's save.
#pragma once

#include <string>

#include "toolkit/storage/locks.h"
#include "toolkit/storage/results.h"

// Takes the lock; when another station holds it (or it cannot be had) the
// agent is told in a message box and the result is false. So too, the lock
// given up again, when SYMBOLS.KWX or SYMBOLS.BAD, which the selection may
// write, is a link made by another user, or no file (a named pipe, a
// device, a directory: toolkit/storage/special.h).
bool LockSymbolFile(StationLock& lock);

// The words for a file of the data directory that cannot be used, for a
// message box: a link made by another user, what stands there when it is
// no file, not writable, larger than any symbol file can be (with its
// size), or the error; empty for a file that is missing, which the
// callers' own screens say.
std::string UnusableFileMessage(std::string_view dosName, IoResult result);

// "SYMBOLS.AUT IS IN USE AT ANOTHER STATION", and who holds it since when
// where that is known and fits the box. `now` is the time of the question.
std::string InUseMessage(const LockHolder& holder, int64_t now);
