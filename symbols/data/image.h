// SYMBOLS.AUT as a whole: read into memory as it stands, a record looked at
// as its bytes (never decoded into the lists: a record that breaks the
// formats must still be seen as it is, and one that is kept must come out
// byte for byte), and a whole file written back by the durable replace. The
// check (check.h) and the repair (repair.h) work on it; the commands and
// the start-up check are built on those.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "symbols/data/layout.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

struct SymbolFileImage {
    std::string bytes;                     // the whole file, a cut-short last record included
    uint64_t records = 0;                  // whole records
};

// A record of an image, as its bytes.
struct RecordBytes {
    const uint8_t* p;
    uint8_t nameLength() const { return p[0]; }
    uint8_t symbolsLength() const { return p[kSymbolsLengthAt]; }
    bool header() const { return symbolsLength() == 0; }
    bool model() const { return symbolsLength() == kSymbolsCapacity; }
    std::string_view view() const {
        return std::string_view(reinterpret_cast<const char*>(p + 1), std::min<size_t>(nameLength(), kNameCapacity));
    }
    std::string name() const { return std::string(view()); }
    // The meaningful bytes of a model's symbols.
    std::string symbols() const { return std::string(reinterpret_cast<const char*>(p + kSymbolsLengthAt + 1), kYears); }
};

inline RecordBytes RecordAt(const SymbolFileImage& image, uint64_t i) {
    return RecordBytes{reinterpret_cast<const uint8_t*>(image.bytes.data()) + i * kSymbolRecordSize};
}

// The whole file (a missing or unreadable one is the error), and with
// `version` the version read, for a replace that must find it in place. A
// file larger than any symbol file can be (kMaxSymbolFileBytes) is refused
// unread (kIoTooLarge).
IoResult ReadSymbolImage(std::string_view dosName, SymbolFileImage& image, FileVersion* version = nullptr);
// A whole new file put in place by the durable replace; a file that
// already holds these bytes is left as it is. With `read`, only in place of
// that version (ReplaceIfUnchanged): kIoChangedElsewhere when another
// station changed the file since.
IoResult WriteWholeFile(std::string_view dosName, const std::string& bytes, const FileVersion* read = nullptr);
// A scratch file for the file at `dosName` holding these bytes, for
// ReplaceWithScratch, ReplaceIfUnchanged or ReplacePair, which put it on
// the disk before any rename; on a failure nothing is left behind and the
// error is the result.
IoResult PrepareScratch(RecordFile& scratch, std::string_view dosName, const std::string& bytes);
// Bytes added at the end of a file (created when missing), by the same
// replace, so that nothing kept there before can be lost. A file that they
// would take past `most` bytes is refused as it stands (kIoTooLarge, its
// size kept), before a byte of it is read, and nothing is written.
IoResult AppendToFile(std::string_view dosName, const std::string& bytes, uint64_t most = kAnySize);
