// What every command shares (see command_files.h).
#include "symbols/commands/command_files.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "symbols/data/current.h"
#include "symbols/data/history.h"
#include "symbols/data/layout.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/storage/version.h"

// Carries a change to the symbol file from taking the lock to replacing the files, and puts
// failures into words on standard error. LockAndRead takes the lock through TakeCommandLock and
// fills a HeldFile through ReadCurrentImage; the command then works out its new image, calls
// HoldPair and SavePair, and lets go with GiveUpCommandLock. The version read under the lock is
// handed back to SavePair, so that the replace can tell whether the file has changed since. The
// steps that return a status have already said their trouble, and their callers only pass it on.
std::string dataDirShown;

std::string InDataDir(const char* name) { return dataDirShown + name; }

// The words depend on more than `r`: for kIoNotRegularFile the kind comes from LastNotAFile, which
// describes the latest such refusal, so ask for the reason before looking at another file.
std::string ReasonFor(IoResult r) {
    switch (r) {
    case kIoNotFound: return "no such file";
    case kIoPathNotFound: return "no such directory";
    case kIoTooManyFiles: return "too many open files";
    // Access denied on a file system mounted read-only says so.
    case kIoAccessDenied: return OnReadOnlyFileSystem(kDataFile) ? "read-only file system" : "access denied";
    case kIoReadPastEnd: return "read error";
    case kIoNotRegularFile: return LastNotAFile().kind + ", not a file";
    case kIoWriteFailed: return "write error (is the disk full?)";
    case kIoChangedElsewhere: return "changed at another station since this command read it; nothing was changed";
    case kIoStaleHandle: return "the network file system lost track of the file (a stale file handle); try again";
    case kIoNotOnDisk: return "saved, but the disk did not confirm it: it may not be on the disk";
    case kIoNotSaved: return "not saved: another file was put in the place of this command's new file";
    case kIoLockTimedOut: return "another process kept it locked past the wait; nothing was changed";
    default: return "error " + std::to_string(r);
    }
}

// The bound alone tells the kinds apart, so the index and CSV bounds must differ from each other
// and from the symbol file's; any other value is called a symbol file.
const char* KindOfBound(uint64_t most) {
    if (most == kMaxIndexFileBytes) return "index";
    if (most == kMaxCsvFileBytes) return "CSV text of a symbol file";
    return "symbol file";
}

// Returns kTrouble whatever the result, so that a caller can report and leave in one statement.
// The size and link refusals take their details from the storage layer's record of the last
// refusal, so call this straight after the call that failed.
int Trouble(const std::string& what, IoResult r) {
    if (r == kIoTooLarge) {
        // Refused on its size, before a byte of it was read.
        const RefusedSize& refused = LastRefusedSize();
        std::fprintf(stderr, "vehcodes: %s is %llu bytes, larger than any %s can be (at most %llu bytes): not read\n",
                     what.c_str(), static_cast<unsigned long long>(refused.size), KindOfBound(refused.most),
                     static_cast<unsigned long long>(refused.most));
        return kTrouble;
    }
    if (r == kIoForeignLink) {
        // The link itself, or one that the name leads through.
        const RefusedLink& link = LastRefusedLink();
        // The link is the named file itself when its name ends `what` as a whole name. For
        // "/data/SYMBOLS.AUT" and a link "SYMBOLS.AUT", `at` is 17 - 11 = 6 and what[5] is '/', so
        // it is; for "OLDSYMBOLS.AUT", `at` is 3 after a 'D', so it is not. The blank serves
        // messages such as "cannot lock SYMBOLS.AUT". The min keeps the subtraction from wrapping
        // when the link's name is the longer one.
        size_t at = what.size() - std::min(what.size(), link.name.size());
        bool itself = what.ends_with(link.name) && (at == 0 || what[at - 1] == '/' || what[at - 1] == ' ');
        std::string through = itself ? "" : "leads through " + link.name + ", ";
        std::fprintf(stderr, "vehcodes: %s: %sa symbolic link made by another user (%s), not followed; nothing was changed\n",
                     what.c_str(), through.c_str(), link.maker.c_str());
        return kTrouble;
    }
    std::fprintf(stderr, "vehcodes: %s: %s\n", what.c_str(), ReasonFor(r).c_str());
    return kTrouble;
}

// The result of the open is the answer, and no record is read or written. A missing file fails the
// open too, so LockAndRead asks only after a read that found the file.
IoResult MayWriteDataFile() {
    RecordFile probe;
    IoResult w = OpenExisting(probe, kDataFile, kSymbolRecordSize);
    if (IsOpen(probe)) CloseFile(probe);
    return w;
}

bool TakeCommandLock(StationLock& lock) {
    LockHolder holder;
    IoResult r = TryLockDataFile(lock, kDataFile, holder);
    if (r == kIoOk) return true;
    if (r != kIoLockViolation) {
        // With `refused` empty, the result code is all there is to explain the failure; otherwise
        // it holds the reason, and the message names the lock file in front of it.
        if (lock.refused.empty())
            Trouble("cannot lock " + InDataDir(kDataFile), r);
        else
            std::fprintf(stderr, "vehcodes: cannot lock %s: %s %s; nothing was changed\n", InDataDir(kDataFile).c_str(),
                         InDataDir(lock.lockFile.c_str()).c_str(), lock.refused.c_str());
        return false;
    }
    if (holder.unnamed) {
        std::fprintf(stderr, "vehcodes: %s is locked by a process that gives no name (no station of this package); "
                     "nothing was changed\n", InDataDir(kDataFile).c_str());
        return false;
    }
    std::string who;
    // Without a user name `who` stays empty, and the message says only that another station has
    // the file.
    if (!holder.user.empty()) {
        char since[32];
        time_t at = time_t(holder.since);
        tm local{};
        localtime_r(&at, &local);
        strftime(since, sizeof since, "%Y-%m-%d %H:%M", &local);
        who = " (" + holder.user + "@" + holder.host + " since " + since + ")";
    }
    std::fprintf(stderr, "vehcodes: %s is in use at another station%s; nothing was changed\n",
                 InDataDir(kDataFile).c_str(), who.c_str());
    return false;
}

// Counts whole records only, while `bytes` keeps everything: were a record 10 bytes, 25 bytes
// would make 2 records and leave 5 over for the checks to find. The count is taken before the
// move, which empties the source.
SymbolFileImage ImageOf(std::string bytes) {
    SymbolFileImage image;
    image.records = bytes.size() / kSymbolRecordSize;
    image.bytes = std::move(bytes);
    return image;
}

// Works in three steps: decide whether the index needs writing, prepare a scratch file for each
// file that changes, then let ReplacePair swap them in. A file that stays as it is has its
// RecordFile passed on unopened. `rebuilt` is set before anything is written, so it means
// something to the caller only when the status is kDone.
int SavePair(const SymbolFileImage& before, const SymbolFileImage& image, bool writeData, const FileVersion& read,
             bool& rebuilt, const VersionUpdate& update, const std::string* keptIndex) {
    IoResult r = kIoOk;
    // An index that the change itself alters is written whatever stands
    // there now, which then need not be read: on a network file system that
    // read costs a few round trips to the server.
    const std::string wanted = keptIndex ? *keptIndex : IndexBytesFor(image);
    rebuilt = keptIndex || wanted != IndexBytesFor(before);
    // Equal index bytes before and after do not settle it: the index on the disk may be missing or
    // damaged, so that one is checked before it is left alone. A missing index is no trouble here,
    // as a finding of CheckIndexFile has it built anew.
    if (!rebuilt) {
        std::string index;
        // As the last save left it, past this host's caches.
        r = ReadWholeFilePastCaches(kIndexFile, index, kMaxIndexFileBytes);
        if (r != kIoOk && r != kIoNotFound) return Trouble(InDataDir(kIndexFile), r);
        rebuilt = !CheckIndexFile(image, r == kIoOk, index).empty();
    }
    RecordFile data, newIndex;
    if (writeData && (r = PrepareScratch(data, kDataFile, image.bytes)) != kIoOk)
        return Trouble(InDataDir(kDataFile), r);
    if (rebuilt && (r = PrepareScratch(newIndex, kIndexFile, wanted)) != kIoOk) {
        // The new data file is already prepared by now; it is dropped so that a failed index
        // leaves neither file changed.
        DiscardScratch(data);
        return Trouble(InDataDir(kIndexFile), r);
    }
    bool dataReplaced = false;
    r = ReplacePair(data, read, newIndex, dataReplaced, &update);
    // Tested ahead of `dataReplaced`, because this result means saved but not confirmed, and the
    // advice below to run --repair would not fit it.
    if (r == kIoNotOnDisk) return Trouble(InDataDir(writeData ? kDataFile : kIndexFile), r);
    if (r != kIoOk && !dataReplaced) return Trouble(InDataDir(writeData ? kDataFile : kIndexFile), r);
    if (r != kIoOk) {
        Trouble(InDataDir(kIndexFile), r);
        std::fprintf(stderr, "vehcodes: %s was saved; run vehcodes --repair to rebuild its index\n",
                     InDataDir(kDataFile).c_str());
        return kTrouble;
    }
    return kDone;
}

void HoldPair(StationLock& lock) {
    if (!HoldPairForSaving(lock))
        std::fprintf(stderr, "vehcodes: %s: another process kept it locked past the wait; saving without its hold\n",
                     InDataDir(lock.lockFile.c_str()).c_str());
}

void GiveUpCommandLock(StationLock& lock) {
    UnlockDataFile(lock);
    if (LockFileWasLost())
        std::fprintf(stderr, "vehcodes: %s was removed or replaced while this command held it; the save was checked "
                     "against %s itself\n", InDataDir(lock.lockFile.c_str()).c_str(), kDataFile);
}

// AwaitCurrent may run the look below more than once; each look overwrites `held` and `sum`, so
// afterwards they describe the last one. The saved version is read first, since every look is
// compared with it. kDone does not mean that the file was read: the caller must still test held.r.
int ReadCurrentImage(HeldFile& held, bool asItStands) {
    if (IoResult v = ReadSavedVersion(held.lock, held.saved)) return Trouble(InDataDir(held.lock.lockFile.c_str()), v);
    const bool caches = ClientsMayCache(kDataFile);
    uint64_t sum = 0;
    Settled settled = AwaitCurrent(caches, [&] {
        held.r = ReadSymbolImage(kDataFile, held.image, &held.read);
        // Current here only ends the wait, as waiting would not mend a read error. A missing file
        // goes on to the comparison instead, which can tell a file that a save left from one that
        // never was.
        if (held.r != kIoOk && held.r != kIoNotFound) return Agreement::Current;  // said by the caller
        sum = SumOf(held.image.bytes);
        return CompareWithSaved(held.saved, SeenOf(held.read, held.r == kIoOk, held.image.bytes.size(), sum), caches);
    });
    if (settled == Settled::Refused && !asItStands) {
        std::fprintf(stderr,
                     "vehcodes: %s: this host does not yet see the last save (generation %llu) of the file; "
                     "nothing was changed\n",
                     InDataDir(kDataFile).c_str(), static_cast<unsigned long long>(held.saved.generation));
        return kTrouble;
    }
    if (settled == Settled::Refused)
        std::fprintf(stderr, "vehcodes: %s: not the version the last save recorded (generation %llu): taken as it stands\n",
                     InDataDir(kDataFile).c_str(), static_cast<unsigned long long>(held.saved.generation));
    // A file deleted outside is said by the command, which makes it anew
    // (the import) or has nothing to work on.
    if (settled == Settled::Outside && held.r == kIoOk)
        std::fprintf(stderr, "vehcodes: %s: changed outside this program since the last save; taken as it stands\n",
                     InDataDir(kDataFile).c_str());
    // Also true for a file that a save left and that is now gone, which the import tells its user.
    // The repair uses it to record a file it took as it stood and had no need to rewrite.
    held.taken = settled != Settled::Current;
    held.read.summed = held.r == kIoOk;
    held.read.sum = sum;
    // Only `read` is changed; the recorded generation stays, and the commands pass `saved` to
    // NextVersion to make the version they save.
    held.saved.read = KeptOf(held.read, held.image.bytes.size(), sum);
    return kDone;
}

// Each way out with trouble lets the lock go first. After kDone the lock is the caller's, who must
// release it on every path, with UnlockDataFile when nothing was saved or GiveUpCommandLock after
// a save.
int LockAndRead(HeldFile& held, bool asItStands, bool noneIsEmpty) {
    if (!TakeCommandLock(held.lock)) return kTrouble;
    if (ReadCurrentImage(held, asItStands) != kDone) {
        UnlockDataFile(held.lock);
        return kTrouble;
    }
    if (held.r != kIoOk && !(noneIsEmpty && held.r == kIoNotFound)) {
        UnlockDataFile(held.lock);
        if (held.r == kIoNotFound) {
            std::fprintf(stderr, "vehcodes: %s: no such file: nothing to repair\n", InDataDir(kDataFile).c_str());
            return kTrouble;
        }
        return Trouble(InDataDir(kDataFile), held.r);
    }
    // A data file that this agent may not write is refused as the screens
    // refuse it.
    if (held.r == kIoOk) {
        // Asked only when there is a file: an import that is to make one would otherwise be
        // refused for having nothing to open. Asking now stops the command before it works out a
        // change it could not save.
        if (IoResult w = MayWriteDataFile(); w != kIoOk) {
            UnlockDataFile(held.lock);
            Trouble(InDataDir(kDataFile), w);
            std::fprintf(stderr, "vehcodes: nothing was changed\n");
            return kTrouble;
        }
    }
    return kDone;
}
