// The console: an 80x25 screen of character/attribute cells, the current
// window, cursor and attribute, writing at the cursor, key reading, the bell,
// the cursor shape, the video mode and the system date.
//
// Positions are 1-based (column, row). The cursor is relative to the window;
// WriteAt and the save slot address the cell array absolutely. The array is
// 4000 bytes, row-major, character byte then attribute byte, exactly as the
// PC's video buffer.
//
// What the array looks like to a person is the business of a backend: the
// terminal backend (terminal.h) for people, the scripted backend (script.h)
// for tests. A backend is a record of procedures; the console calls it to
// present the screen before every key wait and to read keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenCols * kScreenRows * 2;

// A key as a backend delivers it: 0-255 is an ordinary character, and
// kExtendedKey + scan code an extended key (read as 0, then the scan code).
constexpr int kExtendedKey = 256;
// What a timed key read gives when the time ran out with no key.
constexpr int kNoKey = -1;

struct ConsoleBackend {
    void (*present)();                     // show the cells, cursor and shape as they are now
    int (*readKey)();                      // wait for one key
    void (*bell)();                        // character 7
    void (*suspend)();                     // hand the terminal to a child program
    void (*resume)();                      // take it back; the next present repaints all
    void (*today)(int& year, int& month, int& day);
    bool monochrome;                       // video mode 7
    // Wait at most timeoutMs for one key (0: only what is typed already);
    // kNoKey when none came. A backend without it has no keys to give early.
    int (*readKeyWithin)(int timeoutMs) = nullptr;
};

// Install a backend; the screen becomes blank in attribute 7, the window the
// whole screen, the cursor (1, 1), the shape an underline.
void InitConsole(const ConsoleBackend& backend);

// --- the screen -----------------------------------------------------------
uint8_t* ScreenCells();                    // the 4000 bytes
void SetWindow(int x1, int y1, int x2, int y2);
void GotoXY(int x, int y);                 // within the window
int WhereX();                              // cursor, relative to the window
int WhereY();
int WindowLeft();
int WindowTop();
int WindowRight();
int WindowBottom();
void ClearWindow();                        // ClrScr
void ClearToEndOfLine();                   // ClrEol
void TextColor(uint8_t c);                 // foreground c mod 16, blink when c > 15
void TextBackground(uint8_t c);            // background c mod 8
uint8_t TextAttr();
void WriteText(std::string_view text);     // at the cursor, control characters obeyed
void WriteLine(std::string_view text);     // the same, then CR LF
void WriteNumber(long value, int width = 0);

// --- the keyboard, the bell, the cursor shape, the video mode, the date ---
uint8_t ReadKey();                         // 0 for an extended key, then the scan code
// A key if one comes within timeoutMs (0: one typed already), read as
// ReadKey reads it: true with the key (0 for an extended key, whose scan
// code the next ReadKey gives at once), false when the time ran out. For
// the waits that go on by themselves, such as a printer's.
bool ReadKeyWithin(int timeoutMs, uint8_t& key);
// The hook runs once, at the start of the next key wait, timed or not (the
// screen the person is to see is drawn by then), and is then forgotten.
// Installing a backend does not forget it.
void AtNextKeyWait(void (*hook)());
void SoundBell();
void SetCursorLines(uint8_t startLine, uint8_t endLine);
uint8_t CursorStartLine();
uint8_t CursorEndLine();
int VideoMode();                           // 7 monochrome, 3 colour
void Today(int& year, int& month, int& day);

// Present the screen now (before a child runs, at exit).
void PresentScreen();
// Hand the terminal over to a child program and take it back.
void SuspendConsole();
void ResumeConsole();

// The notices held for the screens: toolkit/host/notices.h.
