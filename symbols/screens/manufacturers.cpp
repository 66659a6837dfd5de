// The manufacturer screens: the numbered list of up to 80 manufacturers,
// the add screen (selection A) and the delete screen (selection D), and the
// "Abandon Delete" question that the model delete list shares.
//
// Entry k (from 1) of the numbered list has its place at column
// 1 + ((k - 1) div 20) * 20, row 4 + (k - 1) mod 20: its number in two
// columns there, its name three columns on. A place leaves 17 columns for
// the name; a longer name (from a file written by other means) shows its
// first 17 characters only, so that it never covers the next column's
// numbers.
//
// Neither screen touches SYMBOLS.AUT: they change the list and `changed`,
// and the dispatcher merges the list back. On the delete screen the marks in
// the names say which manufacturers go.
#include <cstdint>
#include <string>

#include "symbols/data/lists.h"
#include "symbols/data/records.h"
#include "symbols/screens/screens.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/date.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/field.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"
#include "toolkit/text/numbers.h"
#include "toolkit/text/text.h"

namespace {

constexpr int kPlaces = kMaxManufacturers;  // a place for each on the list
constexpr size_t kPlaceNameWidth = 17;

int PlaceColumn(int k) { return 1 + ((k - 1) / 20) * 20; }
int PlaceRow(int k) { return 4 + (k - 1) % 20; }

// An entry's name in its marked or unmarked colours, at most width
// characters of it.
void ShowEntryName(int col, int row, SymbolNode* entry, size_t width) {
    const std::string& name = entry->record.name;
    if (IsMarked(name))
        WriteAt(col, row, TitleAttr(), DisplayName(name).substr(0, width));
    else
        WriteAt(col, row, LabelAttr(), std::string_view(name).substr(0, width));
}

SymbolNode* Entry(SymbolNode* head, int n) {
    SymbolNode* node = head->next;
    for (int k = 1; k < n && node; ++k) node = node->next;
    return node;
}

}  // namespace

void ShowManufacturerList(SymbolNode* first) {
    ClearRows(4, 23);
    int k = 1;
    for (SymbolNode* entry = first; entry && k <= kPlaces; entry = entry->next, ++k) {
        int c = PlaceColumn(k), r = PlaceRow(k);
        ShowEntryName(c + 3, r, entry, kPlaceNameWidth);
        GotoXY(c, r);
        WriteNumber(k, 2);
    }
}

void ShowListEntry(int col, int row, SymbolNode* entry) { ShowEntryName(col, row, entry, kNameCapacity); }

void ShowTitleLine(std::string_view text) {
    WriteAt(1, 3, TitleAttr(), std::string(80, ' '));
    WriteAt((80 - int(text.size())) / 2, 3, TitleAttr(), text);
}

bool AskRestoreDeleted(SymbolNode* head) {
    if (!ConfirmBox("Abandon Delete", "THIS OPTION ABORTS THE DELETE PROCEDURE & RESTORES DELETED ITEMS.",
                    "DO YOU WISH TO RESTORE ALL DELETED ITEMS Y/N ?"))
        return false;
    ClearAllMarks(head);
    return true;
}

std::string ReadNewManufacturer(SymbolNode* first) {
    WriteAt(1, 24, PromptAttr(),
            "                 PRESS Enter TO EXIT & SAVE, Esc TO ABORT, else                 ");
    WriteAt(24, 24, 15, "Enter");
    WriteAt(46, 24, 15, "Esc");
    WriteAt(1, 25, PromptAttr(),
            "           ENTER THE NAME OF THE MANUFACTURER TO ADD (no duplicates)            ");
    DrawBox(21, 1, 60, 3);
    WriteAt(1, 2, TitleAttr(), " ADDING ");
    WriteAt(23, 2, LabelAttr(), "MANUFACTURER TO ADD:");
    std::string name;
    bool duplicate;
    do {
        CommandKeys.Set({13, 27});
        name = InputField(44, 2, int(kMakerNameLength), "").substr(0, kNameCapacity);
        if (LastKey == 27 && changed) {
            name.clear();
            if (ConfirmBox("Abort Add", "THIS SELECTION WILL ERASE ANY NEWLY ADDED MANUFACTURERS.",
                           "DO YOU WISH TO ERASE NEW MANUFACTURERS Y/N ?")) {
                LastKey = 27;
                changed = false;  // the additions go with the list
            } else {
                LastKey = 0;
            }
        } else {
            name = UpperCase(name);
        }
        duplicate = !name.empty() && FindByName(first, name);
        if (duplicate) {
            WriteText("\a");
            MessageBox("DUPLICATE MANUFACTURER, RE-ENTER.");
        } else if (IsMarked(name)) {
            // A first byte above 127 is the deletion mark in memory: such a
            // name would be shown as added and then left out of the file.
            duplicate = true;
            WriteText("\a");
            MessageBox(kBadFirstCharacter);
        }
    } while (duplicate);
    return name;
}

void AddManufacturers(SymbolList& list, uint8_t& count) {
    ClearWindow();
    ShowDate(1, 1);
    if (count >= kPlaces) {
        WriteText("\a");
        MessageBox("CANNOT ADD ANY MORE MANUFACTURERS.");
        return;
    }
    do {
        // Each count is followed by a clear to the row's end, so a shorter
        // number leaves nothing of a longer one behind.
        GotoXY(63, 1);
        WriteText("MAKES IN LIST: ");
        WriteNumber(count);
        ClearToEndOfLine();
        GotoXY(65, 2);
        WriteText("YOU CAN ADD: ");
        WriteNumber(kPlaces - count);
        ClearToEndOfLine();
        WriteAt(1, 3, TitleAttr(), std::string(80, ' '));
        ShowManufacturerList(list.head->next);
        std::string name = ReadNewManufacturer(list.head->next);
        if (!name.empty()) {
            changed = true;
            LastKey = 0;  // Enter after a name goes on adding
            InsertSorted(list, SymbolRecord{name, ""});
            ++count;
        }
    } while (count < kPlaces && LastKey != 13 && LastKey != 27);
}

void DeleteManufacturers(SymbolList& list, uint8_t count) {
    SymbolNode* head = list.head;
    ClearWindow();
    ShowDate(1, 1);
    GotoXY(63, 1);
    WriteText("MAKES IN LIST: ");
    WriteNumber(count);
    WriteAt(1, 2, TitleAttr(), " DELETING ");
    ShowTitleLine("DELETE MANUFACTURERS & ALL ASSOCIATED MODELS");
    ShowManufacturerList(head->next);
    WriteAt(1, 25, PromptAttr(),
            "   ENTER NUMBER OF MAKE TO DELETE\\RESTORE, Enter = EXIT & SAVE, Esc = ABANDON,  ");
    WriteAt(44, 25, 15, "Enter");
    WriteAt(65, 25, 15, "Esc");
    uint8_t key;
    bool leave = false;
    do {
        CommandKeys.Set({13, 27});
        std::string text = InputField(1, 25, 2, "");
        key = LastKey;
        int32_t n = 0;
        if (ParseWholeNumber(text, n) && n >= 1 && n <= count) {
            key = 0;
            SymbolNode* entry = Entry(head, n);
            if (entry) {
                ToggleMark(entry->record.name);
                if (n <= kPlaces) ShowEntryName(PlaceColumn(n) + 3, PlaceRow(n), entry, kPlaceNameWidth);
            }
        }
        changed = AnyMarked(head);
        if (key == 27 && changed) {
            leave = AskRestoreDeleted(head);
            if (leave) changed = false;
        } else {
            leave = true;
        }
        if (changed && key == 13 &&
            !ConfirmBox("Delete Manufacturer & All Models",
                        "THIS WILL DELETE THE SELECTED MANUFACTURERS & MODELS.",
                        "DO YOU WANT TO DELETE THESE VEHICLES Y/N ?"))
            key = ' ';  // the screen stays
    } while (!(key == 27 && leave) && key != 13);
}
