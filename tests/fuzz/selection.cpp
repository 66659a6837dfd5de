// One selection on SYMBOLS.AUT for the fuzz targets (see selection.h).
#include "tests/fuzz/selection.h"

#include <string>

#include "symbols/data/check.h"
#include "symbols/data/lists.h"
#include "symbols/data/loaders.h"
#include "symbols/data/operation.h"
#include "symbols/data/records.h"
#include "symbols/data/writeback.h"
#include "symbols/screens/screens.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

namespace {

constexpr char kSelections[] = {'A', 'D', 'B', 'C', 'E'};

}  // namespace

bool SoundSymbolFile(const std::string& bytes) {
    SymbolFileImage image{bytes, bytes.size() / kSymbolRecordSize};
    return CheckSymbolFile(image).empty();
}

Selection::Selection(const uint8_t control[4])
    : selection(kSelections[control[0] % 5]), pick(control[1]), mask(control[2]), letter(control[3]) {}

void Selection::operator()() {
    KeepIndexInStep();
    // The directory is the target's alone: no station lock, nothing recorded.
    OpenOperation operation(kUnguardedSave);
    if (OpenSymbolFile(operation) != kIoOk) return;
    SymbolList list;
    NewList(list);
    Operate(operation, list);
    if (IsOpen(symbolFile)) CloseFile(symbolFile);
    FreeList(list);
    if (changed && selection != 'C') RebuildIndex();
    changed = false;
}

// The selection on the list, as RunOperation runs it between the load
// and the close.
void Selection::Operate(const OpenOperation& operation, SymbolList& list) {
    uint8_t count = LoadManufacturers(list);
    std::string manufacturer;
    if (selection == 'B' || selection == 'C' || selection == 'E') {
        if (count == 0) return;
        SymbolNode* entry = list.head->next;
        for (int n = pick % count; n > 0 && entry->next; --n) entry = entry->next;
        manufacturer = entry->record.name;
        FreeList(list);
        NewList(list);
        LoadModels(list, manufacturer);
        if (!list.head->next && selection != 'B') return;
    }
    Change(list);
    if (changed) {
        wroteBack = true;
        switch (selection) {
        case 'A':
        case 'D': MergeManufacturers(operation, list.head->next, selection); break;
        case 'B': MergeNewModels(operation, list.head->next, manufacturer); break;
        default: RewriteModelsInPlace(operation, list.head->next, manufacturer, selection); break;
        }
    }
}

// What the screen of the selection leaves in the list: a new name
// (never one already there, as the entry screens refuse those), marks,
// or symbols taken from the entry before.
void Selection::Change(SymbolList& list) {
    std::string name = std::string("NEW") + char('A' + letter % 26);
    std::string symbols;
    int i = 0;
    for (SymbolNode* n = list.head->next; n; n = n->next, ++i) {
        bool chosen = (mask >> (i % 8)) & 1;
        if (chosen && (selection == 'D' || selection == 'E')) {
            ToggleMark(n->record.name);
            changed = true;
        } else if (chosen && selection == 'C' && !symbols.empty()) {
            n->record.symbols = symbols;
            changed = true;
        }
        if (!n->record.symbols.empty()) symbols = n->record.symbols;
    }
    if (selection == 'A' && list.nodes.size() <= kMaxManufacturers && !FindByName(list.head->next, name)) {
        InsertSorted(list, SymbolRecord{name, ""});
        changed = true;
    }
    if (selection == 'B' && !FindByName(list.head->next, name)) {
        InsertSorted(list, SymbolRecord{name, std::string(20, '5')});
        changed = true;
    }
}

