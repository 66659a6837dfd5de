// The model pick lists: the edit list (selection C), which opens the symbol
// grid on the model picked, and the delete list (selection E), which toggles
// the deletion mark of the model picked; and the page drawing and paging
// legend both share.
//
// A page holds 40 entries in two columns of 20, numbered from 1 on every
// page; entry n of page p (pages from 0) is the list's entry p * 40 + n.
// The number field ends by itself when two digits are typed; one digit
// needs Enter. A number ended by a paging key is ignored: the page turns and
// nothing is picked, so a number is only ever taken on the page it was
// typed against.
//
// Both screens change the list in memory only; the dispatcher rewrites the
// manufacturer's models afterwards when `changed` is set.
#include <cstdint>
#include <string>

#include "symbols/data/lists.h"
#include "symbols/screens/screens.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/field.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/keys.h"
#include "toolkit/screen/screen.h"
#include "toolkit/text/numbers.h"

namespace {

constexpr int kPerPage = 40;

struct Paging {
    int pages = 1;
    int lastPage = 0;
    int page = 0;
};

Paging StartPaging(uint16_t count) {
    Paging p;
    p.pages = count / kPerPage + (count % kPerPage != 0 ? 1 : 0);
    if (p.pages < 1) p.pages = 1;
    p.lastPage = p.pages - 1;
    return p;
}

// Turns the page for a paging key; false for any other ending key.
bool TurnPage(Paging& p, uint8_t key) {
    switch (key) {
    case kScanPgUp: p.page = p.page == 0 ? p.lastPage : p.page - 1; return true;
    case kScanPgDn: p.page = (p.page + 1) % p.pages; return true;
    case kScanHome: p.page = 0; return true;
    case kScanEnd: p.page = p.lastPage; return true;
    default: return false;
    }
}

void ShowListHeading(std::string_view manufacturer, uint16_t count) {
    GotoXY(62, 1);
    WriteText("MODELS IN LIST: ");
    WriteNumber(count, 3);
    WriteAt(50, 2, ValueAttr(), "MANUFACTURER: " + std::string(manufacturer));
}

void ShowPageLine(const Paging& p) {
    GotoXY(1, 2);
    WriteText("Page ");
    WriteNumber(p.page + 1, 3);
    WriteText(" of ");
    WriteNumber(p.pages, 3);
}

void ShowEditLegend() {
    WriteAt(1, 24, PromptAttr(),
            "       ENTER NUMBER OF MODEL TO EDIT, Enter = EXIT & SAVE, Esc = ABANDON,       ");
    WriteAt(39, 24, 15, "Enter");
    WriteAt(60, 24, 15, "Esc");
}

void ShowDeleteLegend() {
    WriteAt(1, 24, PromptAttr(),
            "   ENTER NUMBER OF MODEL TO DELETE\\RESTORE, Enter = EXIT & SAVE, Esc = ABANDON, ");
    WriteAt(45, 24, 15, "Enter");
    WriteAt(66, 24, 15, "Esc");
}

// The number field over the legend. Gives the number picked on the page
// (1 to shown), or 0; the ending key is in LastKey, the page turned for a
// paging key.
int ReadPick(Paging& p, int shown, uint8_t& endingCode) {
    CommandKeys.Set({13, 27, kScanHome, kScanPgUp, kScanEnd, kScanPgDn});
    std::string text = InputField(1, 24, 2, "").substr(0, 2);
    uint8_t key = LastKey;
    if (TurnPage(p, key)) return 0;
    endingCode = key;
    int32_t n = 0;
    if (!ParseWholeNumber(text, n) || n < 1 || n > shown) return 0;
    return int(n);
}

SymbolNode* EntryAt(SymbolNode* head, long position) {
    SymbolNode* node = head;
    for (long k = 0; k < position && node; ++k) node = node->next;
    return node;
}

}  // namespace

int ShowModelPage(SymbolNode* head, int page) {
    int column = 5, row = 4, shown = 0;
    SymbolNode* node = EntryAt(head, long(page) * kPerPage + 1);
    while (node && shown < kPerPage) {
        const std::string& name = node->record.name;
        GotoXY(column - 4, row);
        WriteNumber(shown + 1, 3);
        if (IsMarked(name))
            WriteAt(column, row, TitleAttr(), DisplayName(name));
        else
            WriteAt(column, row, LabelAttr(), std::string_view(name).substr(0, kNameCapacity));
        ++shown;
        if (++row > 23) {
            column += 40;
            row = 4;
        }
        node = node->next;
    }
    return shown;
}

void ShowPagingLegend() {
    WriteAt(1, 25, PromptAttr(),
            "   PgUp = PRIOR PAGE, PgDn = NEXT PAGE, Home = TOP OF LIST, End = END OF LIST   ");
    WriteAt(4, 25, 15, "PgUp");
    WriteAt(23, 25, 15, "PgDn");
    WriteAt(41, 25, 15, "Home");
    WriteAt(61, 25, 15, "End");
}

void EditModels(SymbolList& list, std::string_view manufacturer, uint16_t count) {
    Paging p = StartPaging(count);
    uint8_t endingCode = 0;
    ShowListHeading(manufacturer, count);
    ShowEditLegend();
    ShowPagingLegend();
    do {
        ClearRows(4, 23);
        ShowPageLine(p);
        int shown = ShowModelPage(list.head, p.page);
        int n = ReadPick(p, shown, endingCode);
        if (n > 0) {
            changed = true;
            SymbolNode* entry = EntryAt(list.head, long(p.page) * kPerPage + n);
            ShowModelHeader(manufacturer);
            GotoXY(8, 12);
            ClearToEndOfLine();
            WriteAt(8, 12, ValueAttr(), entry->record.name);
            ClearRows(24, 24);
            EditSymbolGrid(16, entry->record.symbols);
            endingCode = LastKey;
            ShowEditLegend();
            ShowPagingLegend();
        }
        if (endingCode == 27 && changed &&
            !ConfirmBox("Abort Edit", "THIS OPTION ABORTS THE EDIT PROCESS.",
                        "DO YOU WANT TO ABORT EDITING Y/N ?"))
            endingCode = 0;
    } while (endingCode != 13 && endingCode != 27);
    // The edited symbols stay in the list, which the dispatcher frees unwritten.
    if (endingCode == 27) changed = false;
}

void DeleteModels(SymbolList& list, std::string_view manufacturer, uint16_t count) {
    Paging p = StartPaging(count);
    int drawnPage = -1, shown = 0;
    uint8_t endingCode = 0;
    bool done = false;
    ShowListHeading(manufacturer, count);
    ShowDeleteLegend();
    ShowPagingLegend();
    do {
        ShowPageLine(p);
        if (p.page != drawnPage) {
            ClearRows(4, 23);
            shown = ShowModelPage(list.head, p.page);
            drawnPage = p.page;
        }
        int n = ReadPick(p, shown, endingCode);
        if (n > 0) {
            changed = true;
            endingCode = 0;
            SymbolNode* entry = EntryAt(list.head, long(p.page) * kPerPage + n);
            ToggleMark(entry->record.name);
            if (n <= 20)
                ShowListEntry(5, n + 3, entry);
            else
                ShowListEntry(45, n - 17, entry);
        }
        if (endingCode == 27) {
            // With marks the agent is asked; "Y" clears every mark, and the
            // unmarked models are still rewritten.
            if (!changed || AskRestoreDeleted(list.head))
                done = true;
            else
                endingCode = 0;
        }
    } while (!done && endingCode != 13);
}
