// The manufacturer index SYMBOLS.KWX: its rebuild from SYMBOLS.AUT, and the
// check that it still matches the data file (see index.h).
//
// The rating programs find a manufacturer's models through the index alone,
// so an index that lags behind the data file sends them to wrong records.
// Both the rebuild and the check take the data file's index from one
// IndexTally over its records, read in large blocks straight into the block
// in hand; the check costs a small part of what the selection that follows
// it reads. After a write-back the rebuild takes the tally the write-back
// made of the file it wrote, when SYMBOLS.AUT is still that file; where the
// write-back put that index in place together with the data file, the
// rebuild only shows the names.
#include "symbols/data/index.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "symbols/data/loaders.h"
#include "symbols/data/records.h"
#include "symbols/data/writeback.h"
#include "toolkit/process/signals.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/storage/version.h"

namespace {

constexpr uint32_t kBlockRecords = 1 << 14;  // 770,048 bytes, as the write-backs' blocks (writeback.cpp)
uint8_t block[size_t(kBlockRecords) * kSymbolRecordSize];

// The index of the data file as this selection last knew it (found in
// step at its start, rebuilt, or written by its write-back), and the file
// it is the index of.
struct KnownIndex {
    bool held = false;
    bool saved = false;  // SYMBOLS.KWX is this index already
    FileIdentity file;
    IndexTally tally;
};
KnownIndex knownIndex;

// The count of the last entry from the model records seen after it.
void CompleteLast(IndexTally& tally) {
    if (tally.entries.empty()) return;
    size_t at = tally.entries.size() - kIndexRecordSize;
    tally.entries[at + kModelCountAt] = char(uint8_t(tally.models & 0xFF));
    tally.entries[at + kModelCountAt + 1] = char(uint8_t((tally.models >> 8) & 0xFF));
}

// Every record of an open data file, from its first, into the tally, and
// every byte into the sum when one is asked for (a cut-short last record
// too: the sum is of the whole file).
IoResult TallyFile(RecordFile& data, IndexTally& tally, ContentSum* sum = nullptr) {
    IoResult result = SeekRecord(data, 0);
    for (uint64_t at = 0, end = FileSizeRecords(data); result == kIoOk && at < end;) {
        uint32_t count = uint32_t(std::min<uint64_t>(kBlockRecords, end - at));
        result = ReadBlock(data, block, count);
        if (result == kIoOk) TallyRecords(tally, block, count);
        if (result == kIoOk && sum) AddToSum(*sum, block, size_t(count) * kSymbolRecordSize);
        at += count;
    }
    // The bytes of a cut-short last record, which are no record of the file.
    uint64_t size = FileSizeBytes(data);
    size_t tail = size_t(size % kSymbolRecordSize);
    if (result == kIoOk && sum && tail) {
        RecordFile bytes;
        result = OpenForReading(bytes, data.hostPath, 1);
        if (result == kIoOk) result = SeekRecord(bytes, size - tail);
        if (result == kIoOk) result = ReadRecords(bytes, block, uint32_t(tail));
        if (result == kIoOk) AddToSum(*sum, block, tail);
        if (IsOpen(bytes)) CloseFile(bytes);
    }
    return result;
}

// The index written over itself where the directory takes no scratch file
// (read-only, its files writable); false when there is no such file either.
bool OpenIndexInPlace(RecordFile& index) {
    IoResult result = OpenExisting(index, kIndexFile, kIndexRecordSize);
    if (result == kIoNotFound) result = CreateFile(index, kIndexFile, kIndexRecordSize);
    return result == kIoOk;
}

}  // namespace

void TallyRecords(IndexTally& tally, const uint8_t* records, size_t count) {
    const uint8_t* end = records + count * kSymbolRecordSize;
    for (const uint8_t* raw = records; raw < end; raw += kSymbolRecordSize) {
        if (tally.records++ != 0 && !IsHeaderBytes(raw)) {
            ++tally.models;
            continue;
        }
        CompleteLast(tally);
        // The name as stored, cut to its capacity; nothing past it.
        uint8_t entry[kIndexRecordSize] = {};
        size_t length = std::min<size_t>(raw[0], kNameCapacity);
        entry[0] = uint8_t(length);
        std::memcpy(entry + 1, raw + 1, length);
        tally.entries.append(reinterpret_cast<const char*>(entry), kIndexRecordSize);
        tally.models = 0;
    }
}

const std::string& TalliedIndex(IndexTally& tally) {
    CompleteLast(tally);
    return tally.entries;
}

bool SameIndex(std::string_view tallied, std::string_view index) {
    if (tallied.size() != index.size() || tallied.size() % kIndexRecordSize != 0) return false;
    for (size_t at = 0; at < tallied.size(); at += kIndexRecordSize) {
        IndexRecord a = DecodeIndexRecord(reinterpret_cast<const uint8_t*>(tallied.data() + at));
        IndexRecord b = DecodeIndexRecord(reinterpret_cast<const uint8_t*>(index.data() + at));
        if (a.name != b.name || a.modelCount != b.modelCount) return false;
    }
    return true;
}

IoResult PrepareIndex(RecordFile& index, IndexTally& tally) {
    IoResult result = CreateScratch(index, kIndexFile, kIndexRecordSize);
    const std::string& bytes = TalliedIndex(tally);
    if (result == kIoOk)
        result = WriteRecords(index, reinterpret_cast<const uint8_t*>(bytes.data()),
                              uint32_t(bytes.size() / kIndexRecordSize));
    if (result == kIoOk) result = Flush(index);  // a full disk shows here, before any replace
    if (result != kIoOk) DiscardScratch(index);
    return result;
}

void KeepKnownIndex(const FileIdentity& file, IndexTally& tally, bool saved) {
    knownIndex.held = true;
    knownIndex.saved = saved;
    knownIndex.file = file;
    knownIndex.tally = std::move(tally);
}

void ForgetKnownIndex() { knownIndex = KnownIndex{}; }

namespace {

// Where the new index is written: a scratch file that will replace the old
// one, or, where the directory lets no new file be made, the old one in
// place. False when neither may be written, or what stands at the index's
// name is no file (`result` kIoNotRegularFile), which is not replaced.
bool OpenIndexForWriting(RecordFile& index, bool& inPlace, IoResult& result) {
    inPlace = false;
    result = CreateScratch(index, kIndexFile, kIndexRecordSize);
    if (result == kIoNotRegularFile) return false;
    if (result != kIoAccessDenied) return true;
    if (!OpenIndexInPlace(index)) return false;
    inPlace = true;
    result = kIoOk;
    return true;
}

// The index written, the data file closed, and the new index put in place
// and on the disk: kIoNotOnDisk where the disk did not confirm it. Any
// other failure ends the program with the old index where it was.
IoResult WriteIndex(RecordFile& index, bool inPlace, IoResult result, IndexTally& tally, bool tallied,
                    void (*showNames)(const std::string& entries)) {
    // An empty data file gives no entry.
    if (result == kIoOk && !tallied) result = TallyFile(symbolFile, tally);
    if (result == kIoOk) {
        const std::string& bytes = TalliedIndex(tally);
        showNames(bytes);
        result = WriteRecords(index, reinterpret_cast<const uint8_t*>(bytes.data()),
                              uint32_t(bytes.size() / kIndexRecordSize));
    }
    if (result == kIoOk) result = CloseFile(symbolFile);
    if (result == kIoOk && inPlace) {
        result = TruncateHere(index);
        if (result == kIoOk) result = FlushToDisk(index);
        if (result == kIoOk) result = CloseFile(index);
        if (result == kIoNotOnDisk) CloseFile(index);  // a first index made here, its name not flushed
    } else if (result == kIoOk) {
        result = ReplaceWithScratch(index);
    }
    if (result == kIoOk || result == kIoNotOnDisk) return result;
    // The old index stays where it was replaced whole; the program stops.
    CloseFile(symbolFile);
    if (inPlace)
        CloseFile(index);
    else
        DiscardScratch(index);
    RunError(result, "RebuildIndex");
}

}  // namespace

IndexRebuild RebuildIndexFile(void (*showNames)(const std::string& entries)) {
    // The index known of the data file, if this is still that file; used
    // once either way. Known to be SYMBOLS.KWX already (saved with the data
    // file, or found in step at the selection's start and the write-back
    // failed), it is not written again: only its names are shown.
    KnownIndex known = std::move(knownIndex);
    ForgetKnownIndex();
    bool opened = OpenDataFile(symbolFile) == kIoOk;
    FileIdentity now;
    bool identified = opened && IdentifyFile(symbolFile, now) == kIoOk;
    bool fromKnown = identified && known.held && now == known.file;
    if (fromKnown && known.saved) {
        showNames(TalliedIndex(known.tally));
        CloseFile(symbolFile);
        KeepKnownIndex(now, known.tally, true);  // still so, for the rest of the selection
        return IndexRebuild::Done;
    }
    if (!opened) {
        IoResult open = OpenDataFile(symbolFile);
        if (open == kIoNotFound || open == kIoPathNotFound) return IndexRebuild::NoDataFile;
        if (open == kIoTooLarge) return IndexRebuild::TooLarge;
        Check(open, "RebuildIndex");
    }
    if (!identified) identified = IdentifyFile(symbolFile, now) == kIoOk;
    HoldInterrupts(true);
    RecordFile index;
    bool inPlace;
    IoResult result;
    if (!OpenIndexForWriting(index, inPlace, result)) {
        // Neither a new file nor the old one may be written here: a fault
        // of the directory's set-up, not of the disk, so the agent is told
        // and the program goes on.
        CloseFile(symbolFile);
        HoldInterrupts(false);
        return result == kIoNotRegularFile ? IndexRebuild::NotAFile : IndexRebuild::CannotWriteHere;
    }
    IndexTally fresh;
    IndexTally& tally = fromKnown ? known.tally : fresh;
    IoResult written = WriteIndex(index, inPlace, result, tally, fromKnown, showNames);
    if (identified) KeepKnownIndex(now, tally, true);
    HoldInterrupts(false);
    return written == kIoNotOnDisk ? IndexRebuild::NotOnDisk : IndexRebuild::Done;
}

void SeeDataFile(DataSeen& seen) {
    seen = DataSeen{};
    RecordFile data;
    // Opened as the selection will open it: a file it cannot open (read-only
    // counts as missing) is left alone, index and all.
    seen.openResult = OpenDataFile(data);
    if (seen.openResult != kIoOk) return;
    seen.opened = true;
    ContentSum sum;
    StartSum(sum);
    seen.read = TallyFile(data, seen.tally, &sum) == kIoOk && VersionOfOpenFile(data, seen.version) == kIoOk;
    seen.identity = seen.version.identity;
    seen.size = FileSizeBytes(data);
    seen.sum = FinishSum(sum);
    CloseFile(data);
}

bool IndexAgreesWith(DataSeen& seen) {
    if (!seen.opened) return true;
    if (!seen.read) return false;
    // As the last save left it, past a network client's caches: an index
    // that only seemed to match would not be rebuilt.
    std::string have;
    if (ReadWholeFilePastCaches(kIndexFile, have, kMaxIndexFileBytes) != kIoOk) return false;
    return SameIndex(TalliedIndex(seen.tally), have);
}

bool IndexMatchesData() {
    DataSeen seen;
    SeeDataFile(seen);
    return IndexAgreesWith(seen);
}
