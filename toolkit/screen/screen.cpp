// Screen primitives, key reading and the date, on the console's cell array.
//
// WriteAt stores straight into the cells: the cursor and the current
// attribute are untouched, and a text runs on over the row's end into the
// next row.
#include "toolkit/screen/screen.h"

#include <cstdint>
#include <string>

#include "toolkit/screen/console.h"
#include "toolkit/screen/display.h"
#include "toolkit/text/text.h"

KeySet AllowedChars;
KeySet CommandKeys;
uint8_t LastKey = 0;
std::string CurrentDate;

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

uint8_t ReadAllowedKey() {
    for (;;) {
        LastKey = 0;
        uint8_t ch = ReadKey();
        if (ch == 0) LastKey = ReadKey();
        ch = uint8_t(UpperAscii(char(ch)));
        if (AllowedChars.Has(ch) || CommandKeys.Has(LastKey)) return ch;
        WriteText("\a");
    }
}

uint8_t ReadYesNoKey(int col, int row) {
    GotoXY(col, row);
    ShowCursor();
    AllowedChars.Set({13, 27, 'N', 'Y'});
    uint8_t ch = ReadAllowedKey();
    HideCursor();
    return ch;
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

void EnterDate() {
    CurrentDate.clear();
    int year = 0, month = 0, day = 0;
    Today(year, month, day);
    auto part = [](int value) { return NumberText(value).substr(0, 2); };
    int yy = year < 2000 ? year - 1900 : year - 2000;
    CurrentDate = part(month) + "/" + part(day) + "/" + part(yy);
    ClearArea(7, 4, 14, 4);
    WriteAt(7, 4, ValueAttr(), CurrentDate);
}

void ShowDate(int col, int row) {
    WriteAt(col, row, LabelAttr(), "DATE: ");
    WriteAt(col + 6, row, ValueAttr(), CurrentDate);
}

bool ParseWholeNumber(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return false;
        magnitude = magnitude * base + digit;
        if (magnitude > (int64_t(1) << 32)) return false;
    }
    if (base == 16) {
        // Hexadecimal is a 32-bit pattern: "$FFFFFFFF" reads as -1.
        if (magnitude > 0xFFFFFFFFLL) return false;
        uint32_t bits = uint32_t(magnitude);
        value = int32_t(negative ? 0u - bits : bits);
        return true;
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result < INT32_MIN || result > INT32_MAX) return false;
    value = int32_t(result);
    return true;
}

std::string NumberText(long value, int width) {
    std::string digits = std::to_string(value);
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), ' ');
    return digits;
}

