// The two loaders (see loaders.h).
//
// The loaders read the file in large blocks straight into the block in
// hand and look at the records there. They find a group by its header
// record, as records.h says (IsGroupHeader).
//
// Into a list as InsertSorted leaves it (names ascending, the tail its last
// node; every caller gives NewList's empty one), the loaders give the list
// that one InsertSorted per record, in file order, would give (ascending
// names; among equal names the later record first), without a walk per
// record: a badly ordered group, such as one whose first model sorts last,
// would otherwise take time that grows with the square of its size. The
// group's records are gathered as they are read, sorted once (n log n
// comparisons at most), and the nodes are made in list order.
#include "symbols/data/loaders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"

RecordFile symbolFile;

IoResult OpenDataFile(RecordFile& file) {
    return OpenExisting(file, kDataFile, kSymbolRecordSize, kMaxSymbolFileBytes);
}

SymbolRecord symbolBuffer;

namespace {

std::string_view Cut(std::string_view text, size_t capacity) {
    return text.substr(0, std::min(text.size(), capacity));
}

// A record of the group as it waits for the sort.
struct GroupRecord {
    uint8_t nameLength;
    char name[kNameCapacity];
    uint8_t symbolsLength;
    char symbols[kSymbolsCapacity];
};

GroupRecord ToGroupRecord(const SymbolRecord& record) {
    std::string_view name = Cut(record.name, kNameCapacity);
    std::string_view symbols = Cut(record.symbols, kSymbolsCapacity);
    GroupRecord r{};
    r.nameLength = uint8_t(name.size());
    std::memcpy(r.name, name.data(), name.size());
    r.symbolsLength = uint8_t(symbols.size());
    std::memcpy(r.symbols, symbols.data(), symbols.size());
    return r;
}

std::string_view NameOf(const GroupRecord& r) { return {r.name, r.nameLength}; }

bool SortsBefore(const GroupRecord& a, const GroupRecord& b) { return CompareNames(NameOf(a), NameOf(b)) < 0; }

// The group, given in file order, into list order: ascending names, and
// among equal names the later record first, which a stable sort of the
// group taken from its end gives.
void SortGroup(std::vector<GroupRecord>& group) {
    std::reverse(group.begin(), group.end());
    std::stable_sort(group.begin(), group.end(), SortsBefore);
}

// The group sorted and made into nodes, in list order, so that the nodes of
// the arena follow one another as the list does. Each goes before the first
// entry not smaller, as InsertSorted would put it, but the walk goes on from
// the node linked last instead of from the head: entries already in the list
// with a name equal to a new one stay after it.
void LinkGroup(SymbolList& list, std::vector<GroupRecord>& group) {
    if (!list.head) return;  // no list to link into
    SortGroup(group);
    SymbolNode* point = list.head;
    for (const GroupRecord& r : group) {
        std::string_view name = NameOf(r);
        while (point->next && CompareNames(point->next->record.name, name) < 0) point = point->next;
        list.nodes.emplace_back();
        SymbolNode* node = &list.nodes.back();
        node->record.name = std::string(name);
        node->record.symbols = std::string(r.symbols, r.symbolsLength);
        node->next = point->next;
        point->next = node;
        point = node;
    }
    if (!point->next) list.tail = point;
}

// The loaders read symbolFile a large block at a time, straight into the
// block in hand (ReadBlock), and look at the records there. Afterwards the
// file stands right behind the last record looked at, as if each had been
// read singly.
constexpr uint32_t kLoadRecords = 1 << 14;  // as the write-backs' blocks
uint8_t loadBlock[size_t(kLoadRecords) * kSymbolRecordSize];

struct Scan {
    const char* place;                     // for the run-time error
    uint64_t start = 0;                    // record number of loadBlock[0]
    uint32_t count = 0, next = 0;
};

// The next record from record 0 on, or null at the end of the file; a
// failed read is fatal.
const uint8_t* NextRecord(Scan& scan) {
    if (scan.next == scan.count) {
        uint64_t at = scan.start + scan.count, end = FileSizeRecords(symbolFile);
        if (at >= end) return nullptr;
        uint32_t count = uint32_t(std::min<uint64_t>(kLoadRecords, end - at));
        Check(SeekRecord(symbolFile, at), scan.place);
        Check(ReadBlock(symbolFile, loadBlock, count), scan.place);
        scan.start = at;
        scan.count = count;
        scan.next = 0;
    }
    return loadBlock + size_t(scan.next++) * kSymbolRecordSize;
}

void LeaveAt(const Scan& scan) { Check(SeekRecord(symbolFile, scan.start + scan.next), scan.place); }

}  // namespace

uint8_t LoadManufacturers(SymbolList& list) {
    uint8_t count = 0;
    Check(SeekRecord(symbolFile, 0), "LoadManufacturers");
    std::vector<GroupRecord> group;
    Scan scan{"LoadManufacturers"};
    while (const uint8_t* raw = NextRecord(scan)) {
        if (!IsHeaderBytes(raw)) continue;  // model records are only passed over
        DecodeSymbolRecordInto(raw, symbolBuffer);
        group.push_back(ToGroupRecord(symbolBuffer));
        ++count;
    }
    LeaveAt(scan);
    LinkGroup(list, group);
    return count;
}

uint16_t LoadModels(SymbolList& list, std::string_view manufacturer) {
    Check(SeekRecord(symbolFile, 0), "LoadModels");
    uint16_t count = 0;
    // The records before the group are only tested, not decoded. Past the
    // last record the read fails, as it must for a name not in the file.
    Scan scan{"LoadModels"};
    const uint8_t* raw;
    do {
        raw = NextRecord(scan);
        if (!raw) RunError(kIoReadPastEnd, scan.place);
    } while (!IsGroupHeader(raw, manufacturer));
    std::vector<GroupRecord> group;
    while ((raw = NextRecord(scan))) {
        DecodeSymbolRecordInto(raw, symbolBuffer);
        if (IsHeaderRecord(symbolBuffer)) break;
        group.push_back(ToGroupRecord(symbolBuffer));
        ++count;
    }
    LeaveAt(scan);
    LinkGroup(list, group);
    return count;
}
