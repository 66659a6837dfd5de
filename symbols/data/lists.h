// The in-memory lists that hold one manufacturer list or one model list of
// SYMBOLS.AUT (lists.cpp), and the names in them.
//
// A list is a head node (a sentinel; only its next is used) followed by the
// entries in ascending name order. The nodes of one list come from one arena
// and are freed together. A name whose first byte is above 127 carries the
// deletion mark.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "symbols/data/records.h"

struct SymbolNode {
    SymbolRecord record;
    SymbolNode* next = nullptr;
};

// The nodes of one list. The head is the first node; NewList resets the
// arena, so the previous list's nodes are all freed at once.
struct SymbolList {
    std::deque<SymbolNode> nodes;
    SymbolNode* head = nullptr;
    SymbolNode* tail = nullptr;            // the last entry: an insert after it needs no walk
};

SymbolNode* NewList(SymbolList& list);     // an empty list: the head only
void FreeList(SymbolList& list);

// Byte-wise comparison, shorter prefix first; <0, 0, >0.
int CompareNames(std::string_view a, std::string_view b);

SymbolNode* FindByName(SymbolNode* first, std::string_view name);
SymbolNode* FindInsertPoint(SymbolNode* head, std::string_view name);
SymbolNode* InsertSorted(SymbolList& list, const SymbolRecord& record);
bool IsMarked(std::string_view name);
void ToggleMark(std::string& name);
void ClearMark(std::string& name);
std::string DisplayName(std::string_view name);
bool AnyMarked(SymbolNode* head);
void ClearAllMarks(SymbolNode* head);
