// The terminal renderer: what the terminal shows and the cells in, the
// bytes that bring it up to date out. No system calls here.
//
// Sequences are plain ECMA-48/xterm: CUP to move, SGR for attributes, ED
// to clear on a full repaint, DECTCEM to hide the cursor and DECSCUSR for
// its shape (the Linux console has its own CSI ? n c for that). After the
// last column the terminal's cursor position is taken as unknown, since
// terminals differ in where a wrap leaves it. Without UTF-8, ESC ( 0 and
// ESC ( B switch the line-drawing set in and out where it changes; no
// frame ends with it in force.
#include "toolkit/screen/terminal_frame.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "toolkit/screen/terminal.h"
#include "toolkit/text/cp437.h"
#include "toolkit/text/text.h"

namespace {

// BIOS colour order is blue-green-red from bit 0; ANSI's is red-green-blue.
int AnsiColour(int bios) { return ((bios & 1) << 2) | (bios & 2) | ((bios & 4) >> 2); }

bool TermWithoutColours(std::string_view term) {
    if (term.empty() || term == "dumb" || term == "unknown") return true;
    if (term.ends_with("-m") || term.ends_with("-mono") || term.find("-m-") != std::string_view::npos) return true;
    return term.starts_with("vt") && term.find("color") == std::string_view::npos;  // vt52, vt100, vt220, ...
}

// Terminals known to take SGR 90-97. The rest get bold + 30-37, which
// every colour terminal understands.
bool TermWithSixteenColours(std::string_view term) {
    for (std::string_view part : {"256color", "16color", "direct", "truecolor", "24bit"})
        if (term.find(part) != std::string_view::npos) return true;
    for (std::string_view family :
         {"xterm", "rxvt", "urxvt", "tmux", "screen", "alacritty", "kitty", "foot", "st-", "wezterm",
          "konsole", "gnome", "vte", "putty", "iterm", "mintty", "contour", "ghostty", "ms-terminal"})
        if (term.starts_with(family)) return true;
    return term == "st";
}

void AppendNumber(std::string& out, int n) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (length > 0) out += digits[--length];
}

void MoveTo(std::string& out, int col, int row) {
    out += "\x1b[";
    AppendNumber(out, row);
    if (col != 1) {
        out += ';';
        AppendNumber(out, col);
    }
    out += 'H';
}

// SGR for the change from one style to another, as few parameters as do it.
void ChangeStyle(std::string& out, const CellStyle& from, const CellStyle& to) {
    if (from.fg == to.fg && from.bg == to.bg && from.bold == to.bold && from.underline == to.underline &&
        from.blink == to.blink && from.reverse == to.reverse)
        return;
    char separator = '[';
    auto add = [&out, &separator](int code) {
        out += separator;
        AppendNumber(out, code);
        separator = ';';
    };
    out += '\x1b';
    if (from.bold != to.bold) add(to.bold ? 1 : 22);
    if (from.underline != to.underline) add(to.underline ? 4 : 24);
    if (from.blink != to.blink) add(to.blink ? 5 : 25);
    if (from.reverse != to.reverse) add(to.reverse ? 7 : 27);
    if (from.fg != to.fg) add(to.fg);
    if (from.bg != to.bg) add(to.bg);
    out += 'm';
}

// Whether a cell is drawn from the DEC special graphics set.
bool InGraphics(uint8_t ch, const CellStyle& style, const TerminalLook& look) {
    return look.charset == Charset::LineDrawing && !style.blank && Cp437Narrow(ch).graphic != 0;
}

// The bytes of a cell's glyph within its set (a letter in the graphics set).
std::string_view Glyph(uint8_t ch, const CellStyle& style, const TerminalLook& look) {
    if (style.blank) return " ";
    if (look.charset == Charset::Utf8) return Cp437Utf8(ch);
    const NarrowGlyph& g = Cp437Narrow(ch);
    return {look.charset == Charset::LineDrawing && g.graphic ? &g.graphic : &g.ascii, 1};
}

void PutGlyph(std::string& out, TerminalView& view, const TerminalLook& look, uint8_t ch, const CellStyle& style) {
    bool graphics = InGraphics(ch, style, look);
    if (graphics != view.graphics) {
        out += graphics ? "\x1b(0" : "\x1b(B";
        view.graphics = graphics;
    }
    out += Glyph(ch, style, look);
}

void ChangeShape(std::string& out, CursorShape from, CursorShape to, bool linuxConsole) {
    if (from == to) return;
    if (to == CursorShape::Hidden) {
        out += "\x1b[?25l";
        return;
    }
    if (from == CursorShape::Hidden || from == CursorShape::Unknown) out += "\x1b[?25h";
    if (linuxConsole)
        out += to == CursorShape::Block ? "\x1b[?6c" : "\x1b[?2c";
    else
        out += to == CursorShape::Block ? "\x1b[2 q" : "\x1b[4 q";
}

}  // namespace

TerminalLook ChooseLook(std::string_view term, std::string_view noColor, std::string_view colorTerm,
                        std::string_view displayMode, bool brightBackground) {
    TerminalLook look;
    look.brightBackground = brightBackground;
    look.linuxConsole = term == "linux" || term.starts_with("linux-");
    if (displayMode == "monochrome")
        look.monochrome = true;
    else if (displayMode == "colour" || displayMode == "color")
        look.monochrome = false;
    else
        look.monochrome = !noColor.empty() || TermWithoutColours(term);
    look.eightColours = !TermWithSixteenColours(term) && colorTerm.empty();
    return look;
}

CellStyle StyleFor(uint8_t attr, const TerminalLook& look) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    bool bit7 = (attr & 0x80) != 0;
    CellStyle style;
    if (look.monochrome) {
        // The monochrome adapter: black on black shows nothing, a light grey
        // background is reverse video, colour 1 is underlined, 8-15 intense.
        if ((attr & 0x77) == 0) {
            style.blank = true;
            return style;
        }
        if (bg == 7)
            style.reverse = true;
        else
            style.underline = (fg & 7) == 1;
        style.bold = (fg & 8) != 0;
        style.blink = bit7;
        return style;
    }
    if (look.eightColours) {
        style.fg = uint8_t(30 + AnsiColour(fg & 7));
        style.bold = (fg & 8) != 0;
    } else {
        style.fg = uint8_t(((fg & 8) ? 90 : 30) + AnsiColour(fg & 7));
    }
    style.bg = uint8_t(40 + AnsiColour(bg));
    if (bit7) {
        if (look.brightBackground)
            style.bg = uint8_t(style.bg + 60);
        else
            style.blink = true;
    }
    return style;
}

CursorShape ShapeFor(uint8_t startLine, uint8_t endLine) {
    if (startLine & 0x20) return CursorShape::Hidden;
    return startLine + 1 >= endLine ? CursorShape::Underline : CursorShape::Block;
}

namespace {

// The terminal's cursor brought to (col, row). A short run of unchanged
// cells in the style in force is cheaper sent again than jumped over.
void ReachCell(const TerminalView& view, const TerminalLook& look, const Frame& frame, int row, int col,
               std::string& out) {
    bool refill = view.row == row && view.col > 0 && view.col < col;
    size_t refillBytes = 0;
    for (int c = view.col; refill && c < col; ++c) {
        size_t gap = size_t((row - 1) * kScreenCols + (c - 1)) * 2;
        CellStyle gapStyle = StyleFor(frame.cells[gap + 1], look);
        refill = gapStyle == view.style && InGraphics(frame.cells[gap], gapStyle, look) == view.graphics;
        refillBytes += Glyph(frame.cells[gap], gapStyle, look).size();
        refill = refill && refillBytes < 6;
    }
    if (!refill) {
        MoveTo(out, col, row);
        return;
    }
    for (int c = view.col; c < col; ++c) {
        size_t gap = size_t((row - 1) * kScreenCols + (c - 1)) * 2;
        out += Glyph(frame.cells[gap], view.style, look);
    }
}

// After the cells: ASCII in force, the cursor where the frame has it and
// in its shape.
void PlaceCursor(TerminalView& view, const TerminalLook& look, const Frame& frame, std::string& out) {
    // Whatever is written next without the renderer (the request to enlarge
    // the terminal, the last word, a child program) must find ASCII in force.
    if (view.graphics) {
        out += "\x1b(B";
        view.graphics = false;
    }
    int col = frame.col < 1 ? 1 : frame.col > kScreenCols ? kScreenCols : frame.col;
    int row = frame.row < 1 ? 1 : frame.row > kScreenRows ? kScreenRows : frame.row;
    if (view.col != col || view.row != row) {
        MoveTo(out, col, row);
        view.col = col;
        view.row = row;
    }
    CursorShape shape = ShapeFor(frame.startLine, frame.endLine);
    ChangeShape(out, view.shape, shape, look.linuxConsole);
    view.shape = shape;
}

}  // namespace

void BuildFrame(TerminalView& view, const TerminalLook& look, const Frame& frame, std::string& out) {
    if (!view.valid) {
        // Whatever was there (a child's output, a resize's reflow) goes.
        out += "\x1b[0m\x1b[H\x1b[2J";
        if (look.charset == Charset::LineDrawing) out += "\x1b(B";
        view.graphics = false;
        view.style = CellStyle{};
        view.col = 1;
        view.row = 1;
        view.shape = CursorShape::Unknown;
    }
    int cachedAttr = -1;  // runs of one attribute are the rule
    CellStyle style;
    for (int row = 1; row <= kScreenRows; ++row) {
        size_t rowStart = size_t(row - 1) * kScreenCols * 2;
        if (view.valid && std::memcmp(view.cells + rowStart, frame.cells + rowStart, kScreenCols * 2) == 0)
            continue;
        for (int col = 1; col <= kScreenCols; ++col) {
            size_t at = size_t((row - 1) * kScreenCols + (col - 1)) * 2;
            uint8_t ch = frame.cells[at], attr = frame.cells[at + 1];
            if (view.valid && view.cells[at] == ch && view.cells[at + 1] == attr) continue;
            if (attr != cachedAttr) {
                style = StyleFor(attr, look);
                cachedAttr = attr;
            }
            if (view.row != row || view.col != col) ReachCell(view, look, frame, row, col, out);
            ChangeStyle(out, view.style, style);
            view.style = style;
            PutGlyph(out, view, look, ch, style);
            view.cells[at] = ch;
            view.cells[at + 1] = attr;
            view.row = col < kScreenCols ? row : 0;
            view.col = col < kScreenCols ? col + 1 : 0;
        }
    }
    view.valid = true;
    PlaceCursor(view, look, frame, out);
}

Charset ChooseCharset(std::string_view term, std::string_view codeset, std::string_view forced) {
    auto is = [](std::string_view value, std::initializer_list<std::string_view> names) {
        for (std::string_view name : names)
            if (LowerCase(value) == name) return true;
        return false;
    };
    if (is(forced, {"utf-8", "utf8"})) return Charset::Utf8;
    if (is(forced, {"line-drawing", "vt100", "dec"})) return Charset::LineDrawing;
    if (is(forced, {"ascii"})) return Charset::Ascii;
    if (is(codeset, {"utf-8", "utf8"})) return Charset::Utf8;
    // The graphics set came with the VT100; every colour terminal named
    // here has it, and so do the VT100's own descendants. A terminal
    // without it would show letters for lines.
    if (TermWithSixteenColours(term) || term == "linux" || term.starts_with("linux-") || term.starts_with("vt1") ||
        term.starts_with("vt2") || term.starts_with("vt3") || term.starts_with("vt4") || term.starts_with("vt5"))
        return Charset::LineDrawing;
    return Charset::Ascii;
}

std::vector<std::string> TooSmallText(int cols, int rows) {
    std::string now = std::to_string(cols) + "x" + std::to_string(rows);
    // Longest first; the first that fits is taken, the last one cut to fit.
    const std::string wordings[] = {
        "Please enlarge the terminal to at least 80x25 (now " + now + ").",
        "Please enlarge the terminal to 80x25 (now " + now + ").",
        "Enlarge the terminal to 80x25 (now " + now + ").",
        "Needs 80x25, now " + now + ".",
        "Needs 80x25.",
    };
    size_t width = cols > 0 ? size_t(cols) : 1;
    size_t height = rows > 0 ? size_t(rows) : 1;
    std::vector<std::string> lines;
    for (const std::string& text : wordings) {
        // Words to lines; a word wider than a line is cut.
        lines.clear();
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            std::string word = text.substr(at, std::min(end - at, width));
            if (!lines.empty() && lines.back().size() + 1 + word.size() <= width)
                lines.back() += " " + word;
            else
                lines.push_back(word);
            at = end + 1;
        }
        if (lines.size() <= height) return lines;
    }
    lines.resize(height);
    return lines;
}

std::string TooSmallFrame(int cols, int rows) {
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    int row = 1;
    for (const std::string& line : TooSmallText(cols, rows)) {
        if (row > 1) MoveTo(out, 1, row);
        out += line;
        ++row;
    }
    return out;
}
