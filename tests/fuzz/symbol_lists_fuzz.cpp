// Fuzz target: SYMBOLS.AUT through the list loaders and the write-backs, as
// one selection of the car symbol utility does it: the index brought in
// step, the manufacturers loaded, for B, C and E one manufacturer's models,
// the list changed as its screen would change it, written back, the index
// rebuilt.
//
// Input: four control bytes, then the file.
//   0  the selection: A D B C E, modulo 5
//   1  which manufacturer (modulo their number)
//   2  which entries are marked or edited (bit i: entry i, modulo 8)
//   3  the last letter of an added name
// Expectations: after a write-back that ran to its end the index matches the
// data file, and a file that was sound before is sound after.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "symbols/records.h"
#include "symbols/symfile.h"
#include "symbols/writeback.h"
#include "tests/fuzz/harness.h"
#include "toolkit/files.h"

namespace {

constexpr char kSelections[] = {'A', 'D', 'B', 'C', 'E'};

bool Sound(const std::string& bytes) {
    SymbolFileImage image{bytes, bytes.size() / kSymbolRecordSize};
    return CheckSymbolFile(image).empty();
}

struct Run {
    char selection;
    uint8_t pick, mask, letter;
    bool wroteBack = false;

    void operator()() {
        KeepIndexInStep();
        if (OpenExisting(symbolFile, "SYMBOLS.AUT", kSymbolRecordSize) != kIoOk) return;
        SymbolList list;
        NewList(list);
        Operate(list);
        if (IsOpen(symbolFile)) CloseFile(symbolFile);
        FreeList(list);
        if (changed && selection != 'C') RebuildIndex();
        changed = false;
    }

    // The selection on the list, as RunOperation runs it between the load
    // and the close.
    void Operate(SymbolList& list) {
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
            case 'D': MergeManufacturers(list.head->next, selection); break;
            case 'B': MergeNewModels(list.head->next, manufacturer); break;
            default: RewriteModelsInPlace(list.head->next, manufacturer, selection); break;
            }
        }
    }

    // What the screen of the selection leaves in the list: a new name
    // (never one already there, as the entry screens refuse those), marks,
    // or symbols taken from the entry before.
    void Change(SymbolList& list) {
        std::string name = std::string("NEW") + char('A' + letter % 26);
        std::string symbols;
        int i = 0;
        for (SymbolNode* n = list.head->next; n; n = n->next, ++i) {
            bool chosen = (mask >> (i % 8)) & 1;
            if (selection == 'D' || selection == 'E') {
                if (chosen) ToggleMark(n->record.name), changed = true;
            } else if (selection == 'C') {
                if (chosen && !symbols.empty()) n->record.symbols = symbols, changed = true;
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
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    auto scratch = FreshRun(std::vector<int>(4, 27));  // a message box is answered, then the keys are up
    std::string file(reinterpret_cast<const char*>(data) + 4, size - 4);
    PutFile("SYMBOLS.AUT", file);
    const bool soundBefore = Sound(file);
    Run run{kSelections[data[0] % 5], data[1], data[2], data[3]};
    if (Guarded(run) != 0) return 0;
    if (!run.wroteBack) return 0;
    if (!IndexMatchesData() && run.selection != 'C') Broken("the index does not match the data file");
    if (soundBefore && !Sound(GetFile("SYMBOLS.AUT"))) Broken("a sound file came back unsound");
    return 0;
}
