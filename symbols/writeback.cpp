// The write-back routines and the index rebuild (see writeback.h).
//
// The merges keep one status, 0 while every file step has worked, else the
// first failure; every loop stops once it is set. Records that pass through
// unchanged are copied as the 47 bytes read, so a write-back changes no byte
// of the groups it does not touch. To put a record back is to position
// symbolFile one record back.
#include "symbols/writeback.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "symbols/symfile.h"
#include "toolkit/console.h"
#include "toolkit/dialogs.h"
#include "toolkit/display.h"
#include "toolkit/files.h"
#include "toolkit/screen.h"
#include "toolkit/terminal.h"

namespace {

constexpr const char* kDataFile = "SYMBOLS.AUT";

// One pass from symbolFile into the scratch file.
struct Pass {
    RecordFile temp;
    IoResult status = kIoOk;
    uint8_t raw[kSymbolRecordSize];  // the record in hand
};

void Note(Pass& pass, IoResult result) {
    if (pass.status == kIoOk) pass.status = result;
}

bool Read(Pass& pass) {
    if (pass.status == kIoOk) Note(pass, ReadRecord(symbolFile, pass.raw));
    return pass.status == kIoOk;
}

void Write(Pass& pass, const uint8_t* raw) {
    if (pass.status == kIoOk) Note(pass, WriteRecord(pass.temp, raw));
}

// A model record from a list entry.
void WriteEntry(Pass& pass, const SymbolRecord& record) {
    uint8_t raw[kSymbolRecordSize];
    EncodeSymbolRecord(record, raw);
    Write(pass, raw);
}

// A header record for a manufacturer of the list.
void WriteHeader(Pass& pass, const std::string& name) { WriteEntry(pass, SymbolRecord{name, ""}); }

void PutBack(Pass& pass) {
    if (pass.status == kIoOk) Note(pass, SeekRecord(symbolFile, FilePosition(symbolFile) - 1));
}

std::string NameOf(const uint8_t* raw) { return DecodeSymbolRecord(raw).name; }

// Records are taken from symbolFile a block at a time and looked at one by
// one, so a pass over the file costs a few calls, not two per record. After
// a record has been found the file stands right behind it, as if each record
// had been read singly.
constexpr uint32_t kBlockRecords = 1024;
uint8_t block[kBlockRecords * kSymbolRecordSize];

// Reads on until a record for which stop is true: that record is then the
// one in hand, read but not written, and the result is true. The records
// before it are written to the scratch file when copy is set. False at the
// end of the file or on a failure.
template <typename Stop>
bool ScanUntil(Pass& pass, bool copy, Stop stop) {
    while (pass.status == kIoOk && !AtEnd(symbolFile)) {
        uint64_t at = FilePosition(symbolFile);
        uint32_t count = uint32_t(std::min<uint64_t>(kBlockRecords, FileSizeRecords(symbolFile) - at));
        Note(pass, ReadRecords(symbolFile, block, count));
        if (pass.status != kIoOk) return false;
        uint32_t i = 0;
        while (i < count && !stop(block + i * kSymbolRecordSize)) ++i;
        if (copy && i > 0) Note(pass, WriteRecords(pass.temp, block, i));
        if (i < count) {
            std::memcpy(pass.raw, block + i * kSymbolRecordSize, kSymbolRecordSize);
            Note(pass, SeekRecord(symbolFile, at + i + 1));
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
    return result == kIoOk ? AppendToFile("SYMBOLS.BAD", bytes) : result;
}

// The end of a merge: SYMBOLS.AUT replaced by the scratch file, or left alone and
// the agent told. Everything is written out before the replace, so a full
// disk shows as a failed merge; a replace that fails after that has its own
// message.
void FinishMerge(Pass& pass) {
    if (pass.status == kIoOk) Note(pass, KeepCutShortRecord());
    if (pass.status == kIoOk) Note(pass, CloseFile(symbolFile));
    if (pass.status == kIoOk) Note(pass, Flush(pass.temp));
    if (pass.status != kIoOk) {
        DiscardScratch(pass.temp);
        HoldInterrupts(false);
        MessageBox("INSUFFICIENT DISK SPACE.  REQUESTED PROCEDURE ABANDONED.");
        return;
    }
    IoResult replaced = ReplaceWithScratch(pass.temp);
    HoldInterrupts(false);
    if (replaced != kIoOk) MessageBox("UNABLE TO REPLACE SYMBOLS.AUT.  REQUESTED PROCEDURE ABANDONED.");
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
    if (deleted == 0) {
        Check(Flush(symbolFile), "RewriteModelsInPlace");
        return;
    }
    Check(KeepCutShortRecord(), "RewriteModelsInPlace");  // the cut below takes it off
    uint64_t writePos = FilePosition(symbolFile);
    uint64_t readPos = writePos + deleted;
    uint64_t end = FileSizeRecords(symbolFile);
    while (readPos < end) {
        uint32_t count = uint32_t(std::min<uint64_t>(kBlockRecords, end - readPos));
        Check(SeekRecord(symbolFile, readPos), "RewriteModelsInPlace");
        Check(ReadRecords(symbolFile, block, count), "RewriteModelsInPlace");
        Check(SeekRecord(symbolFile, writePos), "RewriteModelsInPlace");
        Check(WriteRecords(symbolFile, block, count), "RewriteModelsInPlace");
        readPos += count;
        writePos += count;
    }
    Check(SeekRecord(symbolFile, writePos), "RewriteModelsInPlace");
    Check(TruncateHere(symbolFile), "RewriteModelsInPlace");
    Check(Flush(symbolFile), "RewriteModelsInPlace");
}

}  // namespace

void MergeManufacturers(SymbolNode* p, char selection) {
    ShowBusyNotice(selection == 'D' ? "Deleting" : "Adding");
    HoldInterrupts(true);
    Pass pass;
    Note(pass, SeekRecord(symbolFile, 0));
    if (pass.status == kIoOk) Note(pass, CreateScratch(pass.temp, kDataFile, kSymbolRecordSize));
    for (; p && pass.status == kIoOk; p = p->next) {
        const std::string& name = p->record.name;
        // Only the delete screen marks. On the add screen an entry that reads
        // as marked is a stored name beginning above 127: kept, and matched
        // as it stands.
        bool marked = selection == 'D' && IsMarked(name);
        const std::string match = selection == 'D' ? DisplayName(name) : name;
        CopyModels(pass);
        if (pass.status != kIoOk) break;
        if (AtEnd(symbolFile)) {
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
            if (SkipModels(pass) && !AtEnd(symbolFile)) PutBack(pass);
        }
    }
    CopyRest(pass);
    FinishMerge(pass);
}

void MergeNewModels(SymbolNode* p, std::string_view manufacturer) {
    ShowBusyNotice("Adding");
    HoldInterrupts(true);
    Pass pass;
    Note(pass, CreateScratch(pass.temp, kDataFile, kSymbolRecordSize));
    if (pass.status == kIoOk) Note(pass, SeekRecord(symbolFile, 0));
    CopyThroughHeader(pass, manufacturer);
    // The old models are passed over; the list holds them with the new ones.
    // Nothing can be marked on the add screen: an entry that reads as marked
    // is a model whose stored name begins above 127, and it is written back
    // as it was rather than lost.
    if (SkipModels(pass)) PutBack(pass);
    for (; p && pass.status == kIoOk; p = p->next) WriteEntry(pass, p->record);
    CopyRest(pass);
    FinishMerge(pass);
}

void RewriteModelsInPlace(SymbolNode* p, std::string_view manufacturer, char selection) {
    ShowBusyNotice(selection == 'E' ? "Deleting" : "Editing");
    HoldInterrupts(true);
    Pass pass;
    Note(pass, CreateScratch(pass.temp, kDataFile, kSymbolRecordSize));
    if (pass.status == kIoAccessDenied) {
        // A directory that takes no new file, its files writable.
        RewriteInPlace(p, manufacturer, selection == 'E');
        HoldInterrupts(false);
        return;
    }
    if (pass.status == kIoOk) Note(pass, SeekRecord(symbolFile, 0));
    CopyThroughHeader(pass, manufacturer);
    // In place, the unmarked entries refill the group's first places and
    // everything from (after them + the number deleted) moves up behind
    // them. Written anew that is: the entries, then the old file from that
    // same record on.
    // Only the delete screen marks; for an edit, an entry that reads as
    // marked is a stored name beginning above 127, kept as it was.
    uint64_t written = 0, deleted = 0;
    for (; p && pass.status == kIoOk; p = p->next) {
        if (selection == 'E' && IsMarked(p->record.name)) {
            ++deleted;
        } else {
            WriteEntry(pass, p->record);
            ++written;
        }
    }
    if (pass.status == kIoOk) {
        uint64_t resume = FilePosition(symbolFile) + written + deleted;
        if (resume < FileSizeRecords(symbolFile)) {
            Note(pass, SeekRecord(symbolFile, resume));
            CopyRest(pass);
        }
    }
    if (pass.status == kIoOk) Note(pass, KeepCutShortRecord());
    // symbolFile is closed here: the file it is open on is about to be replaced.
    if (pass.status == kIoOk) Note(pass, CloseFile(symbolFile));
    if (pass.status == kIoOk) Note(pass, ReplaceWithScratch(pass.temp));
    if (pass.status != kIoOk) {
        // The scratch file goes, the old file stays, and the program stops.
        DiscardScratch(pass.temp);
        RunError(pass.status, "RewriteModelsInPlace");
    }
    HoldInterrupts(false);
}
