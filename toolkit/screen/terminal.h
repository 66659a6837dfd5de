// The terminal backend: the console's cells shown on the terminal the
// program runs in, and its keys read from there.
//
// Our own renderer, no curses. The terminal is put in raw mode (signals
// from Ctrl-C and Ctrl-Z stay on); before every key wait the cells are
// compared with a shadow of what the terminal shows and only the changed
// cells are sent, as cursor positions, SGR attributes and glyphs, in one
// write. The glyphs go as UTF-8 where the locale's character set is UTF-8;
// otherwise box drawing goes in the terminal's own line-drawing set and
// everything else as the nearest ASCII, so that no screen turns to garbage.
// Typed characters are read the same way: as UTF-8 where the screen goes as
// UTF-8 or the locale is UTF-8, else as the locale's single-byte set
// (keys.h). The 80x25 screen sits at the top left of a larger terminal; a
// smaller one is asked to grow. No alternate screen: what a program leaves
// on the screen stays there, and the shell prompt follows at its cursor.
//
// Every way out puts the terminal back as it was found: the normal end
// (atexit), the fatal report (RestoreConsole), SIGINT, SIGTERM, SIGHUP and
// the crash signals (restored, a line naming the signal, then the signal's
// own action), the terminal going away (status 1). Ctrl-Z leaves raw mode until the program is
// continued and repaints then.
//
// The renderer below the backend is pure (what the terminal shows + the
// cells -> the bytes to send), for the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/screen/console.h"

// Install the terminal backend with InitConsole, using the current settings
// (display mode, blink, Esc wait) and the environment (TERM, NO_COLOR,
// COLORTERM, AUTORATE_CHARSET, the locale). Called once, after LoadSettings.
void StartTerminal();

// Whether standard input and output are a terminal, which the screens need.
bool HaveTerminal();

// The exit status of a program started without a terminal: none of the
// run-time error numbers, nor 1 or 2, which the options and commands use.
constexpr int kNoTerminalStatus = 69;

// A program's last word (the fatal report), once the terminal is handed
// back: on a line of its own below the last screen, so that it stays in
// view after the program has ended, and on standard error as well unless
// that is the same terminal. Without the terminal backend, standard error.
// The notices held at the start (console.h) come first, each on its line,
// when the terminal is handed back; one said on standard error when it
// arose is not said there again.
void ReportAtEnd(std::string_view line);

// The backend record StartTerminal installs.
ConsoleBackend TerminalBackend();

// --- the renderer -----------------------------------------------------------

// How the glyphs are sent: as UTF-8; box drawing in the DEC special
// graphics set (ESC ( 0, which xterm, tmux, screen, the Linux console and
// the VT100's descendants all have) and the rest as ASCII; or ASCII alone.
enum class Charset : uint8_t { Utf8, LineDrawing, Ascii };

// How the cells are to look on this terminal.
struct TerminalLook {
    bool monochrome = false;        // video mode 7: the monochrome adapter's attributes
    bool eightColours = false;      // bright foreground as bold + 30-37 instead of 90-97
    bool brightBackground = false;  // attribute bit 7 as a bright background, not blink
    bool linuxConsole = false;      // cursor shapes in the Linux console's own sequences
    Charset charset = Charset::Utf8;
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

// The character set from AUTORATE_CHARSET when it names one (utf-8,
// line-drawing, ascii), else from the locale's codeset (nl_langinfo): UTF-8
// as it is, anything else in line drawing where the terminal has it.
Charset ChooseCharset(std::string_view term, std::string_view codeset, std::string_view forced);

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
    bool graphics = false;  // the DEC special graphics set is in force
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

// The request shown on a terminal smaller than 80x25, as the lines that fit
// cols x rows: always the size needed, the size there is where room allows.
std::vector<std::string> TooSmallText(int cols, int rows);
// The same as bytes to send: the terminal cleared, the lines at the top left.
std::string TooSmallFrame(int cols, int rows);
