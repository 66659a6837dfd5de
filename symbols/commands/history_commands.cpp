// The history commands (see commands.h): the versions of SYMBOLS.AUT that
// the saves kept, what changed between two of them, and one put back. The
// versions are those ListHistory finds; a restore saves as any command
// does, under the station lock, and keeps the file it replaces in turn.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "symbols/commands/command_files.h"
#include "symbols/commands/commands.h"
#include "symbols/commands/csv_changes.h"
#include "symbols/data/current.h"
#include "symbols/data/history.h"
#include "symbols/data/layout.h"
#include "toolkit/process/signals.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/version.h"
#include "toolkit/storage/whole.h"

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
    int status = SavePair(held.image, kept, true, held.read, rebuilt, update, &keptIndex);
    HoldInterrupts(false);
    GiveUpCommandLock(lock);
    if (status != kDone) return status;
    std::printf("SYMBOLS.AUT: version %llu (as it stood until %s) put back, with its index",
                static_cast<unsigned long long>(number), TimeShown(version->when).c_str());
    if (keptAs)
        std::printf("; the file it replaced is kept as version %llu\n", static_cast<unsigned long long>(keptAs));
    else
        std::printf("; the file it replaced was not kept\n");
    return kDone;
}
