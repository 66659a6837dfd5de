// The terminal's renderer, below the backend and pure: what the terminal
// shows and the cells in, the bytes to send out (terminal_frame.cpp); for
// the backend, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/screen/console.h"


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
