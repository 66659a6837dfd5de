// The station lock of the car symbol utility (see station.h).
//
// The holder's note (user, host, since when) comes from the lock file; it is
// shown to the agent and nothing else is decided from it. A message box
// holds at most kWidestBoxText characters on its one line of text, so the
// note is shortened, then left out, to fit.
#include "symbols/screens/station.h"

#include <ctime>
#include <string>
#include <string_view>

#include "symbols/data/layout.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/storage/version.h"
#include "toolkit/text/text.h"

namespace {

std::string Since(int64_t since, int64_t now) {
    time_t at = time_t(since), today = time_t(now);
    tm held{}, current{};
    localtime_r(&at, &held);
    localtime_r(&today, &current);
    char text[32];
    if (held.tm_year == current.tm_year && held.tm_yday == current.tm_yday)
        strftime(text, sizeof text, "%H:%M", &held);
    else
        strftime(text, sizeof text, "%m/%d/%Y %H:%M", &held);
    return text;
}

}  // namespace

std::string InUseMessage(const LockHolder& holder, int64_t now) {
    // A read lock, or a note that nobody current wrote: no station's name.
    if (holder.unnamed) return "SYMBOLS.AUT IS LOCKED BY A PROCESS THAT GIVES NO NAME.";
    std::string text = "SYMBOLS.AUT IS IN USE AT ANOTHER STATION";
    if (holder.user.empty()) return text + ".";
    std::string since = " SINCE " + Since(holder.since, now);
    for (const std::string& who : {holder.user + "@" + holder.host, holder.user, std::string()}) {
        std::string full = text + " (" + (who.empty() ? since.substr(1) : who + "," + since) + ").";
        if (full.size() <= kWidestBoxText) return full;
    }
    return text + ".";
}

std::string UnusableFileMessage(std::string_view dosName, IoResult result) {
    std::string name(dosName);
    switch (DirectoryAsNotAFile(result, dosName)) {
    case kIoOk:
    case kIoNotFound:
    case kIoPathNotFound: return {};
    case kIoForeignLink: return RefusedLinkText();
    case kIoNotRegularFile: return NotAFileText();
    case kIoAccessDenied:
        return name + " CANNOT BE WRITTEN HERE (" +
               (OnReadOnlyFileSystem(dosName) ? "READ-ONLY FILE SYSTEM" : "ACCESS DENIED") + ").";
    case kIoStaleHandle: return name + ": THE NETWORK FILE SYSTEM LOST TRACK OF IT.  TRY AGAIN.";
    // Refused on its size, unread: no symbol file can be that large.
    case kIoTooLarge:
        return name + " IS " + std::to_string(LastRefusedSize().size) + " BYTES, TOO LARGE FOR A SYMBOL FILE.";
    default: return name + " CANNOT BE USED (ERROR " + std::to_string(result) + ").";
    }
}

bool LockSymbolFile(StationLock& lock) {
    LockHolder holder;
    IoResult result = TryLockDataFile(lock, kDataFile, holder);
    if (result == kIoOk) {
        // What the selection may write beside the data file: never through
        // a colleague's link, nor over what is no file.
        for (const char* name : {kIndexFile, kBadFile}) {
            IoResult links = CheckLinks(name);
            if (links == kIoOk) links = CheckIsFile(name);
            if (links == kIoOk) continue;
            UnlockDataFile(lock);
            MessageBox(UnusableFileMessage(name, links));
            return false;
        }
        return true;
    }
    if (result == kIoLockViolation)
        MessageBox(InUseMessage(holder, int64_t(time(nullptr))));
    else if (!lock.refused.empty())
        MessageBox(UpperCase("UNABLE TO LOCK SYMBOLS.AUT: " + lock.lockFile + " " + lock.refused + "."));
    else if (result == kIoForeignLink || result == kIoStaleHandle)
        MessageBox(UnusableFileMessage(result == kIoStaleHandle ? kLockFile : kDataFile, result));
    else
        MessageBox("UNABLE TO LOCK SYMBOLS.AUT.  REQUESTED PROCEDURE ABANDONED.");
    return false;
}
