// The manufacturer index SYMBOLS.KWX: its rebuild from SYMBOLS.AUT, and the
// check that it still matches the data file (see writeback.h).
//
// The rating programs find a manufacturer's models through the index alone,
// so an index that lags behind the data file sends them to wrong records.
// The check reads the data file once, header by header, beside the index,
// and costs a small part of what the selection that follows it reads.
#include <algorithm>
#include <string>

#include "symbols/records.h"
#include "symbols/writeback.h"
#include "toolkit/console.h"
#include "toolkit/dialogs.h"
#include "toolkit/display.h"
#include "toolkit/files.h"
#include "toolkit/screen.h"
#include "toolkit/terminal.h"

namespace {

constexpr const char* kDataFile = "SYMBOLS.AUT";
constexpr const char* kIndexFile = "SYMBOLS.KWX";
constexpr uint32_t kBlockRecords = 1024;

// The index written over itself where the directory takes no scratch file
// (read-only, its files writable); false when there is no such file either.
bool OpenIndexInPlace(RecordFile& index) {
    IoResult result = OpenExisting(index, kIndexFile, kIndexRecordSize);
    if (result == kIoNotFound) result = CreateFile(index, kIndexFile, kIndexRecordSize);
    return result == kIoOk;
}

// One entry of the index as it stands, against the group just counted.
bool EntryMatches(RecordFile& index, const std::string& name, uint64_t models) {
    uint8_t raw[kIndexRecordSize];
    if (ReadRecord(index, raw) != kIoOk) return false;
    IndexRecord entry = DecodeIndexRecord(raw);
    return entry.name == name && entry.modelCount == uint16_t(models);
}

}  // namespace

void RebuildIndex() {
    SaveScreen();
    TextColor(0);
    TextBackground(7);
    DrawBox(27, 11, 51, 14);
    WriteAt(33, 11, TitleAttr(), " RE-INDEXING ");
    WriteAt(29, 12, 112, "Manufacturer:");
    PresentScreen();  // the box is seen before the work starts, once

    RecordFile index;
    Check(OpenExisting(symbolFile, kDataFile, kSymbolRecordSize), "RebuildIndex");
    HoldInterrupts(true);
    bool inPlace = false;
    IoResult result = CreateScratch(index, kIndexFile, kIndexRecordSize);
    if (result == kIoAccessDenied) {
        if (!OpenIndexInPlace(index)) {
            // Neither a new file nor the old one may be written here: a
            // fault of the directory's set-up, not of the disk, so the agent
            // is told and the program goes on.
            CloseFile(symbolFile);
            HoldInterrupts(false);
            TextColor(15);
            TextBackground(uint8_t(colours.textBg / 16));
            RestoreScreen();
            MessageBox("UNABLE TO WRITE SYMBOLS.KWX IN THIS DIRECTORY.");
            return;
        }
        inPlace = true;
        result = kIoOk;
    }

    // Each entry is written once its model count is known, at the next
    // header record or at the end, so the index is written straight through.
    // Record 0 opens the first entry; an empty data file gives no entry.
    IndexRecord entry;
    uint64_t nextRecord = 0, lastHeader = 0;
    uint8_t raw[kSymbolRecordSize];
    uint8_t out[kIndexRecordSize];
    while (result == kIoOk && !AtEnd(symbolFile)) {
        result = ReadRecord(symbolFile, raw);
        if (result != kIoOk) break;
        if (nextRecord == 0 || IsHeaderBytes(raw)) {
            if (nextRecord > 0) {
                entry.modelCount = uint16_t(nextRecord - lastHeader - 1);
                EncodeIndexRecord(entry, out);
                result = WriteRecord(index, out);
            }
            symbolBuffer = DecodeSymbolRecord(raw);
            entry.name = symbolBuffer.name;
            std::string shown = entry.name;
            if (nextRecord > 0 && shown.size() < 15) shown.resize(15, ' ');
            WriteAt(34, 13, 112, shown);
            lastHeader = nextRecord;
        }
        ++nextRecord;
    }
    if (result == kIoOk && nextRecord > 0) {
        entry.modelCount = uint16_t(nextRecord - lastHeader - 1);
        EncodeIndexRecord(entry, out);
        result = WriteRecord(index, out);
    }
    if (result == kIoOk) result = CloseFile(symbolFile);
    if (result == kIoOk && inPlace) {
        result = TruncateHere(index);
        if (result == kIoOk) result = CloseFile(index);
    } else if (result == kIoOk) {
        result = ReplaceWithScratch(index);
    }
    if (result != kIoOk) {
        // The old index stays where it was replaced whole; the program stops.
        CloseFile(symbolFile);
        if (inPlace)
            CloseFile(index);
        else
            DiscardScratch(index);
        RunError(result, "RebuildIndex");
    }
    HoldInterrupts(false);

    TextColor(15);
    TextBackground(uint8_t(colours.textBg / 16));
    RestoreScreen();
}

bool IndexMatchesData() {
    RecordFile data, index;
    // Opened as the selection will open it: a file it cannot open (read-only
    // counts as missing) is left alone, index and all.
    if (OpenExisting(data, kDataFile, kSymbolRecordSize) != kIoOk) return true;
    if (OpenForReading(index, kIndexFile, kIndexRecordSize) != kIoOk) {
        CloseFile(data);
        return false;
    }
    bool match = FileSizeBytes(index) % kIndexRecordSize == 0;
    static uint8_t block[kBlockRecords * kSymbolRecordSize];
    std::string group;
    uint64_t models = 0;
    bool inGroup = false;
    for (uint64_t at = 0, end = FileSizeRecords(data); match && at < end;) {
        uint32_t count = uint32_t(std::min<uint64_t>(kBlockRecords, end - at));
        if (ReadRecords(data, block, count) != kIoOk) {
            match = false;
            break;
        }
        for (uint32_t i = 0; match && i < count; ++i) {
            const uint8_t* raw = block + size_t(i) * kSymbolRecordSize;
            // Record 0 opens the first entry whatever it is, as the rebuild has it.
            if (inGroup && !IsHeaderBytes(raw)) {
                ++models;
                continue;
            }
            if (inGroup) match = EntryMatches(index, group, models);
            group = DecodeSymbolRecord(raw).name;
            models = 0;
            inGroup = true;
        }
        at += count;
    }
    if (match && inGroup) match = EntryMatches(index, group, models);
    if (match) match = AtEnd(index);
    CloseFile(data);
    CloseFile(index);
    return match;
}

void KeepIndexInStep() {
    if (!IndexMatchesData()) RebuildIndex();
}
