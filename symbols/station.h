// The station lock of the car symbol utility: every selection that may
// change SYMBOLS.AUT or SYMBOLS.KWX (A to E and G) runs under it, from
// before the file is read to after the index is rebuilt, so that the
// stations sharing one directory take turns and none undoes another's save.
#pragma once

#include <string>

#include "toolkit/files.h"

// Takes the lock; when another station holds it (or it cannot be had) the
// agent is told in a message box and the result is false.
bool LockSymbolFile(StationLock& lock);

// "SYMBOLS.AUT IS IN USE AT ANOTHER STATION", and who holds it since when
// where that is known and fits the box. `now` is the time of the question.
std::string InUseMessage(const LockHolder& holder, int64_t now);
