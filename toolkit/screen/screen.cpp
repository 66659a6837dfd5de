// Screen primitives on the console's cell array.
//
// WriteAt stores straight into the cells: the cursor and the current
// attribute are untouched, and a text runs on over the row's end into the
// next row.
#include "toolkit/screen/screen.h"

#include <cstdint>
#include <string>

#include "toolkit/screen/console.h"
#include "toolkit/screen/display.h"

void ClearRows(int top, int bottom) {
    SetWindow(1, top, 80, bottom);   // ignored if the rows are out of order
    ClearWindow();
    SetWindow(1, 1, 80, 25);
}

void ClearArea(int x1, int y1, int x2, int y2) {
    SetWindow(x1, y1, x2, y2);
    ClearWindow();
    SetWindow(1, 1, 80, 25);
}

void WriteAt(int col, int row, uint8_t attr, std::string_view text) {
    if (text.size() > 80) text = text.substr(0, 80);
    long cell = long(row - 1) * 80 + (col - 1);
    uint8_t* cells = ScreenCells();
    for (char ch : text) {
        if (cell >= 0 && cell < 2000) {
            cells[cell * 2] = uint8_t(ch);
            cells[cell * 2 + 1] = attr;
        }
        ++cell;
    }
}

void SetCursorShape(uint8_t startLine, uint8_t endLine) { SetCursorLines(startLine, endLine); }

void ShowCursor() { SetCursorShape(0, display.colour ? 7 : 13); }

void HideCursor() { SetCursorShape(32, 0); }

void DrawBox(int x1, int y1, int x2, int y2) {
    SetWindow(x1, y1, x2, y2);
    ClearWindow();
    SetWindow(1, 1, 80, 25);
    auto put = [](int col, int row, char ch) {
        GotoXY(col, row);
        WriteText(std::string_view(&ch, 1));
    };
    put(x1, y1, char(201));
    put(x2, y1, char(187));
    put(x1, y2, char(200));
    put(x2, y2, char(188));
    for (int col = x1 + 1; col <= x2 - 1; ++col) {
        put(col, y1, char(205));
        put(col, y2, char(205));
    }
    for (int row = y1 + 1; row <= y2 - 1; ++row) {
        put(x1, row, char(186));
        put(x2, row, char(186));
    }
}

void PleaseWait() {
    TextBackground(7);
    TextColor(0);
    DrawBox(32, 12, 47, 14);
    GotoXY(33, 13);
    TextColor(128);
    WriteText(" PLEASE WAIT. ");
    TextBackground(uint8_t(colours.textBg / 16));
    TextColor(15);
    PresentScreen();  // what follows may take a while: the notice is seen first
}
