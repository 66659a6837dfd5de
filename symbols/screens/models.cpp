// The add-models screen (selection B): one new model after another for the
// chosen manufacturer, each a description and its 20 yearly symbols through
// the symbol grid, linked into the model list in name order.
//
// Nothing is written here: an added model sets `changed`, and the dispatcher
// merges the list into SYMBOLS.AUT afterwards. LastKey carries how each
// entry ended: 13 (Enter on a blank name) or 27 (Esc) ends the screen.
#include <string>

#include "symbols/data/lists.h"
#include "symbols/data/records.h"
#include "symbols/screens/screens.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/field.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/keys.h"
#include "toolkit/screen/screen.h"
#include "toolkit/text/text.h"

namespace {

constexpr int kNameCol = 8, kNameRow = 12, kGridRow = 16;

// Clears the rest of a row from col in the current colours.
void ClearFrom(int col, int row) {
    GotoXY(col, row);
    ClearToEndOfLine();
}

}  // namespace

void ShowModelHeader(std::string_view manufacturer) {
    ClearRows(4, 23);
    WriteAt(1, 10, LabelAttr(), "MANUFACTURER:");
    WriteAt(15, 10, ValueAttr(), manufacturer);
    WriteAt(1, 12, LabelAttr(), "MODEL: " + std::string(25, '_'));
    WriteAt(1, 14, LabelAttr(), "CAR SYMBOLS:");
}

void ShowDuplicateModel(SymbolNode* node) {
    ClearRows(15, 22);
    WriteAt(1, 18, TitleAttr(), " DUPLICATE ENTRY ");
    WriteText("\a");
    WriteAt(1, 19, ValueAttr(), "MODEL: " + node->record.name);
    WriteAt(1, 20, TitleAttr(), YearHeader());
    ShowSymbolRow(21, node->record.symbols);
}

void EnterModelName(int col, int row, std::string& name) {
    // Back from the grid (Up), its help still stands on rows 5 and 8, and
    // the shorter name help would leave the grid's text showing behind it.
    ClearRows(5, 8);
    WriteAt(1, 6, ValueAttr(), "ENTER THE MODEL DESCRIPTION UP TO 25 CHARACTERS LONG.");
    WriteAt(1, 7, ValueAttr(), "DUPLICATIONS ARE NOT ALLOWED.");
    WriteAt(1, 8, ValueAttr(), "Press Esc to abandon");
    WriteAt(1, 25, PromptAttr(),
            "           PRESS Enter ON A BLANK LINE TO EXIT & SAVE or Esc TO ABORT           ");
    WriteAt(18, 25, 15, "Enter");
    WriteAt(58, 25, 15, "Esc");
    CommandKeys.Set({13, 27, kScanDown});
    name.clear();
    name = InputField(col, row, int(kNameCapacity), "").substr(0, kNameCapacity);
    name = UpperCase(name);
    ClearRows(6, 8);
    ClearFrom(col, row);
    WriteAt(col, row, ValueAttr(), name);
}

void EnterOneModel(SymbolNode* first, std::string& name, std::string& symbols) {
    symbols = std::string(kSymbolsCapacity, '-');
    int step = 1;
    do {
        if (step == 1) {
            EnterModelName(kNameCol, kNameRow, name);
            SymbolNode* existing = name.empty() ? nullptr : FindByName(first, name);
            if (existing) {
                ShowDuplicateModel(existing);
                LastKey = kScanUp;  // the name is asked again
            } else if (IsMarked(name)) {
                // The deletion mark's first byte: the model would be dropped on saving.
                WriteText("\a");
                MessageBox(kBadFirstCharacter);
                LastKey = kScanUp;
            } else {
                ClearRows(18, 23);  // an earlier duplicate display
            }
        } else {
            EditSymbolGrid(kGridRow, symbols);
        }
        if (LastKey == kScanUp && step == 2)
            step = 1;
        else if (LastKey == 0 || LastKey == 13 || LastKey == kScanRight || LastKey == kScanDown)
            ++step;
        if (name.empty()) step = 3;
    } while (step != 3 && LastKey != 27);

    if (LastKey == 27) {
        name.clear();
        if (changed) {
            if (ConfirmBox("Abort Add", "THIS SELECTION WILL ERASE ANY NEWLY ADDED MODELS.",
                           "DO YOU WISH TO ERASE ALL ADDED MODELS Y/N ?")) {
                LastKey = 27;
                changed = false;
            } else {
                LastKey = 0;
            }
        }
    }
    ClearRows(4, 9);
    ClearRows(20, 23);
    ClearFrom(kNameCol, kNameRow);
    WriteAt(kNameCol, kNameRow, ValueAttr(), name);
}

void AddModels(SymbolList& list, std::string_view manufacturer) {
    do {
        ShowModelHeader(manufacturer);
        std::string name, symbols;
        EnterOneModel(list.head->next, name, symbols);
        if (!name.empty()) {
            changed = true;
            LastKey = 0;
            InsertSorted(list, SymbolRecord{name, symbols});
        }
    } while (LastKey != 13 && LastKey != 27);
}
