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

#include "symbols/commands/command_files.h"
#include "symbols/commands/csv.h"
#include "symbols/commands/csv_changes.h"
#include "symbols/commands/csv_merge.h"
#include "symbols/commands/csv_read.h"
#include "symbols/commands/csv_write.h"
#include "symbols/data/check.h"
#include "symbols/data/current.h"
#include "symbols/data/history.h"
#include "symbols/data/layout.h"
#include "symbols/data/repair.h"
#include "toolkit/process/signals.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/storage/version.h"
#include "toolkit/storage/whole.h"

namespace {

enum Command {
    kCheck = 'k', kRepair = 'r', kExport = 'x', kImport = 'i', kDirectory = 'C',
    kHistory = 'H', kChanges = 'G', kRestore = 'R'
};


void Print(const std::vector<Finding>& findings) {
    for (const Finding& f : findings) std::printf("%s\n", FindingLine(f).c_str());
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
    if (IoResult w = MayWriteDataFile(); w != kIoOk) why.push_back("cannot be written here (" + ReasonFor(w) + ")");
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
    std::vector<std::string> history;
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
        // The history too, while the pair is held: a save keeps its version
        // and lets the oldest go inside its hold, and a version half taken
        // away is no fault.
        history = HistoryFaults(kDataFile, kIndexFile);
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
    if (status == kDone) status = SavePair(image, repaired, writeData, held.read, rebuilt, update);
    // A file taken as it stands and left so is from now on the last save.
    if (status == kDone && held.taken && !writeData) {
        IoResult v = RecordSavedVersion(lock, update.next, true);
        if (v != kIoOk) status = Trouble(InDataDir(lock.lockFile.c_str()), v);
    }
    HoldInterrupts(false);
    GiveUpCommandLock(lock);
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
    status = SavePair(image, saving, writeData, held.read, rebuilt, update);
    HoldInterrupts(false);
    GiveUpCommandLock(lock);
    if (status != kDone) return status;
    std::printf("SYMBOLS.AUT: %llu manufacturers added, %llu models added, %llu models changed\n",
                static_cast<unsigned long long>(counts.makersAdded),
                static_cast<unsigned long long>(counts.modelsAdded),
                static_cast<unsigned long long>(counts.modelsChanged));
    return kDone;
}

namespace {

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

}  // namespace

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

