// The lists of manufacturers and models (see lists.h): a name is cut to
// the record's 25 bytes wherever it goes in or is looked for.
#include "symbols/data/lists.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

std::string_view Cut(std::string_view text, size_t capacity) {
    return text.substr(0, std::min(text.size(), capacity));
}

}  // namespace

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
