// The terminal backend: the console's cells shown on the terminal the
// program runs in, and its keys read from there.
//
// Our own renderer, no curses. The terminal is put in raw mode (signals
// from Ctrl-C and Ctrl-Z stay on); before every key wait the cells are
// compared with a shadow of what the terminal shows and only the changed
// cells are sent, as cursor positions, SGR attributes and UTF-8 glyphs, in
// one write. The 80x25 screen sits at the top left of a larger terminal; a
// smaller one is asked to grow. No alternate screen: what a program leaves
// on the screen stays there, and the shell prompt follows at its cursor.
//
// Every way out puts the terminal back as it was found: the normal end
// (atexit), the fatal report (RestoreConsole), SIGINT, SIGTERM, SIGHUP and
// the crash signals (restored, then the signal's own action), the terminal
// going away (status 1). Ctrl-Z leaves raw mode until the program is
// continued and repaints then.
//
// The renderer below the backend is pure (what the terminal shows + the
// cells -> the bytes to send), for the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/console.h"

// Install the terminal backend with InitConsole, using the current settings
// (display mode, blink, Esc wait) and the environment (TERM, NO_COLOR,
// COLORTERM). Called once, after LoadSettings.
void StartTerminal();

// The backend record StartTerminal installs.
ConsoleBackend TerminalBackend();

// While held, SIGINT, SIGTERM and SIGHUP are noted, not obeyed; the last
// one noted is obeyed when the hold is released. Holds nest. A data file's
// rewrite holds them, so that Ctrl-C lets it finish.
void HoldInterrupts(bool hold);
// The handlers that make the hold work, alone: the terminal backend installs
// them with the rest of its own; a test of the hold on the scripted console
// installs these.
void CatchInterrupts();

// --- the renderer -----------------------------------------------------------

// How the cells are to look on this terminal.
struct TerminalLook {
    bool monochrome = false;        // video mode 7: the monochrome adapter's attributes
    bool eightColours = false;      // bright foreground as bold + 30-37 instead of 90-97
    bool brightBackground = false;  // attribute bit 7 as a bright background, not blink
    bool linuxConsole = false;      // cursor shapes in the Linux console's own sequences
};

// The look from the environment and the settings: displayMode is auto,
// colour or monochrome; noColor is $NO_COLOR, colorTerm $COLORTERM.
TerminalLook ChooseLook(std::string_view term, std::string_view noColor, std::string_view colorTerm,
                        std::string_view displayMode, bool brightBackground);

// The SGR state a cell is shown in. fg is 30-37, 90-97 or 39 (the
// terminal's own), bg 40-47, 100-107 or 49.
struct CellStyle {
    uint8_t fg = 39, bg = 49;
    bool bold = false, underline = false, blink = false, reverse = false;
    bool blank = false;  // not shown at all: the glyph is sent as a space
    bool operator==(const CellStyle&) const = default;
};

CellStyle StyleFor(uint8_t attr, const TerminalLook& look);

enum class CursorShape : int8_t { Unknown = -1, Hidden, Block, Underline };

// Start line 32 hides the cursor; a cursor that fills the lower two lines
// at most is an underline, anything taller a block.
CursorShape ShapeFor(uint8_t startLine, uint8_t endLine);

// What the terminal shows, as far as the renderer knows.
struct TerminalView {
    bool valid = false;  // false: nothing known, the next frame repaints all
    uint8_t cells[kScreenBytes]{};
    int col = 0, row = 0;  // the terminal's cursor, 1-based; 0 when unknown
    CellStyle style{};     // the SGR state last sent
    CursorShape shape = CursorShape::Unknown;
};

// What is to be shown: the cells and the program's cursor, absolute.
struct Frame {
    const uint8_t* cells;  // kScreenBytes
    int col, row;
    uint8_t startLine, endLine;
};

// Append to out the bytes that make the terminal show the frame, and update
// the view to match. Nothing is appended when the view already shows it.
void BuildFrame(TerminalView& view, const TerminalLook& look, const Frame& frame, std::string& out);

// The one line shown on a terminal smaller than 80x25.
std::string TooSmallFrame(int cols, int rows);
