// The console: the cell array and the PC's text output rules on it.
//
// Writing at the cursor follows the BIOS teletype rules inside the current
// window: wrap at the right edge, scroll at the bottom, CR, LF, BS and BEL
// obeyed. Everything here works on the array alone; the backend is asked to
// present it only before a key wait and at the few points that hand the
// terminal on.
#include "toolkit/screen/console.h"

#include <cstring>
#include <string>
#include <utility>

#include "toolkit/host/launch.h"

namespace {

struct ConsoleState {
    ConsoleBackend backend{};
    bool installed = false;
    uint8_t cells[kScreenBytes]{};
    int x1 = 1, y1 = 1, x2 = kScreenCols, y2 = kScreenRows;
    int cx = 1, cy = 1;                    // relative to the window
    uint8_t attr = 7;
    uint8_t startLine = 6, endLine = 7;
    int pendingScan = -1;                  // second half of an extended key
};

ConsoleState con;

// Outside the console's state: set before a backend is installed, or kept
// over a new one.
void (*keyWaitHook)() = nullptr;

void RunKeyWaitHook() {
    if (!keyWaitHook) return;
    void (*hook)() = keyWaitHook;
    keyWaitHook = nullptr;  // the hook's own key waits do not run it again
    hook();
}

int SplitExtended(int key) {
    if (key >= kExtendedKey) {
        con.pendingScan = (key - kExtendedKey) & 0xFF;
        return 0;
    }
    return key;
}

void NoOp() {}

uint8_t* Cell(int col, int row) { return &con.cells[((row - 1) * kScreenCols + (col - 1)) * 2]; }

void ScrollWindowUp() {
    for (int row = con.y1; row < con.y2; ++row)
        std::memcpy(Cell(con.x1, row), Cell(con.x1, row + 1), size_t(con.x2 - con.x1 + 1) * 2);
    for (int col = con.x1; col <= con.x2; ++col) {
        Cell(col, con.y2)[0] = ' ';
        Cell(col, con.y2)[1] = con.attr;
    }
}

void LineFeed() {
    if (con.y1 + con.cy - 1 < con.y2)
        ++con.cy;
    else
        ScrollWindowUp();
}

void PutChar(uint8_t ch) {
    switch (ch) {
    case 7: SoundBell(); return;
    case 8: if (con.cx > 1) --con.cx; return;
    case 10: LineFeed(); return;
    case 13: con.cx = 1; return;
    default: break;
    }
    uint8_t* cell = Cell(con.x1 + con.cx - 1, con.y1 + con.cy - 1);
    cell[0] = ch;
    cell[1] = con.attr;
    if (con.x1 + con.cx - 1 < con.x2) {
        ++con.cx;
    } else {
        con.cx = 1;
        LineFeed();
    }
}

}  // namespace

void InitConsole(const ConsoleBackend& backend) {
    con = ConsoleState{};
    con.backend = backend;
    if (!con.backend.present) con.backend.present = NoOp;
    if (!con.backend.bell) con.backend.bell = NoOp;
    if (!con.backend.suspend) con.backend.suspend = NoOp;
    if (!con.backend.resume) con.backend.resume = NoOp;
    con.installed = true;
    // A child program is given the terminal this backend holds.
    SetChildTerminalHooks(SuspendConsole, ResumeConsole);
    for (int i = 0; i < kScreenBytes; i += 2) {
        con.cells[i] = ' ';
        con.cells[i + 1] = 7;
    }
    if (backend.monochrome) {
        con.startLine = 12;
        con.endLine = 13;
    }
}

uint8_t* ScreenCells() { return con.cells; }

void SetWindow(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || x1 > x2 || x2 > kScreenCols || y1 < 1 || y1 > y2 || y2 > kScreenRows) return;
    con.x1 = x1;
    con.y1 = y1;
    con.x2 = x2;
    con.y2 = y2;
    con.cx = 1;
    con.cy = 1;
}

void GotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > con.x2 - con.x1 + 1 || y > con.y2 - con.y1 + 1) return;
    con.cx = x;
    con.cy = y;
}

int WhereX() { return con.cx; }
int WhereY() { return con.cy; }
int WindowLeft() { return con.x1; }
int WindowTop() { return con.y1; }
int WindowRight() { return con.x2; }
int WindowBottom() { return con.y2; }

void ClearWindow() {
    for (int row = con.y1; row <= con.y2; ++row)
        for (int col = con.x1; col <= con.x2; ++col) {
            Cell(col, row)[0] = ' ';
            Cell(col, row)[1] = con.attr;
        }
    con.cx = 1;
    con.cy = 1;
}

void ClearToEndOfLine() {
    int row = con.y1 + con.cy - 1;
    for (int col = con.x1 + con.cx - 1; col <= con.x2; ++col) {
        Cell(col, row)[0] = ' ';
        Cell(col, row)[1] = con.attr;
    }
}

void TextColor(uint8_t c) { con.attr = uint8_t((con.attr & 0x70) | (c & 0x0F) | (c > 15 ? 0x80 : 0)); }

void TextBackground(uint8_t c) { con.attr = uint8_t((con.attr & 0x8F) | ((c & 7) << 4)); }

uint8_t TextAttr() { return con.attr; }

void WriteText(std::string_view text) {
    for (char ch : text) PutChar(uint8_t(ch));
}

void WriteLine(std::string_view text) {
    WriteText(text);
    PutChar(13);
    PutChar(10);
}

void WriteNumber(long value, int width) {
    std::string digits = std::to_string(value);
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), ' ');
    WriteText(digits);
}

uint8_t ReadKey() {
    if (con.pendingScan >= 0) {
        uint8_t scan = uint8_t(con.pendingScan);
        con.pendingScan = -1;
        return scan;
    }
    RunKeyWaitHook();
    con.backend.present();
    return uint8_t(SplitExtended(con.backend.readKey()));
}

bool ReadKeyWithin(int timeoutMs, uint8_t& key) {
    if (con.pendingScan >= 0) {
        key = ReadKey();
        return true;
    }
    RunKeyWaitHook();
    con.backend.present();
    int got = con.backend.readKeyWithin ? con.backend.readKeyWithin(timeoutMs < 0 ? 0 : timeoutMs) : kNoKey;
    if (got < 0) return false;
    key = uint8_t(SplitExtended(got));
    return true;
}

void AtNextKeyWait(void (*hook)()) { keyWaitHook = hook; }

void SoundBell() { con.backend.bell(); }

void SetCursorLines(uint8_t startLine, uint8_t endLine) {
    con.startLine = startLine;
    con.endLine = endLine;
}

uint8_t CursorStartLine() { return con.startLine; }
uint8_t CursorEndLine() { return con.endLine; }

int VideoMode() { return con.backend.monochrome ? 7 : 3; }

void Today(int& year, int& month, int& day) {
    if (con.backend.today) {
        con.backend.today(year, month, day);
        return;
    }
    year = 1992;
    month = 1;
    day = 17;
}

void PresentScreen() {
    if (con.installed) con.backend.present();
}

void SuspendConsole() {
    con.backend.present();
    con.backend.suspend();
}

void ResumeConsole() { con.backend.resume(); }


