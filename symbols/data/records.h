// The car symbol data file SYMBOLS.AUT, its index SYMBOLS.KWX (their
// layouts are in layout.h), and the in-memory lists that hold one
// manufacturer list or one model list.
//
// A list is a head node (a sentinel; only its next is used) followed by the
// entries in ascending name order. The nodes of one list come from one arena
// and are freed together. A name whose first byte is above 127 carries the
// deletion mark.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "symbols/data/layout.h"
#include "toolkit/files.h"

struct SymbolRecord {
    std::string name;                      // at most 25 bytes
    std::string symbols;                   // empty (header) or a code per model year (model)
};

struct IndexRecord {
    std::string name;
    uint16_t modelCount = 0;
};

void EncodeSymbolRecord(const SymbolRecord& r, uint8_t out[kSymbolRecordSize]);
// The same from the strings where they stand, for a writer of many records
// that has no SymbolRecord of them (the merge of a CSV text).
void EncodeSymbolRecord(std::string_view name, std::string_view symbols, uint8_t out[kSymbolRecordSize]);
SymbolRecord DecodeSymbolRecord(const uint8_t in[kSymbolRecordSize]);
void EncodeIndexRecord(const IndexRecord& r, uint8_t out[kIndexRecordSize]);
IndexRecord DecodeIndexRecord(const uint8_t in[kIndexRecordSize]);
inline bool IsHeaderRecord(const SymbolRecord& r) { return r.symbols.empty(); }
// The same tests on a record as it stands in the file. A group is found by
// its header record only: the first header record of that name.
// Inline, since a pass over a whole file asks it of every record.
inline bool IsHeaderBytes(const uint8_t raw[kSymbolRecordSize]) { return raw[kSymbolsLengthAt] == 0; }
bool IsGroupHeader(const uint8_t raw[kSymbolRecordSize], std::string_view manufacturer);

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

// The program's one handle on SYMBOLS.AUT and the record buffer the loaders
// and the index rebuild read into.
extern RecordFile symbolFile;
// The version of SYMBOLS.AUT that the open operation read: its write-back
// replaces the file only while it is still that one.
extern FileVersion symbolFileRead;
// The version the last save recorded when the open operation read the file
// (with the size and sum of what it read), and the station lock it holds:
// its write-back records the next version there. No lock: nothing recorded.
extern SavedVersion symbolFileSaved;
extern const StationLock* operationLock;
// SYMBOLS.AUT opened as the selections open it, for reading and writing; a
// file larger than any symbol file can be (kMaxSymbolFileBytes) is refused
// (kIoTooLarge) on the size its open found, before a record of it is read.
IoResult OpenDataFile(RecordFile& file);
// symbolFile opened on SYMBOLS.AUT for an operation (OpenDataFile), and the
// version read kept in symbolFileRead; failing, nothing is left open and
// the version says no file was read.
IoResult OpenSymbolFile();
extern SymbolRecord symbolBuffer;
extern bool changed;                       // the open operation changed its list

uint8_t LoadManufacturers(SymbolList& list);
uint16_t LoadModels(SymbolList& list, std::string_view manufacturer);
