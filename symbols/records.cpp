// The record formats of SYMBOLS.AUT and SYMBOLS.KWX, the list routines, the
// two loaders and the busy notice.
//
// Encoding writes zero bytes past a string's length; decoding clamps a length
// byte above the field's capacity, so no byte of a file indexes memory.
//
// A group is found by its header record: the first header record whose name
// equals the manufacturer. A model that happens to carry a later
// manufacturer's name is never taken for that manufacturer's header. The
// write-back routines find the group by the same rule (IsGroupHeader).
//
// Loading a group in name order appends every record at the list's tail
// without a walk, so a sorted group loads in linear time; a record that does
// not sort strictly after the tail goes through FindInsertPoint, which keeps
// the order of equal names (the most recently inserted first).
#include "symbols/records.h"

#include <algorithm>
#include <cstring>

#include "toolkit/console.h"
#include "toolkit/display.h"
#include "toolkit/screen.h"

RecordFile symbolFile;
SymbolRecord symbolBuffer;
bool changed = false;

namespace {

constexpr size_t kSymbolsOffset = 26;

std::string_view Cut(std::string_view text, size_t capacity) {
    return text.substr(0, std::min(text.size(), capacity));
}

void EncodeShortString(std::string_view text, size_t capacity, uint8_t* out) {
    text = Cut(text, capacity);
    out[0] = uint8_t(text.size());
    std::memcpy(out + 1, text.data(), text.size());
    std::memset(out + 1 + text.size(), 0, capacity - text.size());
}

void DecodeShortString(const uint8_t* in, size_t capacity, std::string& into) {
    size_t length = std::min<size_t>(in[0], capacity);
    into.assign(reinterpret_cast<const char*>(in + 1), length);
}

// Into a record that is kept, so that its strings' storage is reused.
void DecodeInto(const uint8_t* raw, SymbolRecord& r) {
    DecodeShortString(raw, kNameCapacity, r.name);
    DecodeShortString(raw + kSymbolsOffset, kSymbolsCapacity, r.symbols);
}

// The next record of symbolFile into the global buffer; a failure is fatal.
void ReadIntoBuffer(std::string_view place) {
    uint8_t raw[kSymbolRecordSize];
    Check(ReadRecord(symbolFile, raw), place);
    DecodeInto(raw, symbolBuffer);
}

}  // namespace

// --- record formats ---------------------------------------------------------

void EncodeSymbolRecord(const SymbolRecord& r, uint8_t out[kSymbolRecordSize]) {
    EncodeShortString(r.name, kNameCapacity, out);
    EncodeShortString(r.symbols, kSymbolsCapacity, out + kSymbolsOffset);
}

SymbolRecord DecodeSymbolRecord(const uint8_t in[kSymbolRecordSize]) {
    SymbolRecord r;
    DecodeShortString(in, kNameCapacity, r.name);
    DecodeShortString(in + kSymbolsOffset, kSymbolsCapacity, r.symbols);
    return r;
}

void EncodeIndexRecord(const IndexRecord& r, uint8_t out[kIndexRecordSize]) {
    EncodeShortString(r.name, kNameCapacity, out);
    out[26] = uint8_t(r.modelCount & 0xFF);
    out[27] = uint8_t(r.modelCount >> 8);
}

IndexRecord DecodeIndexRecord(const uint8_t in[kIndexRecordSize]) {
    IndexRecord r;
    DecodeShortString(in, kNameCapacity, r.name);
    r.modelCount = uint16_t(in[26] | (in[27] << 8));
    return r;
}

bool IsHeaderBytes(const uint8_t raw[kSymbolRecordSize]) { return raw[kSymbolsOffset] == 0; }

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

uint8_t LoadManufacturers(SymbolList& list) {
    uint8_t count = 0;
    Check(SeekRecord(symbolFile, 0), "LoadManufacturers");
    uint8_t raw[kSymbolRecordSize];
    while (!AtEnd(symbolFile)) {
        Check(ReadRecord(symbolFile, raw), "LoadManufacturers");
        if (!IsHeaderBytes(raw)) continue;  // model records are only passed over
        DecodeInto(raw, symbolBuffer);
        InsertSorted(list, symbolBuffer);
        ++count;
    }
    return count;
}

uint16_t LoadModels(SymbolList& list, std::string_view manufacturer) {
    ShowBusyNotice("Loading");
    Check(SeekRecord(symbolFile, 0), "LoadModels");
    uint16_t count = 0;
    // The records before the group are only tested, not decoded. Past the
    // last record the read fails, as it must for a name not in the file.
    uint8_t raw[kSymbolRecordSize];
    do {
        Check(ReadRecord(symbolFile, raw), "LoadModels");
    } while (!IsGroupHeader(raw, manufacturer));
    while (!AtEnd(symbolFile)) {
        ReadIntoBuffer("LoadModels");
        if (IsHeaderRecord(symbolBuffer)) break;
        InsertSorted(list, symbolBuffer);
        ++count;
    }
    return count;
}

void ShowBusyNotice(std::string_view title) {
    TextColor(0);
    TextBackground(7);
    DrawBox(33, 11, 47, 13);
    GotoXY((80 - int(title.size())) / 2, 11);
    WriteText(std::string(1, char(190)) + std::string(title) + std::string(1, char(212)));
    SetWindow(34, 12, 46, 12);
    ClearWindow();
    GotoXY(2, 1);  // column 35
    TextColor(128);
    WriteText("PLEASE WAIT");
    SetWindow(1, 1, 80, 25);
    TextColor(15);
    TextBackground(uint8_t(colours.textBg / 16));
    PresentScreen();  // long work follows: the notice is seen before it starts, not after
}
