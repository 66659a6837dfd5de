// The record formats of SYMBOLS.AUT and SYMBOLS.KWX, the list routines and
// the two loaders.
//
// Encoding writes zero bytes past a string's length; decoding clamps a length
// byte above the field's capacity, so no byte of a file indexes memory.
//
// The loaders read the file in large blocks straight into the block in
// hand and look at the records there.
//
// A group is found by its header record: the first header record whose name
// equals the manufacturer. A model that happens to carry a later
// manufacturer's name is never taken for that manufacturer's header. The
// write-back routines find the group by the same rule (IsGroupHeader).
//
// The loaders give the list that one InsertSorted per record, in file order,
// would give (ascending names; among equal names the later record first),
// without a walk per record: a badly ordered group, such as one whose first
// model sorts last, would otherwise take time that grows with the square of
// its size. The group's records are gathered as they are read, sorted once
// (n log n comparisons at most), and the nodes are made in list order.
#include "symbols/data/records.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "toolkit/layout.h"

RecordFile symbolFile;
FileVersion symbolFileRead;
SavedVersion symbolFileSaved;
const StationLock* operationLock = nullptr;

IoResult OpenDataFile(RecordFile& file) {
    return OpenExisting(file, kDataFile, kSymbolRecordSize, kMaxSymbolFileBytes);
}

IoResult OpenSymbolFile() {
    symbolFileRead = FileVersion{};
    IoResult result = OpenDataFile(symbolFile);
    if (result == kIoOk) result = VersionOfOpenFile(symbolFile, symbolFileRead);
    if (result != kIoOk && IsOpen(symbolFile)) CloseFile(symbolFile);
    return result;
}
SymbolRecord symbolBuffer;
bool changed = false;

namespace {

std::string_view Cut(std::string_view text, size_t capacity) {
    return text.substr(0, std::min(text.size(), capacity));
}

void DecodeShortString(const uint8_t* in, size_t capacity, std::string& into) { into = ShortStringAt(in, capacity); }

// Into a record that is kept, so that its strings' storage is reused.
void DecodeInto(const uint8_t* raw, SymbolRecord& r) {
    DecodeShortString(raw, kNameCapacity, r.name);
    DecodeShortString(raw + kSymbolsLengthAt, kSymbolsCapacity, r.symbols);
}

}  // namespace

// --- record formats ---------------------------------------------------------

void EncodeSymbolRecord(const SymbolRecord& r, uint8_t out[kSymbolRecordSize]) {
    EncodeSymbolRecord(r.name, r.symbols, out);
}

void EncodeSymbolRecord(std::string_view name, std::string_view symbols, uint8_t out[kSymbolRecordSize]) {
    EncodeShortString(name, kNameCapacity, out);
    EncodeShortString(symbols, kSymbolsCapacity, out + kSymbolsLengthAt);
}

SymbolRecord DecodeSymbolRecord(const uint8_t in[kSymbolRecordSize]) {
    SymbolRecord r;
    DecodeShortString(in, kNameCapacity, r.name);
    DecodeShortString(in + kSymbolsLengthAt, kSymbolsCapacity, r.symbols);
    return r;
}

void EncodeIndexRecord(const IndexRecord& r, uint8_t out[kIndexRecordSize]) {
    EncodeShortString(r.name, kNameCapacity, out);
    out[kModelCountAt] = uint8_t(r.modelCount & 0xFF);
    out[kModelCountAt + 1] = uint8_t(r.modelCount >> 8);
}

IndexRecord DecodeIndexRecord(const uint8_t in[kIndexRecordSize]) {
    IndexRecord r;
    DecodeShortString(in, kNameCapacity, r.name);
    r.modelCount = uint16_t(in[kModelCountAt] | (in[kModelCountAt + 1] << 8));
    return r;
}

bool IsGroupHeader(const uint8_t raw[kSymbolRecordSize], std::string_view manufacturer) {
    if (!IsHeaderBytes(raw)) return false;
    manufacturer = Cut(manufacturer, kNameCapacity);
    size_t length = std::min<size_t>(raw[0], kNameCapacity);
    return length == manufacturer.size() && std::memcmp(raw + 1, manufacturer.data(), length) == 0;
}

// --- lists ------------------------------------------------------------------

SymbolNode* NewList(SymbolList& list) {
    list.nodes.clear();
    list.nodes.emplace_back();
    list.head = &list.nodes.back();
    list.tail = list.head;
    return list.head;
}

void FreeList(SymbolList& list) {
    list.nodes.clear();
    list.head = nullptr;
    list.tail = nullptr;
}

int CompareNames(std::string_view a, std::string_view b) {
    size_t common = std::min(a.size(), b.size());
    int byBytes = common ? std::memcmp(a.data(), b.data(), common) : 0;  // memcmp compares unsigned bytes
    if (byBytes != 0) return byBytes < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

SymbolNode* FindByName(SymbolNode* first, std::string_view name) {
    name = Cut(name, kNameCapacity);
    for (SymbolNode* node = first; node; node = node->next) {
        int order = CompareNames(name, node->record.name);
        if (order < 0) return nullptr;
        if (order == 0) return node;
    }
    return nullptr;
}

SymbolNode* FindInsertPoint(SymbolNode* head, std::string_view name) {
    if (!head) return nullptr;
    name = Cut(name, kNameCapacity);
    SymbolNode* node = head;
    while (node->next && CompareNames(node->next->record.name, name) < 0) node = node->next;
    return node;
}

SymbolNode* InsertSorted(SymbolList& list, const SymbolRecord& record) {
    std::string_view name = Cut(record.name, kNameCapacity);
    // The tail is the insertion point whenever it sorts strictly before the
    // name: every entry before it is smaller still. A tail that is not the
    // last node (a list linked by hand) is not trusted.
    SymbolNode* point;
    SymbolNode* tail = list.tail;
    if (tail && !tail->next && (tail == list.head || CompareNames(tail->record.name, name) < 0))
        point = tail;
    else
        point = FindInsertPoint(list.head, name);
    if (!point) return nullptr;
    list.nodes.emplace_back();
    SymbolNode* node = &list.nodes.back();
    node->record.name = std::string(name);
    node->record.symbols = std::string(Cut(record.symbols, kSymbolsCapacity));
    node->next = point->next;
    point->next = node;
    if (!node->next) list.tail = node;
    return node;
}

bool IsMarked(std::string_view name) { return !name.empty() && uint8_t(name[0]) > 127; }

void ToggleMark(std::string& name) {
    if (name.empty()) return;
    uint8_t first = uint8_t(name[0]);
    name[0] = char(first > 127 ? first - 127 : uint8_t(first + 127));
}

void ClearMark(std::string& name) {
    if (IsMarked(name)) name[0] = char(uint8_t(name[0]) - 127);
}

std::string DisplayName(std::string_view name) {
    std::string copy(Cut(name, kNameCapacity));
    ClearMark(copy);
    return copy;
}

bool AnyMarked(SymbolNode* head) {
    if (!head) return false;
    for (SymbolNode* node = head->next; node; node = node->next)
        if (IsMarked(node->record.name)) return true;
    return false;
}

void ClearAllMarks(SymbolNode* head) {
    if (!head) return;
    for (SymbolNode* node = head->next; node; node = node->next) ClearMark(node->record.name);
}

// --- loading ----------------------------------------------------------------

namespace {

// Whether the list stands as InsertSorted leaves it: names ascending and the
// tail its last node. Only then can a group be merged into it in one pass;
// any other list (none that the program makes) gets the plain inserts.
bool MergeableList(const SymbolList& list) {
    if (!list.head) return false;
    SymbolNode* last = list.head;
    for (SymbolNode* node = list.head->next; node; node = node->next) {
        if (last != list.head && CompareNames(node->record.name, last->record.name) < 0) return false;
        last = node;
    }
    return list.tail == last;
}

// A record of the group as it waits for the sort. The name stands zero
// filled in the first 25 bytes of `key` and its length in the last, so that
// comparing the 32 bytes as four big-endian words orders the names as
// CompareNames does (a prefix first, since its padding is zero and its
// length smaller) without a call per comparison.
struct GroupRecord {
    uint8_t key[32];
    uint8_t symbolsLength;
    char symbols[kSymbolsCapacity];
};
static_assert(kNameCapacity < 31);

GroupRecord ToGroupRecord(const SymbolRecord& record) {
    std::string_view name = Cut(record.name, kNameCapacity);
    std::string_view symbols = Cut(record.symbols, kSymbolsCapacity);
    GroupRecord r{};
    std::memcpy(r.key, name.data(), name.size());
    r.key[31] = uint8_t(name.size());
    r.symbolsLength = uint8_t(symbols.size());
    std::memcpy(r.symbols, symbols.data(), symbols.size());
    return r;
}

std::string_view NameOf(const GroupRecord& r) { return {reinterpret_cast<const char*>(r.key), r.key[31]}; }

uint64_t KeyWord(const GroupRecord& r, int k) {
    uint64_t word;
    std::memcpy(&word, r.key + 8 * k, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

bool SortsBefore(const GroupRecord& a, const GroupRecord& b) {
    for (int k = 0; k < 4; ++k) {
        uint64_t x = KeyWord(a, k), y = KeyWord(b, k);
        if (x != y) return x < y;
    }
    return false;
}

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

// A record read from the group: kept for the sort when the group goes into a
// mergeable list, else inserted at once, as the record-by-record load did.
void TakeRecord(SymbolList& list, bool merge, std::vector<GroupRecord>& group, const SymbolRecord& record) {
    if (merge)
        group.push_back(ToGroupRecord(record));
    else
        InsertSorted(list, record);
}

}  // namespace

uint8_t LoadManufacturers(SymbolList& list) {
    uint8_t count = 0;
    Check(SeekRecord(symbolFile, 0), "LoadManufacturers");
    const bool merge = MergeableList(list);
    std::vector<GroupRecord> group;
    Scan scan{"LoadManufacturers"};
    while (const uint8_t* raw = NextRecord(scan)) {
        if (!IsHeaderBytes(raw)) continue;  // model records are only passed over
        DecodeInto(raw, symbolBuffer);
        TakeRecord(list, merge, group, symbolBuffer);
        ++count;
    }
    LeaveAt(scan);
    if (merge) LinkGroup(list, group);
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
    const bool merge = MergeableList(list);
    std::vector<GroupRecord> group;
    while ((raw = NextRecord(scan))) {
        DecodeInto(raw, symbolBuffer);
        if (IsHeaderRecord(symbolBuffer)) break;
        TakeRecord(list, merge, group, symbolBuffer);
        ++count;
    }
    LeaveAt(scan);
    if (merge) LinkGroup(list, group);
    return count;
}
