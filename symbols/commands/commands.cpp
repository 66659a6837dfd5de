// The car symbol utility's commands (see commands.h).
//
// Findings go to standard output, one line each, "SYMBOLS.AUT: record N:
// what"; what went wrong goes to standard error as "vehcodes: ...", naming
// a file of the data directory with the directory of -C in front. The
// commands that write take the station lock first, as the screens do, and
// hold the ending signals from their first write to the index, so the data
// file and its index change as one, and a check that reads both waits for
// the pair to be whole. Everything is read and checked before
// SYMBOLS.AUT or its index is written; the export writes its text as it
// reads, and never over either of them. SYMBOLS.AUT is replaced only while
// it is still the version the command read: a station that got around the
// lock (its lock file removed meanwhile) costs this command its work, never
// the other station its save.
#include "symbols/commands/commands.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/commands/csv.h"
#include "symbols/data/check.h"
#include "symbols/data/current.h"
#include "symbols/data/history.h"
#include "symbols/data/records.h"
#include "symbols/data/repair.h"
#include "toolkit/checksum.h"
#include "toolkit/files.h"
#include "toolkit/signals.h"

namespace {

// The directory of -C as it was given, with a slash behind, for the
// messages about the files in it; empty without -C.
std::string dataDirShown;

// A file of the data directory as a message names it.
std::string InDataDir(const char* name) { return dataDirShown + name; }

constexpr int kDone = 0;
constexpr int kFound = 1;
constexpr int kTrouble = 2;

enum Command {
    kCheck = 'k', kRepair = 'r', kExport = 'x', kImport = 'i', kDirectory = 'C',
    kHistory = 'H', kChanges = 'G', kRestore = 'R'
};

std::string Reason(IoResult r) {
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

// What a file refused for its size is, by the bound it passed: each kind
// of file has its own (layout.h).
const char* KindOfBound(uint64_t most) {
    if (most == kMaxIndexFileBytes) return "index";
    if (most == kMaxCsvFileBytes) return "CSV text of a symbol file";
    return "symbol file";
}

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
        size_t at = what.size() - std::min(what.size(), link.name.size());
        bool itself = what.ends_with(link.name) && (at == 0 || what[at - 1] == '/' || what[at - 1] == ' ');
        std::string through = itself ? "" : "leads through " + link.name + ", ";
        std::fprintf(stderr, "vehcodes: %s: %sa symbolic link made by another user (%s), not followed; nothing was changed\n",
                     what.c_str(), through.c_str(), link.maker.c_str());
        return kTrouble;
    }
    std::fprintf(stderr, "vehcodes: %s: %s\n", what.c_str(), Reason(r).c_str());
    return kTrouble;
}

// Whether this agent may write SYMBOLS.AUT, as the screens open it (an
// open and a close): its owner may have made it read-only, though the
// directory would take a replace.
IoResult MayWriteDataFile() {
    RecordFile probe;
    IoResult w = OpenExisting(probe, kDataFile, kSymbolRecordSize);
    if (IsOpen(probe)) CloseFile(probe);
    return w;
}

void Print(const std::vector<Finding>& findings) {
    for (const Finding& f : findings) std::printf("%s\n", FindingLine(f).c_str());
}

// The lock the screens take; a command never waits for it either.
bool Lock(StationLock& lock) {
    LockHolder holder;
    IoResult r = TryLockDataFile(lock, kDataFile, holder);
    if (r == kIoOk) return true;
    if (r != kIoLockViolation) {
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

SymbolFileImage ImageOf(std::string bytes) {
    SymbolFileImage image;
    image.records = bytes.size() / kSymbolRecordSize;
    image.bytes = std::move(bytes);
    return image;
}

// A save of SYMBOLS.AUT (when `writeData`: the image's bytes, in place of the
// version read, `before`) and of SYMBOLS.KWX (when the one there does not
// match them), both or neither: each new file is written whole and on the disk
// before either replaces its old one, so that a full disk, or space taken
// by someone else meanwhile, leaves both old. Only a failure of the index's
// own rename, the last step, leaves the data file new beside its old index,
// which the next selection or --repair mends; it is said. The trouble is
// reported here; the result is the command's status so far.
// A restore puts back the index kept with the data file, byte for byte
// (`keptIndex`), whatever stands there now.
int SavePair(const SymbolFileImage& before, const SymbolFileImage& image, bool writeData, const FileVersion& read,
             bool& rebuilt, const VersionUpdate* update, const std::string* keptIndex = nullptr) {
    IoResult r = kIoOk;
    // An index that the change itself alters is written whatever stands
    // there now, which then need not be read: on a network file system that
    // read costs a few round trips to the server.
    const std::string wanted = keptIndex ? *keptIndex : IndexBytesFor(image);
    rebuilt = keptIndex || wanted != IndexBytesFor(before);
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
        DiscardScratch(data);
        return Trouble(InDataDir(kIndexFile), r);
    }
    bool dataReplaced = false;
    r = ReplacePair(data, read, newIndex, dataReplaced, update);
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

// The pair held for the save, for a moment at most: past that the save
// goes on without it, since only a reader's view of the pair depends on it.
void HoldPair(StationLock& lock) {
    if (!HoldPairForSaving(lock))
        std::fprintf(stderr, "vehcodes: %s: another process kept it locked past the wait; saving without its hold\n",
                     InDataDir(lock.lockFile.c_str()).c_str());
}

// The lock given up after a save. A lock file removed or replaced
// meanwhile (by a colleague, or a restore) is told: another station may
// have locked a new one, and the save stood or fell by the data file's own
// check that it was still the version read.
void Release(StationLock& lock) {
    UnlockDataFile(lock);
    if (LockFileWasLost())
        std::fprintf(stderr, "vehcodes: %s was removed or replaced while this command held it; the save was checked "
                     "against %s itself\n", InDataDir(lock.lockFile.c_str()).c_str(), kDataFile);
}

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
int ReadCurrentImage(HeldFile& held, bool asItStands) {
    if (IoResult v = ReadSavedVersion(held.lock, held.saved)) return Trouble(InDataDir(held.lock.lockFile.c_str()), v);
    const bool caches = ClientsMayCache(kDataFile);
    uint64_t sum = 0;
    Settled settled = AwaitCurrent(caches, [&] {
        held.r = ReadSymbolImage(kDataFile, held.image, &held.read);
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
    held.taken = settled != Settled::Current;
    held.read.summed = held.r == kIoOk;
    held.read.sum = sum;
    held.saved.read = KeptOf(held.read, held.image.bytes.size(), sum);
    return kDone;
}

// The lock taken and the file read (ReadCurrentImage): kDone with the lock
// held, or the command's status, said, with the lock let go. No file is
// kDone where `noneIsEmpty` (the import makes one), trouble otherwise.
int LockAndRead(HeldFile& held, bool asItStands, bool noneIsEmpty) {
    if (!Lock(held.lock)) return kTrouble;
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
        if (IoResult w = MayWriteDataFile(); w != kIoOk) {
            UnlockDataFile(held.lock);
            Trouble(InDataDir(kDataFile), w);
            std::fprintf(stderr, "vehcodes: nothing was changed\n");
            return kTrouble;
        }
    }
    return kDone;
}

// The last name of a path, for the words a save keeps.
std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A path given on the command line, as it was meant from where the command
// was typed, whatever -C does afterwards.
std::string FromStart(const std::string& path, const std::string& start) {
    if (path.empty() || path.starts_with('/')) return path;
    return start + "/" + path;
}

}  // namespace

const option kVehcodesCommands[] = {
    {"check", no_argument, nullptr, kCheck},       {"repair", no_argument, nullptr, kRepair},
    {"export", no_argument, nullptr, kExport},     {"import", required_argument, nullptr, kImport},
    {"directory", required_argument, nullptr, kDirectory}, {"history", no_argument, nullptr, kHistory},
    {"changes", required_argument, nullptr, kChanges},     {"restore", required_argument, nullptr, kRestore},
    {nullptr, 0, nullptr, 0},
};

const char* const kVehcodesCommandsHelp =
    "Commands, which need no terminal:\n"
    "      --check          report every fault of SYMBOLS.AUT and SYMBOLS.KWX\n"
    "      --repair         put SYMBOLS.AUT in order and rebuild SYMBOLS.KWX; what\n"
    "                         cannot be placed is kept in SYMBOLS.BAD\n"
    "      --export [FILE]  write SYMBOLS.AUT as CSV to FILE (standard output)\n"
    "      --import FILE    merge the manufacturers and models of a CSV file\n"
    "      --history        list the earlier versions of SYMBOLS.AUT that saves kept\n"
    "      --changes N [M]  write as CSV what changed from version N to the file\n"
    "                         (or to version M)\n"
    "      --restore N      put version N back, keeping the file it replaces\n"
    "  -C, --directory=DIR  work in DIR instead of the current directory\n"
    "Command exit status: 0 done (--check: nothing found), 1 faults found or\n"
    "left, 2 trouble (a file that cannot be read or written, the file in use at\n"
    "another station, a version not kept, a command given wrongly).\n";

// Whether a save here would be refused, and why, in the check's words:
// the host does not see the last save, the data file may not be written,
// or its lock file, index or kept-bytes file may not be used. Empty when
// a save would go through (or the file is in use, which passes).
std::vector<std::string> SaveRefusals(bool behind, uint64_t generation) {
    std::vector<std::string> why;
    if (behind)
        why.push_back("this host does not yet see the last save (generation " + std::to_string(generation) +
                      ") of the file");
    if (IoResult w = MayWriteDataFile(); w != kIoOk) why.push_back("cannot be written here (" + Reason(w) + ")");
    std::string lockFile, lockWhy;
    if (!LockFileUsable(kDataFile, lockFile, lockWhy)) why.push_back(lockFile + " " + lockWhy);
    for (const char* name : {kIndexFile, kBadFile}) {
        if (CheckLinks(name) == kIoForeignLink)
            why.push_back(std::string(name) + " is a symbolic link made by another user (" + LastRefusedLink().maker +
                          ")");
        else if (CheckIsFile(name) == kIoNotRegularFile)
            why.push_back(std::string(name) + " is " + LastNotAFile().kind + ", not a file");
    }
    return why;
}

int CheckCommand() {
    SymbolFileImage image;
    std::string index;
    IoResult r = kIoOk, indexRead = kIoOk;
    SavedVersion saved;
    // Both files of one save, never the new data file beside the old index,
    // and on a network file system the last save, not what this host's
    // caches still show (current.h): the pair is held for each look only,
    // so that no save waits for the check's own wait.
    const bool caches = ClientsMayCache(kDataFile);
    bool outlasted = false;  // once: no look waits for the pair again
    Settled settled = AwaitCurrent(caches, [&] {
        PairReading pair;
        if (!outlasted && !HoldPairForReading(pair, kDataFile)) {
            outlasted = true;
            std::fprintf(stderr, "vehcodes: %s: a save's lock was held past the wait; checked without it\n",
                         InDataDir(kLockFile).c_str());
        }
        FileVersion read;
        IoResult v = ReadSavedVersionOf(kDataFile, saved);
        r = ReadSymbolImage(kDataFile, image, &read);
        indexRead = r == kIoOk ? ReadWholeFilePastCaches(kIndexFile, index, kMaxIndexFileBytes) : kIoOk;
        ReleasePair(pair);
        if (v != kIoOk || (r != kIoOk && r != kIoNotFound)) return Agreement::Current;  // said below
        // An index that another host replaced under this one's look: looked
        // at again while the wait lasts.
        if (indexRead == kIoStaleHandle) return Agreement::MaybeBehind;
        return CompareWithSaved(saved, SeenOf(read, r == kIoOk, image.bytes.size(), SumOf(image.bytes)), caches);
    });
    if (r != kIoOk) return Trouble(InDataDir(kDataFile), r);
    if (indexRead != kIoOk && indexRead != kIoNotFound) return Trouble(InDataDir(kIndexFile), indexRead);
    std::vector<Finding> findings = CheckSymbolFile(image);
    std::vector<Finding> indexFindings = CheckIndexFile(image, indexRead == kIoOk, index);
    Print(findings);
    Print(indexFindings);
    // A check that passes means that the next save goes through.
    std::vector<std::string> refusals = SaveRefusals(settled == Settled::Refused, saved.generation);
    for (const std::string& why : refusals)
        std::printf("%s: a save would be refused: %s\n", InDataDir(kDataFile).c_str(), why.c_str());
    // The history never stops a save, but one that keeps nothing, or has
    // lost what it kept, is said.
    std::vector<std::string> history = HistoryFaults(kDataFile, kIndexFile);
    for (const std::string& fault : history) std::printf("%s%s\n", dataDirShown.c_str(), fault.c_str());
    return findings.empty() && indexFindings.empty() && refusals.empty() && history.empty() ? kDone : kFound;
}

int RepairCommand() {
    HeldFile held;
    if (int status = LockAndRead(held, true, false); status != kDone) return status;
    StationLock& lock = held.lock;
    const SymbolFileImage& image = held.image;
    Repair repair = RepairSymbolFile(image);
    Print(repair.changes);
    int status = kDone;
    HoldInterrupts(true);
    HoldPair(lock);
    // What cannot be placed is kept before the file that held it changes;
    // where SYMBOLS.BAD would grow past the most it may hold, nothing is.
    if (IoResult r = AppendToFile(kBadFile, repair.bad, kMaxBadFileBytes); r == kIoTooLarge) {
        std::fprintf(stderr,
                     "vehcodes: %s is %llu bytes, too full to keep %zu bytes more (it may hold at most %llu): move it "
                     "aside; nothing was changed\n",
                     InDataDir(kBadFile).c_str(), static_cast<unsigned long long>(LastRefusedSize().size),
                     repair.bad.size(), static_cast<unsigned long long>(kMaxBadFileBytes));
        status = kTrouble;
    } else if (r != kIoOk) {
        status = Trouble(InDataDir(kBadFile), r);
    }
    bool rebuilt = false;
    SymbolFileImage repaired = ImageOf(repair.data);
    VersionUpdate update{&lock, held.saved, NextVersion(held.saved, repaired.bytes.size(), SumOf(repaired.bytes))};
    HistoryKeeping keeping = HistoryFor("--repair: " + Counted(repair.changes.size(), "fault", "faults") + " mended" +
                                        (repair.bad.empty() ? "" : ", " + std::to_string(repair.bad.size()) +
                                                                       " bytes kept in SYMBOLS.BAD"));
    update.history = &keeping;
    bool writeData = repaired.bytes != image.bytes;
    if (status == kDone) status = SavePair(image, repaired, writeData, held.read, rebuilt, &update);
    // A file taken as it stands and left so is from now on the last save.
    if (status == kDone && held.taken && !writeData) {
        IoResult v = RecordSavedVersion(lock, update.next, true);
        if (v != kIoOk) status = Trouble(InDataDir(lock.lockFile.c_str()), v);
    }
    HoldInterrupts(false);
    Release(lock);
    if (status != kDone) return status;
    if (rebuilt) std::printf("SYMBOLS.KWX: rebuilt\n");
    if (!repair.bad.empty())
        std::printf("SYMBOLS.BAD: %zu bytes kept\n", repair.bad.size());
    // What no reordering can mend (too many manufacturers or models).
    std::vector<Finding> left = CheckSymbolFile(repaired);
    Print(left);
    return left.empty() ? kDone : kFound;
}

namespace {

// An export as the data file is read: the text goes to the file, or to
// standard output, a piece at a time; the first failure is kept and what
// comes after it is not written. The file is made when the first piece of
// the data file is in hand, so that a data file that cannot be opened
// leaves it as it was.
struct ExportJob {
    CsvExport csv;
    const std::string* file = nullptr;  // empty: standard output
    RecordFile out;
    bool started = false;
    IoResult result = kIoOk;            // of the file
    bool written = true;                // to standard output
    size_t tail = 0;                    // bytes of a cut-short last record
    const char* itself = nullptr;       // the data file or index the target turned out to be
};

// The export's file, opened without cutting it, and looked at as the file
// that was opened: a name that leads to SYMBOLS.AUT or SYMBOLS.KWX by then
// (a colleague's hard link put there after the command's first look) is
// refused before a byte of it is cut or written.
IoResult OpenTarget(ExportJob& run) {
    IoResult r = OpenOrCreate(run.out, *run.file, 1);
    if (r != kIoOk) return DirectoryAsNotAFile(r, *run.file);
    for (const char* data : {kDataFile, kIndexFile}) {
        if (!OpenIsFile(run.out, data)) continue;
        CloseFile(run.out);
        run.itself = data;
        return kIoAccessDenied;
    }
    r = SeekRecord(run.out, 0);
    if (r == kIoOk) r = TruncateHere(run.out);
    return r;
}

void PutPiece(void* to, std::string_view piece) {
    ExportJob& run = *static_cast<ExportJob*>(to);
    if (run.file->empty()) {
        run.written = run.written && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
        return;
    }
    for (size_t at = 0; run.result == kIoOk && at < piece.size();) {
        uint32_t count = uint32_t(std::min<size_t>(piece.size() - at, size_t(1) << 30));
        run.result = WriteRecords(run.out, reinterpret_cast<const uint8_t*>(piece.data()) + at, count);
        at += count;
    }
}

void TakeRecords(void* to, std::string_view piece) {
    ExportJob& run = *static_cast<ExportJob*>(to);
    if (!run.started) {
        run.started = true;
        if (!run.file->empty()) run.result = OpenTarget(run);
    }
    // Only the last piece can end in a part of a record.
    size_t whole = piece.size() / kSymbolRecordSize * kSymbolRecordSize;
    ExportRecords(run.csv, piece.substr(0, whole));
    run.tail = piece.size() - whole;
}

}  // namespace

int ExportCommand(const std::string& file, const std::string& shown) {
    // Written over the data file or its index under another name, or
    // through standard output, the text would destroy what it is made from,
    // and be read back in as records.
    for (const char* data : {kDataFile, kIndexFile}) {
        if (file.empty() ? IsStandardOutput(data) : SameFile(file, data)) {
            std::fprintf(stderr, "vehcodes: %s is %s itself: nothing exported\n",
                         file.empty() ? "standard output" : shown.c_str(), InDataDir(data).c_str());
            return kTrouble;
        }
    }
    std::vector<std::string> skipped, altered;
    ExportJob run;
    run.file = &file;
    StartCsvExport(run.csv, skipped, &altered, PutPiece, &run);
    IoResult read =
        ReadFileInPieces(kDataFile, kSymbolRecordSize, TakeRecords, &run, nullptr, kMaxSymbolFileBytes);
    if (read == kIoOk) FinishCsvExport(run.csv, run.tail);
    // The records left out are reported once all are known, before any
    // trouble with the file.
    if (read == kIoOk) {
        for (const std::string& s : skipped)
            std::fprintf(stderr, "vehcodes: SYMBOLS.AUT: %s: not exported\n", s.c_str());
        for (const std::string& s : altered)
            std::fprintf(stderr, "vehcodes: SYMBOLS.AUT: %s: exported, but an import will not take it back as it is\n",
                         s.c_str());
    }
    // On the disk, and a file made here with its name, before the command
    // says it is done.
    if (IsOpen(run.out) && read == kIoOk && run.result == kIoOk) run.result = FlushToDisk(run.out);
    IoResult closed = IsOpen(run.out) ? CloseFile(run.out) : kIoOk;
    if (read != kIoOk) return Trouble(InDataDir(kDataFile), read);
    IoResult r = run.result == kIoOk ? closed : run.result;
    if (run.itself) {
        std::fprintf(stderr, "vehcodes: %s is %s itself: nothing exported\n", shown.c_str(),
                     InDataDir(run.itself).c_str());
        return kTrouble;
    }
    if (r != kIoOk) return Trouble(shown, r);
    if (!run.written) return kTrouble;
    return skipped.empty() && altered.empty() ? kDone : kFound;
}

namespace {

// The text to import, read as it comes from the file: it is never held
// whole, since the rows keep their names themselves.
struct ImportText {
    CsvRows* rows;
    std::vector<std::string>* faults;
    uint64_t size = 0;
    CsvReading reader;
};

void TakeText(void* to, std::string_view piece) {
    ImportText& text = *static_cast<ImportText*>(to);
    if (!text.reader) text.reader = StartCsvRead(*text.rows, *text.faults, text.size);
    ReadCsvPiece(*text.reader, piece);
}

}  // namespace

int ImportCommand(const std::string& file, const std::string& shown) {
    CsvRows rows;
    std::vector<std::string> faults;
    ImportText text{&rows, &faults};
    if (IoResult r = ReadFileInPieces(file, 1, TakeText, &text, &text.size, kMaxCsvFileBytes))
        return Trouble(shown, r);
    bool read = FinishCsvRead(*text.reader);
    text.reader.reset();
    if (!read) {
        for (const std::string& f : faults) std::fprintf(stderr, "%s:%s\n", shown.c_str(), f.c_str());
        return kFound;
    }
    HeldFile held;
    if (int status = LockAndRead(held, false, true); status != kDone) return status;
    StationLock& lock = held.lock;
    const SymbolFileImage& image = held.image;
    // A file that a save left and that is gone (deleted outside): said.
    if (held.r == kIoNotFound && held.taken)
        std::fprintf(stderr, "vehcodes: %s: not found: made anew\n", InDataDir(kDataFile).c_str());
    // The merge keeps the order it finds; a file out of order would be made
    // worse, so it is put right first.
    std::vector<Finding> findings = CheckSymbolFile(image);
    if (!findings.empty()) {
        UnlockDataFile(lock);
        Print(findings);
        std::fprintf(stderr, "vehcodes: %s has faults: run vehcodes --repair first; nothing was changed\n",
                     InDataDir(kDataFile).c_str());
        return kFound;
    }
    MergeCounts counts;
    std::string merged = MergeCsvRows(image, rows, counts, faults);
    if (!faults.empty()) {
        UnlockDataFile(lock);
        for (const std::string& f : faults) std::fprintf(stderr, "%s:%s\n", shown.c_str(), f.c_str());
        return kFound;
    }
    int status = kDone;
    HoldInterrupts(true);
    HoldPair(lock);
    bool rebuilt = false;
    bool writeData = merged != image.bytes || held.r == kIoNotFound;
    SymbolFileImage saving = ImageOf(std::move(merged));
    VersionUpdate update{&lock, held.saved, NextVersion(held.saved, saving.bytes.size(), SumOf(saving.bytes))};
    HistoryKeeping keeping = HistoryFor("--import " + BaseName(shown) + ": " +
                                        Counted(counts.makersAdded, "manufacturer", "manufacturers") + " added, " +
                                        Counted(counts.modelsAdded, "model", "models") + " added, " +
                                        Counted(counts.modelsChanged, "model", "models") + " changed");
    update.history = &keeping;
    status = SavePair(image, saving, writeData, held.read, rebuilt, &update);
    HoldInterrupts(false);
    Release(lock);
    if (status != kDone) return status;
    std::printf("SYMBOLS.AUT: %llu manufacturers added, %llu models added, %llu models changed\n",
                static_cast<unsigned long long>(counts.makersAdded),
                static_cast<unsigned long long>(counts.modelsAdded),
                static_cast<unsigned long long>(counts.modelsChanged));
    return kDone;
}

namespace {

// A time of the history as a person reads it, and a script too.
std::string TimeShown(int64_t when) {
    if (when == 0) return "?";
    char text[32];
    time_t at = time_t(when);
    tm local{};
    localtime_r(&at, &local);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The versions kept, oldest first; trouble said.
bool KeptVersions(std::vector<HistoryVersion>& versions) {
    IoResult r = ListHistory(kDataFile, versions, kIndexFile);
    if (r == kIoOk) return true;
    Trouble(InDataDir(kHistoryFolder), r);
    return false;
}

// A version number as given on the command line: digits only.
bool ParseVersion(const std::string& text, uint64_t& number) {
    if (text.empty() || text.size() > 18) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + uint64_t(c - '0');
    }
    return number > 0;
}

const HistoryVersion* Find(const std::vector<HistoryVersion>& versions, uint64_t number) {
    for (const HistoryVersion& v : versions)
        if (v.number == number) return &v;
    return nullptr;
}

int NotKept(uint64_t number) {
    std::fprintf(stderr, "vehcodes: %s: no version %llu is kept (vehcodes --history lists them); nothing was changed\n",
                 InDataDir(kDataFile).c_str(), static_cast<unsigned long long>(number));
    return kTrouble;
}

// A version's data file read whole, as any file of the directory is.
bool ReadKept(const HistoryVersion& version, SymbolFileImage& image) {
    IoResult r = ReadSymbolImage(version.dataDos, image);
    if (r == kIoOk) return true;
    Trouble(InDataDir(kHistoryFolder) + ": version " + std::to_string(version.number), r);
    return false;
}

}  // namespace

int HistoryCommand() {
    std::vector<HistoryVersion> versions;
    if (!KeptVersions(versions)) return kTrouble;
    for (auto v = versions.rbegin(); v != versions.rend(); ++v)
        std::printf("%llu\t%s\t%s@%s\t%s\n", static_cast<unsigned long long>(v->number), TimeShown(v->when).c_str(),
                    v->user.c_str(), v->host.c_str(), v->what.c_str());
    return kDone;
}

int ChangesCommand(uint64_t from, uint64_t to) {
    std::vector<HistoryVersion> versions;
    if (!KeptVersions(versions)) return kTrouble;
    const HistoryVersion* older = Find(versions, from);
    if (!older) return NotKept(from);
    const HistoryVersion* newer = to ? Find(versions, to) : nullptr;
    if (to && !newer) return NotKept(to);
    SymbolFileImage before, after;
    if (!ReadKept(*older, before)) return kTrouble;
    if (newer && !ReadKept(*newer, after)) return kTrouble;
    if (!newer) {
        if (IoResult r = ReadSymbolImage(kDataFile, after); r != kIoOk && r != kIoNotFound)
            return Trouble(InDataDir(kDataFile), r);
    }
    std::string text = ChangesCsv(before, after);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return kTrouble;
    return kDone;
}

int RestoreCommand(uint64_t number) {
    std::vector<HistoryVersion> versions;
    if (!KeptVersions(versions)) return kTrouble;
    const HistoryVersion* version = Find(versions, number);
    if (!version) return NotKept(number);
    SymbolFileImage kept;
    if (!ReadKept(*version, kept)) return kTrouble;
    std::string keptIndex;
    bool withIndex = !version->indexDos.empty();
    if (withIndex) {
        if (IoResult r = ReadWholeFile(version->indexDos, keptIndex, kMaxIndexFileBytes); r != kIoOk) {
            Trouble(InDataDir(kHistoryFolder) + ": version " + std::to_string(number) + " (its index)", r);
            return kTrouble;
        }
    }
    // An index that does not say what its data file holds (kept from a
    // save cut short between the two renames) is not put back: the data
    // file's own is.
    if (!withIndex || !CheckIndexFile(kept, true, keptIndex).empty()) keptIndex = IndexBytesFor(kept);
    HeldFile held;
    if (int status = LockAndRead(held, false, true); status != kDone) return status;
    StationLock& lock = held.lock;
    HoldInterrupts(true);
    HoldPair(lock);
    bool rebuilt = false;
    uint64_t keptAs = 0;
    VersionUpdate update{&lock, held.saved, NextVersion(held.saved, kept.bytes.size(), SumOf(kept.bytes))};
    HistoryKeeping keeping = HistoryFor("--restore " + std::to_string(number) + ": version " + std::to_string(number) +
                                        " (as it stood until " + TimeShown(version->when) + ") put back");
    keeping.keptAs = &keptAs;
    update.history = &keeping;
    int status = SavePair(held.image, kept, true, held.read, rebuilt, &update, &keptIndex);
    HoldInterrupts(false);
    Release(lock);
    if (status != kDone) return status;
    std::printf("SYMBOLS.AUT: version %llu (as it stood until %s) put back, with its index",
                static_cast<unsigned long long>(number), TimeShown(version->when).c_str());
    if (keptAs)
        std::printf("; the file it replaced is kept as version %llu\n", static_cast<unsigned long long>(keptAs));
    else
        std::printf("; the file it replaced was not kept\n");
    return kDone;
}

int RunVehcodesCommands(const CommandLine& line) {
    int command = 0;
    std::string directory, importFile, versionGiven;
    for (const CommandLine::Given& given : line.options) {
        if (given.option == kDirectory) {
            directory = given.argument;
            continue;
        }
        if (command && command != given.option) {
            std::fprintf(stderr, "vehcodes: one command at a time\nTry 'vehcodes --help' for more information.\n");
            return kTrouble;
        }
        command = given.option;
        if (command == kImport) importFile = given.argument;
        if (command == kChanges || command == kRestore) versionGiven = given.argument;
    }
    size_t operandsAllowed = command == kExport || command == kChanges ? 1 : 0;
    if (!command || line.operands.size() > operandsAllowed) {
        if (!command)
            std::fprintf(stderr, "vehcodes: -C needs a command (--check, --repair, --export, --import, --history, "
                         "--changes, --restore)\n");
        else
            std::fprintf(stderr, "vehcodes: extra operand '%s'\n", line.operands[operandsAllowed].c_str());
        std::fprintf(stderr, "Try 'vehcodes --help' for more information.\n");
        return kTrouble;
    }
    uint64_t version = 0, toVersion = 0;
    if (command == kChanges || command == kRestore) {
        std::string bad = !ParseVersion(versionGiven, version) ? versionGiven : "";
        if (bad.empty() && command == kChanges && !line.operands.empty() && !ParseVersion(line.operands[0], toVersion))
            bad = line.operands[0];
        if (!bad.empty() || versionGiven.empty()) {
            std::fprintf(stderr, "vehcodes: '%s' is not a version number (vehcodes --history lists them)\n"
                         "Try 'vehcodes --help' for more information.\n", bad.c_str());
            return kTrouble;
        }
    }
    dataDirShown = directory.empty() || directory.ends_with('/') ? directory : directory + "/";
    std::string start = CurrentHostDirectory();
    std::string exportFile = command == kExport && !line.operands.empty() ? line.operands[0] : "";
    if (exportFile == "-") exportFile.clear();
    std::string exportShown = exportFile, importShown = importFile;
    exportFile = FromStart(exportFile, start);
    importFile = FromStart(importFile, start);
    if (!directory.empty()) {
        if (IoResult r = ChangeDirectory(directory)) return Trouble(directory, r);
    }
    // The hold works without a terminal once its handlers are in place.
    CatchInterrupts();
    switch (command) {
    case kCheck: return CheckCommand();
    case kRepair: return RepairCommand();
    case kExport: return ExportCommand(exportFile, exportShown);
    case kHistory: return HistoryCommand();
    case kChanges: return ChangesCommand(version, toVersion);
    case kRestore: return RestoreCommand(version);
    default: return ImportCommand(importFile, importShown);
    }
}

