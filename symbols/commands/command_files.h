// What every command of the car symbol utility shares: the words for what
// went wrong, said on standard error with the file named as the data
// directory of -C shows it; the station lock taken as the screens take it;
// SYMBOLS.AUT read whole under it until it is the version the last save
// recorded; and the save of the data file and its index, both or neither.
#pragma once

#include <cstdint>
#include <string>

#include "symbols/data/check.h"
#include "symbols/data/image.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/version.h"

// The directory of -C as it was given, with a slash behind, for the
// messages about the files in it; empty without -C.
extern std::string dataDirShown;

// A file of the data directory as a message names it.
std::string InDataDir(const char* name);

// A command's exit status: done, findings reported (a check, a repair
// that found faults), or trouble, said on standard error.
constexpr int kDone = 0;
constexpr int kFound = 1;
constexpr int kTrouble = 2;

// A result in the words of a message ("no such file", "access denied").
std::string ReasonFor(IoResult r);

// What a file refused for its size is, by the bound it passed: each kind
// of file has its own (layout.h).
const char* KindOfBound(uint64_t most);

// "vehcodes: WHAT: reason" on standard error; kTrouble.
int Trouble(const std::string& what, IoResult r);

// Whether this agent may write SYMBOLS.AUT, as the screens open it (an
// open and a close): its owner may have made it read-only, though the
// directory would take a replace.
IoResult MayWriteDataFile();

// The lock the screens take; a command never waits for it either.
bool TakeCommandLock(StationLock& lock);

// The bytes of a symbol file as an image of its records.
SymbolFileImage ImageOf(std::string bytes);

// A save of SYMBOLS.AUT (when `writeData`: the image's bytes, in place of the
// version read, `before`) and of SYMBOLS.KWX (when the one there does not
// match them), both or neither: each new file is written whole and on the disk
// before either replaces its old one, so that a full disk, or space taken
// by someone else meanwhile, leaves both old. Only a failure of the index's
// own rename, the last step, leaves the data file new beside its old index,
// which the next selection or --repair mends; it is said. The trouble is
// reported here; the result is the command's status so far.
// A restore puts back the index kept with the data file, byte for byte
// (`keptIndex`), whatever stands there now. Every command saves under the
// station lock, and so records the version it saves (`update`, on the lock).
int SavePair(const SymbolFileImage& before, const SymbolFileImage& image, bool writeData, const FileVersion& read,
             bool& rebuilt, const VersionUpdate& update, const std::string* keptIndex = nullptr);

// The pair held for the save, for a moment at most: past that the save
// goes on without it, since only a reader's view of the pair depends on it.
void HoldPair(StationLock& lock);

// The lock given up after a save. A lock file removed or replaced
// meanwhile (by a colleague, or a restore) is told: another station may
// have locked a new one, and the save stood or fell by the data file's own
// check that it was still the version read.
void GiveUpCommandLock(StationLock& lock);

// What a command that changes the files holds while it works: the lock,
// and SYMBOLS.AUT as the last save left it.
struct HeldFile {
    StationLock lock;
    SymbolFileImage image;
    FileVersion read;
    SavedVersion saved;       // what was recorded, with the size and sum of what was read
    IoResult r = kIoOk;       // the read's: kIoNotFound when there is no file
    bool taken = false;       // not the recorded version, taken as it stands
};

// Under the lock, SYMBOLS.AUT read whole until it is the version the last
// save recorded, or taken as it stands where it was changed outside the
// programs, which is said (current.h). A host that still shows an older
// save once the wait is over: kTrouble, said, unless `asItStands` (the
// repair, which an administrator runs to take the file as it is), which
// goes on and says that.
int ReadCurrentImage(HeldFile& held, bool asItStands);

// The lock taken and the file read (ReadCurrentImage): kDone with the lock
// held, or the command's status, said, with the lock let go. No file is
// kDone where `noneIsEmpty` (the import makes one), trouble otherwise.
int LockAndRead(HeldFile& held, bool asItStands, bool noneIsEmpty);
