// The symbol grid: the one-row editor of a model's 20 yearly symbol codes,
// shared by the add-models screen and the edit pick list, and the small
// display routines around it (a symbol cell, a row of cells, the year labels
// and the grid's key legend).
//
// Year i (1 = 1975 ... 20 = 1994) has the cell that begins at column 4i - 3:
// two symbol columns and a marker column that shows "*" for high
// performance. A code above 127 is the plain code plus 127.
//
// A cursor key typed as the second key of a two-character symbol leaves the
// year's code as it was and then acts as it does as a first key; Left too
// goes back to the previous year, so every cursor key means the same thing
// wherever it is typed.
#include <cstdint>
#include <string>

#include "symbols/data/codes.h"
#include "symbols/data/layout.h"
#include "symbols/screens/screens.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/keys.h"
#include "toolkit/screen/screen.h"

namespace {

void PutChar(int col, int row, uint8_t attr, char ch) { WriteAt(col, row, attr, std::string(1, ch)); }

// The first key of a year: a one-character symbol, the start of a
// two-character one, "-", Enter, Esc or a cursor key.
void LoadFirstKeySets() {
    AllowedChars.Set({13, 27, '-'});
    AllowedChars.AddRange('1', '9');
    AllowedChars.AddRange('F', 'H');
    AllowedChars.AddRange('J', 'Z');
    CommandKeys.Set({kScanUp, kScanLeft, kScanRight, kScanDown});
}

// The second key after "1", "2" or "9": Enter or "*" end a one-digit symbol;
// the rest make a two-character one.
void LoadSecondKeySets(uint8_t first) {
    AllowedChars.Set({13, 27, '*'});
    if (first == '1') AllowedChars.AddRange('1', '9');
    if (first == '2') AllowedChars.AddRange('0', '4');
    if (first == '9') AllowedChars.AddRange('A', 'E');
}

}  // namespace

std::string YearHeader() {
    std::string header;
    // The last two digits of each model year.
    for (int year = kFirstYear; year < kFirstYear + kYears; ++year)
        header += " " + std::to_string(100 + year % 100).substr(1) + " ";
    return header;
}

void ShowSymbol(uint8_t code) { WriteText(SymbolCell(code)); }

// A record written by other means may hold fewer than 20 codes; the missing
// years show as blank cells.
void ShowSymbolRow(int row, std::string_view symbols) {
    for (int i = 1; i <= kYears; ++i) {
        GotoXY(4 * i - 3, row);
        ShowSymbol(size_t(i) <= symbols.size() ? uint8_t(symbols[size_t(i - 1)]) : uint8_t(' '));
    }
}

void ShowGridLegend() {
    WriteAt(1, 24, PromptAttr(),
            "                 TO END SYMBOL EDITING,   TO RE-ENTER MODEL NAME,               ");
    WriteAt(1, 25, PromptAttr(),
            "                     = NEXT SYMBOL,   = PRIOR SYMBOL,     = ABANDON             ");
    PutChar(16, 24, 15, char(25));
    PutChar(41, 24, 15, char(24));
    WriteAt(14, 25, 15, std::string("Enter/") + char(26));
    PutChar(37, 25, 15, char(27));
    WriteAt(55, 25, 15, "Esc");
}

void AskHighPerformance(int col, int row, uint8_t& code) {
    AllowedChars.Set({13, '*'});
    CommandKeys.Clear();
    GotoXY(col + 1, row);
    ShowCursor();
    if (ReadAllowedKey() == '*') {
        code = uint8_t(code + kHighPerformance);
        PutChar(col + 1, row, ValueAttr(), '*');
    } else {
        PutChar(col + 1, row, ValueAttr(), ' ');
    }
}

void EditSymbolGrid(int row, std::string& symbols) {
    // Every year needs its place, also in a short record from another writer.
    if (symbols.size() < size_t(kYears)) symbols.resize(size_t(kYears), '-');
    int i = 1, c = 1;
    WriteAt(1, 5, ValueAttr(), "ENTER THE SYMBOLS FOR THE YEARS SHOWN, or USE THE KEYS DISPLAYED BELOW");
    WriteAt(1, 6, ValueAttr(), "TO MOVE FROM YEAR TO YEAR.  ENTER \"-\" FOR NO SYMBOL.");
    WriteAt(1, 8, ValueAttr(),
            "AFTER ENTERING THE SYMBOL, PRESS \"*\" IF HIGH PERFORMANCE, else PRESS Enter.");
    ShowGridLegend();
    WriteAt(1, row - 1, TitleAttr(), YearHeader());
    ShowSymbolRow(row, symbols);
    do {
        LoadFirstKeySets();
        GotoXY(c, row);
        ShowCursor();
        uint8_t k1 = ReadAllowedKey();
        if (LastKey == 0 && k1 != 13 && k1 != 27) {
            PutChar(c, row, ValueAttr(), char(k1));
            uint8_t code = uint8_t(symbols[size_t(i - 1)]);
            bool keep = false;
            if (k1 == '1' || k1 == '2' || k1 == '9') {
                LoadSecondKeySets(k1);
                GotoXY(c + 1, row);
                uint8_t k2 = ReadAllowedKey();
                bool plain = LastKey == 0;
                if (plain && k2 != 13 && k2 != 27) PutChar(c + 1, row, ValueAttr(), char(k2));
                if (!plain || k2 == 27) {
                    keep = true;
                } else if (k2 == 13) {
                    code = k1;
                } else if (k2 == '*') {
                    code = uint8_t(k1 + kHighPerformance);
                } else {
                    code = uint8_t(SymbolCode(std::string{char(k1), char(k2)}));
                    AskHighPerformance(c + 1, row, code);
                }
            } else {
                code = k1;
                if (k1 == '-')
                    PutChar(c + 1, row, ValueAttr(), ' ');
                else
                    AskHighPerformance(c, row, code);
            }
            if (!keep) symbols[size_t(i - 1)] = char(code);
            GotoXY(c, row);
            ShowSymbol(uint8_t(symbols[size_t(i - 1)]));
        }
        if (LastKey == kScanLeft && i > 1) {
            --i;
            c -= 4;
        }
        if (LastKey == 0 || LastKey == kScanRight) {
            ++i;
            c += 4;
        }
        if (k1 == 27) LastKey = 27;
    } while (LastKey != 27 && LastKey != kScanUp && LastKey != kScanDown && i <= kYears);
    ClearRows(6, 7);
}
