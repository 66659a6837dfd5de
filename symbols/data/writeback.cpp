// The write-back routines (see writeback.h).
//
// The merges keep one status, 0 while every file step has worked, else the
// first failure; every loop stops once it is set. A pass reads symbolFile a
// large block at a time straight into the block in hand and looks at the
// records there; a run of records that passes through unchanged is written
// to the scratch file straight from that block, so a write-back changes no
// byte of the groups it does not touch and copies no byte more than once
// each way. To put a record back is to step back one record in the block.
// Every record written is tallied, so the new file's index is known when
// it is put in place.
#include "symbols/data/writeback.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "symbols/data/check.h"
#include "symbols/data/current.h"
#include "symbols/data/history.h"
#include "symbols/data/index.h"
#include "symbols/data/lists.h"
#include "symbols/data/loaders.h"
#include "symbols/data/records.h"
#include "toolkit/process/signals.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/version.h"

namespace {

// Records per block, read or written in one call (770,048 bytes). Chosen
// by measuring the write-backs side by side with the durable copy
// (bench/symbols_vs_cp.sh) with blocks of 1,024, 4,096, 16,384 and 65,536
// records: at 600,000 records the processor time of a merge was about 26,
// 21, 19 and 22 ms (the copy's own: 19 to 20), the smaller blocks paying
// for their calls and the largest for a block that no longer stays in the
// processor's cache between its read and its write.
constexpr uint32_t kBlockRecords = 1 << 14;
uint8_t block[size_t(kBlockRecords) * kSymbolRecordSize];

// List entries are encoded into a block of their own, of the same size,
// and written with it.
constexpr uint32_t kEntryRecords = kBlockRecords;
uint8_t entryBlock[size_t(kEntryRecords) * kSymbolRecordSize];

ContentSum StartedSum() {
    ContentSum sum;
    StartSum(sum);
    return sum;
}

// One pass from symbolFile into the scratch file. symbolFile stands at the
// end of the block in hand; the pass stands at record start + next.
struct Pass {
    RecordFile temp;
    IoResult status = kIoOk;
    uint8_t raw[kSymbolRecordSize];  // the record in hand
    uint64_t start = 0;              // record number of block[0]
    uint32_t count = 0;              // records in the block
    uint32_t next = 0;               // the next record to look at
    IndexTally tally;                // of what has been written
    ContentSum sum = StartedSum();   // of the same bytes
    FileIdentity written;            // the scratch file once all is written
};

void Note(Pass& pass, IoResult result) {
    if (pass.status == kIoOk) pass.status = result;
}

const uint8_t* InBlock(uint32_t i) { return block + size_t(i) * kSymbolRecordSize; }

// The pass at record `at` of the data file, with nothing in hand; the
// block is kept when the record is in it.
void Start(Pass& pass, uint64_t at) {
    if (at >= pass.start && at <= pass.start + pass.count) {
        pass.next = uint32_t(at - pass.start);
        return;
    }
    pass.start = at;
    pass.count = pass.next = 0;
}

uint64_t Position(const Pass& pass) { return pass.start + pass.next; }

bool AtEnd(const Pass& pass) { return Position(pass) >= FileSizeRecords(symbolFile); }

// A record left in the block, reading the next block when there is none;
// false at the end of the file or on a failure.
bool Refill(Pass& pass) {
    if (pass.status != kIoOk) return false;
    if (pass.next < pass.count) return true;
    uint64_t at = pass.start + pass.count;
    uint64_t end = FileSizeRecords(symbolFile);
    if (at >= end) return false;
    uint32_t count = uint32_t(std::min<uint64_t>(kBlockRecords, end - at));
    Note(pass, SeekRecord(symbolFile, at));
    if (pass.status == kIoOk) Note(pass, ReadBlock(symbolFile, block, count));
    if (pass.status != kIoOk) return false;
    pass.start = at;
    pass.count = count;
    pass.next = 0;
    return true;
}

bool Read(Pass& pass) {
    if (!Refill(pass)) {
        Note(pass, kIoReadPastEnd);
        return false;
    }
    std::memcpy(pass.raw, InBlock(pass.next++), kSymbolRecordSize);
    return true;
}

void PutBack(Pass& pass) {
    if (pass.status == kIoOk) --pass.next;
}

// Records written to the scratch file: one goes through its buffer, a run
// straight from where it stands.
void Write(Pass& pass, const uint8_t* raw) {
    if (pass.status != kIoOk) return;
    Note(pass, WriteRecord(pass.temp, raw));
    TallyRecords(pass.tally, raw, 1);
    AddToSum(pass.sum, raw, kSymbolRecordSize);
}

void WriteRun(Pass& pass, const uint8_t* records, uint32_t count) {
    if (pass.status != kIoOk || count == 0) return;
    Note(pass, WriteBlock(pass.temp, records, count));
    TallyRecords(pass.tally, records, count);
    AddToSum(pass.sum, records, size_t(count) * kSymbolRecordSize);
}

// A header record for a manufacturer of the list.
void WriteHeader(Pass& pass, const std::string& name) {
    uint8_t raw[kSymbolRecordSize];
    EncodeSymbolRecord(SymbolRecord{name, ""}, raw);
    Write(pass, raw);
}

// The entries of a model list as model records, in list order, but for the
// marked ones when `leaveMarked`.
void WriteEntries(Pass& pass, SymbolNode* p, bool leaveMarked) {
    uint32_t held = 0;
    for (; p && pass.status == kIoOk; p = p->next) {
        if (leaveMarked && IsMarked(p->record.name)) continue;
        EncodeSymbolRecord(p->record, entryBlock + size_t(held) * kSymbolRecordSize);
        if (++held == kEntryRecords) {
            WriteRun(pass, entryBlock, held);
            held = 0;
        }
    }
    WriteRun(pass, entryBlock, held);
}

std::string NameOf(const uint8_t* raw) { return DecodeSymbolRecord(raw).name; }

// Reads on until a record for which stop is true: that record is then the
// one in hand, read but not written, and the result is true. The records
// before it are written to the scratch file when copy is set. False at the
// end of the file or on a failure.
template <typename Stop>
bool ScanUntil(Pass& pass, bool copy, Stop stop) {
    while (Refill(pass)) {
        uint32_t from = pass.next, i = from;
        while (i < pass.count && !stop(InBlock(i))) ++i;
        if (copy) WriteRun(pass, InBlock(from), i - from);
        pass.next = i;
        if (i < pass.count) {
            std::memcpy(pass.raw, InBlock(i), kSymbolRecordSize);
            ++pass.next;
            return pass.status == kIoOk;
        }
    }
    return false;
}

bool AnyHeader(const uint8_t* raw) { return IsHeaderBytes(raw); }

// Model records up to the next header record, which is put back.
void CopyModels(Pass& pass) {
    if (ScanUntil(pass, true, AnyHeader)) PutBack(pass);
}

// Model records passed over; true when a header record ended them (it has
// been read).
bool SkipModels(Pass& pass) { return ScanUntil(pass, false, AnyHeader); }

// Records up to and including the group's header record. A name not in the
// file fails as reading past the last record does.
void CopyThroughHeader(Pass& pass, std::string_view manufacturer) {
    if (ScanUntil(pass, true, [&](const uint8_t* raw) { return IsGroupHeader(raw, manufacturer); }))
        Write(pass, pass.raw);
    else
        Note(pass, kIoReadPastEnd);
}

void CopyRest(Pass& pass) {
    ScanUntil(pass, true, [](const uint8_t*) { return false; });
}

// A cut-short last record is no record the passes can copy, and the new
// file would be without it: its bytes are kept in SYMBOLS.BAD first.
IoResult KeepCutShortRecord() {
    uint64_t size = FileSizeBytes(symbolFile);
    size_t tail = size_t(size % kSymbolRecordSize);
    if (tail == 0) return kIoOk;
    RecordFile raw;
    IoResult result = OpenForReading(raw, symbolFile.hostPath, 1);
    std::string bytes(tail, '\0');
    if (result == kIoOk) result = SeekRecord(raw, size - tail);
    if (result == kIoOk) result = ReadRecords(raw, reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(tail));
    if (IsOpen(raw)) CloseFile(raw);
    if (result == kIoOk) result = AppendToFile(kBadFile, bytes, kMaxBadFileBytes);
    // Kept, though its directory would not be flushed: the save that
    // follows flushes the same directory, and says so if it cannot.
    return result == kIoNotOnDisk ? kIoOk : result;
}

// The index of what the scratch file holds, made ready beside SYMBOLS.KWX
// before anything is replaced: a write-back that changes the index (all
// but C's edit) saves the two files together or neither. A directory that
// takes no new index leaves it to the rebuild, which writes it over itself.
void PrepareIndexOf(Pass& pass, RecordFile& index) {
    IoResult result = PrepareIndex(index, pass.tally);
    if (result != kIoAccessDenied) Note(pass, result);
}

// The scratch file put in place of SYMBOLS.AUT, and with it the index when
// one was made ready; the index of what it holds kept for the rebuild that
// follows (none follows an edit, C); kIoNotOnDisk when the directory
// that holds them would not be flushed. The file's identity is taken
// (IdentifyFile, which writes out what is pending) before the replace,
// which changes neither its contents nor the time they changed. Only the
// index's own rename, the last step, can fail once the data file is in
// place; the rebuild that follows then writes the index afresh. The result
// is the data file's.
IoResult Replace(Pass& pass, const OpenOperation& operation, RecordFile& index, bool keepIndex = true) {
    bool withIndex = IsOpen(index), dataReplaced = false;
    // The new version recorded beside the station lock, in the same step.
    VersionUpdate update{operation.lock, operation.saved,
                         NextVersion(operation.saved, pass.tally.records * kSymbolRecordSize, FinishSum(pass.sum))};
    // And the file it replaces kept, with what the selection did.
    HistoryKeeping keeping = HistoryFor(operation.words);
    update.history = &keeping;
    // Only an operation made kUnguardedSave has no lock to record under.
    IoResult result =
        ReplacePair(pass.temp, operation.read, index, dataReplaced, operation.lock ? &update : nullptr);
    bool bothRenamed = result == kIoOk || result == kIoNotOnDisk;
    if (dataReplaced && keepIndex) KeepKnownIndex(pass.written, pass.tally, withIndex && bothRenamed);
    return dataReplaced && result != kIoNotOnDisk ? kIoOk : result;
}

// A pass that failed on reading the file: one that changed under it (a
// restore of another size while the selection stood open, seen late by a
// network client) is said as a change, not as a full disk or a read error.
bool ChangedUnderThePass(const OpenOperation& operation) {
    if (!IsOpen(symbolFile)) OpenExisting(symbolFile, kDataFile, kSymbolRecordSize);
    return !IsOpen(symbolFile) || StillTheVersion(symbolFile, operation.read) == kIoChangedElsewhere;
}

// The end of a merge: SYMBOLS.AUT and SYMBOLS.KWX replaced by the scratch
// files, or left alone, and which. Everything is written out before the
// replace, so a full disk shows as a merge not written; a replace that
// fails after that is one not put in place.
WriteBackResult FinishMerge(Pass& pass, const OpenOperation& operation) {
    RecordFile index;
    if (pass.status == kIoOk) Note(pass, KeepCutShortRecord());
    if (pass.status == kIoOk) Note(pass, CloseFile(symbolFile));
    if (pass.status == kIoOk) Note(pass, IdentifyFile(pass.temp, pass.written));
    if (pass.status == kIoOk) PrepareIndexOf(pass, index);
    if (pass.status != kIoOk) {
        DiscardScratch(pass.temp);
        HoldInterrupts(false);
        if (ChangedUnderThePass(operation)) return {SaveEnd::NotReplaced, kIoChangedElsewhere};
        return {SaveEnd::NotWritten, pass.status};
    }
    IoResult replaced = Replace(pass, operation, index);
    HoldInterrupts(false);
    if (replaced == kIoNotOnDisk) return {SaveEnd::NotOnDisk, replaced};
    if (replaced != kIoOk) return {SaveEnd::NotReplaced, replaced};
    return {};
}

// The group rewritten inside SYMBOLS.AUT itself, where the directory takes
// no scratch file: the unmarked entries refill the group's first places and
// the rest of the file moves up over the deleted ones. Not atomic, as on the
// PC; the station lock keeps every other writer out meanwhile.
void RewriteInPlace(SymbolNode* p, std::string_view manufacturer, bool deleting) {
    Check(SeekRecord(symbolFile, 0), "RewriteModelsInPlace");
    uint8_t raw[kSymbolRecordSize];
    do {
        Check(ReadRecord(symbolFile, raw), "RewriteModelsInPlace");
    } while (!IsGroupHeader(raw, manufacturer));
    uint64_t deleted = 0;
    for (; p; p = p->next) {
        if (deleting && IsMarked(p->record.name)) {
            ++deleted;
            continue;
        }
        EncodeSymbolRecord(p->record, raw);
        Check(WriteRecord(symbolFile, raw), "RewriteModelsInPlace");
    }
    // The file stays where it is, so only its flush keeps the change
    // through a power cut.
    if (deleted == 0) {
        Check(FlushToDisk(symbolFile), "RewriteModelsInPlace");
        Check(StillAtItsName(symbolFile), "RewriteModelsInPlace");
        return;
    }
    Check(KeepCutShortRecord(), "RewriteModelsInPlace");  // the cut below takes it off
    uint64_t writePos = FilePosition(symbolFile);
    uint64_t readPos = writePos + deleted;
    uint64_t end = FileSizeRecords(symbolFile);
    while (readPos < end) {
        uint32_t count = uint32_t(std::min<uint64_t>(kBlockRecords, end - readPos));
        Check(SeekRecord(symbolFile, readPos), "RewriteModelsInPlace");
        Check(ReadBlock(symbolFile, block, count), "RewriteModelsInPlace");
        Check(SeekRecord(symbolFile, writePos), "RewriteModelsInPlace");
        Check(WriteBlock(symbolFile, block, count), "RewriteModelsInPlace");
        readPos += count;
        writePos += count;
    }
    Check(SeekRecord(symbolFile, writePos), "RewriteModelsInPlace");
    Check(TruncateHere(symbolFile), "RewriteModelsInPlace");
    Check(FlushToDisk(symbolFile), "RewriteModelsInPlace");
    Check(StillAtItsName(symbolFile), "RewriteModelsInPlace");
}

// Before a pass reads the file: one changed since the selection read it (a
// restore, an edit, a file of another size) is left as it is and said,
// never read as if it were the old one. The replace's own look follows.
bool ChangedSinceRead(const OpenOperation& operation, WriteBackResult& ended) {
    if (StillTheVersion(symbolFile, operation.read, false) != kIoChangedElsewhere) return false;
    ended = {SaveEnd::NotReplaced, kIoChangedElsewhere};
    return true;
}

}  // namespace

WriteBackResult MergeManufacturers(const OpenOperation& operation, SymbolNode* p, char selection) {
    if (WriteBackResult ended; ChangedSinceRead(operation, ended)) return ended;
    HoldInterrupts(true);
    Pass pass;
    Note(pass, CreateScratch(pass.temp, kDataFile, kSymbolRecordSize));
    for (; p && pass.status == kIoOk; p = p->next) {
        const std::string& name = p->record.name;
        // Only the delete screen marks. On the add screen an entry that reads
        // as marked is a stored name beginning above 127: kept, and matched
        // as it stands.
        bool marked = selection == 'D' && IsMarked(name);
        const std::string match = selection == 'D' ? DisplayName(name) : name;
        CopyModels(pass);
        if (pass.status != kIoOk) break;
        if (AtEnd(pass)) {
            // A deleted manufacturer whose header closed the file was read
            // already; the entry itself stands for it here.
            if (!marked) WriteHeader(pass, name);
            continue;
        }
        if (!Read(pass)) break;
        if (CompareNames(NameOf(pass.raw), match) != 0) {
            // Added in this operation; it sorts before the file's next group.
            if (!marked) WriteHeader(pass, name);
            PutBack(pass);
        } else if (!marked) {
            Write(pass, pass.raw);
        } else {
            if (SkipModels(pass) && !AtEnd(pass)) PutBack(pass);
        }
    }
    CopyRest(pass);
    return FinishMerge(pass, operation);
}

WriteBackResult MergeNewModels(const OpenOperation& operation, SymbolNode* p, std::string_view manufacturer) {
    if (WriteBackResult ended; ChangedSinceRead(operation, ended)) return ended;
    HoldInterrupts(true);
    Pass pass;
    Note(pass, CreateScratch(pass.temp, kDataFile, kSymbolRecordSize));
    CopyThroughHeader(pass, manufacturer);
    // The old models are passed over; the list holds them with the new ones.
    // Nothing can be marked on the add screen: an entry that reads as marked
    // is a model whose stored name begins above 127, and it is written back
    // as it was rather than lost.
    if (SkipModels(pass)) PutBack(pass);
    WriteEntries(pass, p, false);
    CopyRest(pass);
    return FinishMerge(pass, operation);
}

WriteBackResult RewriteModelsInPlace(const OpenOperation& operation, SymbolNode* p, std::string_view manufacturer,
                                     char selection) {
    if (WriteBackResult ended; ChangedSinceRead(operation, ended)) return ended;
    HoldInterrupts(true);
    Pass pass;
    Note(pass, CreateScratch(pass.temp, kDataFile, kSymbolRecordSize));
    if (pass.status == kIoAccessDenied) {
        // A directory that takes no new file, its files writable. Written
        // only over the version the selection read, as a replace would be:
        // a file changed since (an edit, a restore of another size) is
        // left as it is, and said.
        IoResult still = StillTheVersion(symbolFile, operation.read);
        if (still == kIoChangedElsewhere) {
            HoldInterrupts(false);
            return {SaveEnd::NotReplaced, still};
        }
        Check(still, "RewriteModelsInPlace");
        RewriteInPlace(p, manufacturer, selection == 'E');
        HoldInterrupts(false);
        return {};
    }
    CopyThroughHeader(pass, manufacturer);
    // In place, the unmarked entries refill the group's first places and
    // everything from (after them + the number deleted) moves up behind
    // them. Written anew that is: the entries, then the old file from that
    // same record on.
    // Only the delete screen marks; for an edit, an entry that reads as
    // marked is a stored name beginning above 127, kept as it was.
    uint64_t first = Position(pass), entries = 0;
    for (SymbolNode* q = p; q; q = q->next) ++entries;
    WriteEntries(pass, p, selection == 'E');
    if (pass.status == kIoOk && first + entries < FileSizeRecords(symbolFile)) {
        Start(pass, first + entries);
        CopyRest(pass);
    }
    if (pass.status == kIoOk) Note(pass, KeepCutShortRecord());
    // symbolFile is closed here: the file it is open on is about to be replaced.
    if (pass.status == kIoOk) Note(pass, CloseFile(symbolFile));
    if (pass.status == kIoOk) Note(pass, IdentifyFile(pass.temp, pass.written));
    RecordFile index;
    if (pass.status == kIoOk && selection == 'E') PrepareIndexOf(pass, index);
    if (pass.status == kIoOk) Note(pass, Replace(pass, operation, index, selection == 'E'));
    if (pass.status == kIoChangedElsewhere || pass.status == kIoNotSaved) {
        // Nothing of this station's is saved, and the other's save (or
        // file) stands.
        HoldInterrupts(false);
        return {SaveEnd::NotReplaced, pass.status};
    }
    if (pass.status == kIoNotOnDisk) {
        HoldInterrupts(false);
        return {SaveEnd::NotOnDisk, pass.status};
    }
    if (pass.status == kIoTooLarge) {
        // SYMBOLS.BAD too full to keep a cut-short last record: no fault of
        // the disk, and nothing written. The agent is told.
        DiscardScratch(pass.temp);
        HoldInterrupts(false);
        return {SaveEnd::NotWritten, pass.status};
    }
    if (pass.status != kIoOk) {
        // The scratch file goes, the old file stays, and the program stops,
        // unless the file changed under the pass.
        DiscardScratch(pass.temp);
        HoldInterrupts(false);
        if (ChangedUnderThePass(operation)) return {SaveEnd::NotReplaced, kIoChangedElsewhere};
        RunError(pass.status, "RewriteModelsInPlace");
    }
    HoldInterrupts(false);
    return {};
}
