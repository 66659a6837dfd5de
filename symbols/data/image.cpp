// SYMBOLS.AUT read whole, and whole files written (see image.h).
#include "symbols/data/image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/whole.h"

IoResult ReadSymbolImage(std::string_view dosName, SymbolFileImage& image, FileVersion* version) {
    image = SymbolFileImage{};
    IoResult result = version ? ReadWholeFile(dosName, image.bytes, *version, kMaxSymbolFileBytes)
                              : ReadWholeFile(dosName, image.bytes, kMaxSymbolFileBytes);
    image.records = image.bytes.size() / kSymbolRecordSize;
    return result;
}

namespace {

// Whether the file holds exactly these bytes. Its size is looked at first
// and then its bytes a block at a time, so that a file that differs, as
// nearly every file given a new content does, costs next to nothing, and
// none is read whole into memory.
bool HoldsAlready(std::string_view dosName, const std::string& bytes) {
    RecordFile file;
    if (OpenForReading(file, dosName, 1) != kIoOk) return false;
    bool same = FileSizeBytes(file) == bytes.size();
    constexpr size_t kBlock = 256 * 1024;
    std::vector<uint8_t> block(same ? std::min(bytes.size(), kBlock) : 0);
    for (size_t at = 0; same && at < bytes.size();) {
        size_t n = std::min(bytes.size() - at, kBlock);
        same = ReadRecords(file, block.data(), uint32_t(n)) == kIoOk &&
               std::memcmp(block.data(), bytes.data() + at, n) == 0;
        at += n;
    }
    CloseFile(file);
    return same;
}

}  // namespace

IoResult PrepareScratch(RecordFile& scratch, std::string_view dosName, const std::string& bytes) {
    IoResult result = CreateScratch(scratch, dosName, 1);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; result == kIoOk && at < bytes.size();) {
        uint32_t count = uint32_t(std::min<size_t>(bytes.size() - at, size_t(1) << 30));
        result = WriteRecords(scratch, data + at, count);
        at += count;
    }
    if (result != kIoOk) DiscardScratch(scratch);
    return result;
}

IoResult WriteWholeFile(std::string_view dosName, const std::string& bytes, const FileVersion* read) {
    if (HoldsAlready(dosName, bytes)) return kIoOk;
    RecordFile scratch;
    if (IoResult result = PrepareScratch(scratch, dosName, bytes)) return result;
    return read ? ReplaceIfUnchanged(scratch, *read) : ReplaceWithScratch(scratch);
}

IoResult AppendToFile(std::string_view dosName, const std::string& bytes, uint64_t most) {
    if (bytes.empty()) return kIoOk;
    std::string old;
    // What the file may hold before the bytes come: the bytes themselves
    // are never more than `most` (a repair keeps at most one data file).
    IoResult result = ReadWholeFile(dosName, old, most - std::min<uint64_t>(most, bytes.size()));
    if (result != kIoOk && result != kIoNotFound) return result;
    old += bytes;
    return WriteWholeFile(dosName, old);
}
