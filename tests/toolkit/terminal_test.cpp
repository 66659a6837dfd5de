// The terminal renderer. Frames are played into a small terminal model (the
// sequences the renderer may use, nothing more) and what the model then
// shows is compared with the cells: so a test sees what a person would, in
// UTF-8 and on a terminal that takes only ASCII and its line-drawing set.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>
#include <string>

#include "toolkit/screen/terminal.h"
#include "toolkit/text/cp437.h"

namespace {

// One position of the model as a viewer would see it: a Unicode code point, not a CP437 byte, with
// the style that was in force when it was written.
struct ShownCell {
    char32_t glyph = U' ';
    CellStyle style{};
};

// An 80x25 terminal that understands CUP, ED 2, SGR, DECTCEM, DECSCUSR,
// the Linux console's cursor shapes and the switch to and from the DEC
// special graphics set, and fails the test on anything else, on control
// characters, and on writing past the last column.
struct Model {
    // The array counts from 0, while col and row below count from 1 as cursor addresses do, so
    // each access subtracts 1.
    ShownCell cells[kScreenRows][kScreenCols];
    // After a character in column 80, col stands at 81. That is allowed as long as the cursor is
    // moved before the next character is written.
    int col = 1, row = 1;
    CellStyle style{};
    bool hidden = false;
    int cursorStyle = 0;  // DECSCUSR, or 100 + the Linux console's number
    // True between ESC ( 0 and ESC ( B, while bytes are drawn from the line-drawing set.
    bool graphics = false;
    // Once cleared it stays cleared, so a single high byte in any frame played into the model is
    // remembered.
    bool onlyAscii = true;  // every byte sent was below 0x80
};

// What the DEC special graphics set draws for a character, as the VT100
// manual has it; other characters stay themselves.
char32_t DecGraphic(char c) {
    // The two tables run in parallel, twenty entries each: 'q' is at index 5 in the first, and
    // index 5 in the second is U+2500, the horizontal line. A character added to one needs its
    // partner at the same place in the other.
    const char* from = "jklmnqtuvwxa`fgyz{~}";
    const char32_t to[] = {U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C', U'\u2500', U'\u251C',
                           U'\u2524', U'\u2534', U'\u252C', U'\u2502', U'\u2592', U'\u25C6', U'\u00B0',
                           U'\u00B1', U'\u2264', U'\u2265', U'\u03C0', U'\u00B7', U'\u00A3'};
    for (int i = 0; from[i]; ++i)
        if (from[i] == c) return to[i];
    // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended into a huge
    // code point where char is signed.
    return char32_t(uint8_t(c));
}

// The glyph a byte is meant to show in a look.
char32_t MeantGlyph(uint8_t ch, const TerminalLook& look) {
    // Byte 0 is expected as a space, since a NUL in screen memory shows nothing and must not be
    // sent.
    if (look.charset == Charset::Utf8) return ch == 0 ? U' ' : Cp437ToUnicode(ch);
    // The line-drawing form is used only if the look allows it and the byte has one; otherwise the
    // ASCII form stands. So 0xC9 is U+250C with the set and '+' without it, while 0xDB is '#' in
    // both.
    NarrowGlyph g = Cp437Narrow(ch);
    return look.charset == Charset::LineDrawing && g.graphic ? DecGraphic(g.graphic) : char32_t(g.ascii);
}

// Parameters take effect from left to right, so a 0 wipes only what came before it. The fg and bg
// fields hold the SGR numbers themselves, such as 93 and 44, which is also how StyleFor gives
// them, so the two can be compared directly.
void Sgr(Model& m, const std::vector<int>& params) {
    for (int p : params) {
        if (p == 0)
            m.style = CellStyle{};
        else if (p == 1)
            m.style.bold = true;
        else if (p == 22)
            m.style.bold = false;
        else if (p == 4)
            m.style.underline = true;
        else if (p == 24)
            m.style.underline = false;
        else if (p == 5)
            m.style.blink = true;
        else if (p == 25)
            m.style.blink = false;
        else if (p == 7)
            m.style.reverse = true;
        else if (p == 27)
            m.style.reverse = false;
        else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97) || p == 39)
            m.style.fg = uint8_t(p);
        else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107) || p == 49)
            m.style.bg = uint8_t(p);
        else
            ADD_FAILURE() << "SGR " << p;
    }
}

// Play feeds one frame's bytes to the model and keeps its state, so successive frames build on
// each other as on a real terminal. A failed ASSERT leaves only this function, with the rest of
// the bytes unplayed; callers that loop must look at HasFailure() themselves.
void Play(Model& m, std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = uint8_t(bytes[i]);
        if (c >= 0x80) m.onlyAscii = false;
        // Character set switches have to be caught before the general escape branch, which insists
        // on '[' after ESC.
        if (c == 0x1B && i + 2 < bytes.size() && bytes[i + 1] == '(') {
            ASSERT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B') << "character set " << bytes[i + 2];
            m.graphics = bytes[i + 2] == '0';
            i += 3;
            continue;
        }
        if (c == 0x1B) {
            ASSERT_LT(i + 1, bytes.size());
            ASSERT_EQ(bytes[i + 1], '[');
            i += 2;
            std::string prefix, intermediate;
            std::vector<int> params;
            if (i < bytes.size() && bytes[i] == '?') prefix = bytes[i++];
            // -1 means that no digit has been read yet, which tells an omitted parameter from a
            // written 0.
            int value = -1;
            while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) {
                if (bytes[i] == ';') {
                    // A semicolon closes a parameter, and an omitted one counts as 0. For "12;40",
                    // 12 is stored here and 40 after the loop.
                    params.push_back(value < 0 ? 0 : value);
                    value = -1;
                } else {
                    // Digits build the number in decimal: for "12" the value goes from -1 to 1,
                    // then to 1 * 10 + 2 = 12.
                    value = (value < 0 ? 0 : value * 10) + (bytes[i] - '0');
                }
                ++i;
            }
            // When no digits follow the last semicolon, or there are none at all, nothing is
            // stored, so ESC [ H leaves the list empty.
            if (value >= 0) params.push_back(value);
            while (i < bytes.size() && bytes[i] == ' ') intermediate += bytes[i++];
            // A sequence cut off at the end of a frame fails here, before its final byte would be
            // read from beyond the text.
            ASSERT_LT(i, bytes.size());
            char final = bytes[i++];
            // A missing or zero parameter takes the fallback, so ESC [ H moves to row 1, column 1.
            auto param = [&](size_t k, int fallback) {
                return k < params.size() && params[k] > 0 ? params[k] : fallback;
            };
            if (final == 'H' && prefix.empty()) {
                m.row = param(0, 1);
                m.col = param(1, 1);
                // The upper limits are checked here and param() never gives less than 1, so the
                // cursor always indexes a real cell.
                ASSERT_LE(m.row, kScreenRows);
                ASSERT_LE(m.col, kScreenCols);
            } else if (final == 'J' && params == std::vector<int>{2}) {
                // Clearing fills with blanks in the style now in force and leaves the cursor where
                // it is. A clear sent while a colour is still set therefore leaves coloured
                // blanks, and the comparison will notice them.
                for (auto& line : m.cells)
                    for (ShownCell& cell : line) cell = ShownCell{U' ', m.style};
            } else if (final == 'm' && prefix.empty()) {
                // ESC [ m without parameters means the same as ESC [ 0 m.
                Sgr(m, params.empty() ? std::vector<int>{0} : params);
            } else if ((final == 'l' || final == 'h') && prefix == "?" && params == std::vector<int>{25}) {
                m.hidden = final == 'l';
            } else if (final == 'q' && intermediate == " ") {
                m.cursorStyle = param(0, 0);
            } else if (final == 'c' && prefix == "?") {
                // The added 100 keeps the two families of cursor commands apart: ESC [ ? 2 c is
                // stored as 102, while ESC [ 2 space q is stored as 2.
                m.cursorStyle = 100 + param(0, 0);
            } else {
                ADD_FAILURE() << "sequence ending " << final;
            }
            continue;
        }
        // Line feeds and carriage returns are refused too, so the renderer has to reach every row
        // by cursor addressing.
        ASSERT_GE(c, 0x20) << "control character " << int(c);
        char32_t cp = c;
        // The lead byte tells how many continuation bytes follow, and the mask on the next line
        // keeps its payload bits. For E2 95 94 that is two: E2 & 0F = 2, then 2 << 6 | 15 = 95,
        // then 95 << 6 | 14 = 2554, all in hex, the double top-left corner.
        int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (more) cp = c & (0x3F >> more);
        for (int k = 0; k < more; ++k) cp = (cp << 6) | (uint8_t(bytes[++i]) & 0x3F);
        // While the graphics set is on, the byte sent is a letter that stands for a line, so it
        // replaces the decoded value.
        if (m.graphics) cp = DecGraphic(char(c));
        ++i;
        // The check comes before the write and not after the advance, so filling column 80 is fine
        // and only a further character fails.
        ASSERT_LE(m.col, kScreenCols) << "written past the last column";
        m.cells[m.row - 1][m.col - 1] = ShownCell{cp, m.style};
        ++m.col;
    }
}

// Whether the model shows the cells as they are meant to look.
void ExpectShows(const Model& m, const uint8_t* cells, const TerminalLook& look, const char* where) {
    // Only the first three wrong cells are reported. One lost cursor move can spoil a whole
    // screen, and thousands of messages would bury the cause.
    int wrong = 0;
    for (int row = 1; row <= kScreenRows; ++row)
        for (int col = 1; col <= kScreenCols; ++col) {
            // Screen memory holds two bytes a cell, character then attribute, row by row. Column 5
            // of row 2 is at (80 + 4) * 2 = 168.
            const uint8_t* cell = &cells[((row - 1) * kScreenCols + col - 1) * 2];
            // The expected style comes from StyleFor itself, so this checks that the frames carry
            // out what StyleFor decides; the attribute tables further down check its decisions.
            CellStyle want = StyleFor(cell[1], look);
            // A blank style hides the character, so a space is expected whatever byte the cell
            // holds.
            char32_t glyph = want.blank ? U' ' : MeantGlyph(cell[0], look);
            // No SGR number sets this flag in the model, so it is cleared before comparing or each
            // hidden cell would count as wrong.
            want.blank = false;
            const ShownCell& shown = m.cells[row - 1][col - 1];
            if ((shown.glyph != glyph || !(shown.style == want)) && ++wrong <= 3)
                ADD_FAILURE() << where << ": cell (" << col << ", " << row << ") shows U+" << std::hex
                              << uint32_t(shown.glyph) << " fg " << std::dec << int(shown.style.fg) << " bg "
                              << int(shown.style.bg) << ", wanted U+" << std::hex << uint32_t(glyph) << " fg "
                              << std::dec << int(want.fg) << " bg " << int(want.bg);
        }
}

// A text screen in the program's own layout for the tests to draw on, starting as spaces in light
// grey on black.
struct Screen {
    uint8_t cells[kScreenBytes];
    Screen() {
        for (int i = 0; i < kScreenBytes; i += 2) {
            cells[i] = ' ';
            cells[i + 1] = 0x07;
        }
    }
    // The text is raw CP437 bytes, and col and row count from 1. Nothing is clipped, so the caller
    // keeps the text within the screen; past column 80 it would run on into the next row.
    void Put(int col, int row, std::string_view text, uint8_t attr) {
        for (char ch : text) {
            cells[((row - 1) * kScreenCols + col - 1) * 2] = uint8_t(ch);
            cells[((row - 1) * kScreenCols + col - 1) * 2 + 1] = attr;
            ++col;
        }
    }
    Frame At(int col, int row, uint8_t start = 6, uint8_t end = 7) const {
        return Frame{cells, col, row, start, end};
    }
};

// The looks are filled in by position: monochrome, eightColours, brightBackground, linuxConsole,
// then charset. The empty one is sixteen colours in UTF-8, with attribute bit 7 as blink.
const TerminalLook kColour{};
const TerminalLook kEight{false, true, false, false};
const TerminalLook kMono{true, false, false, false};

TEST(TerminalFrame, FullFrameShowsBoxCharactersInColour) {
    Screen s;
    s.Put(1, 1, "\xC9\xCD\xCD\xBB", 0x1E);
    s.Put(1, 2, "\xBA OK \xB3\xC4\xDA", 0x1E);
    // The last row is drawn too, with bytes 0x01 and 0x7F, which have glyphs in CP437 but would be
    // control characters if sent as they are.
    s.Put(30, 25, "last line \x01\x7F\x82", 0x4F);
    TerminalView view;
    std::string out;
    // The view is new and knows nothing of the terminal, so this frame has to clear the screen and
    // draw all of it.
    BuildFrame(view, kColour, s.At(5, 2), out);
    EXPECT_NE(out.find("\u2554\u2550\u2550\u2557"), std::string::npos);  // ╔══╗ in one run
    EXPECT_NE(out.find("\u2551 OK \u2502\u2500\u250C"), std::string::npos);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    Model m;
    Play(m, out);
    ExpectShows(m, s.cells, kColour, "full frame");
    // Drawing leaves the cursor wherever the last run ended, so the frame must finish by putting
    // it at the program's position.
    EXPECT_EQ(m.col, 5);
    EXPECT_EQ(m.row, 2);
}

TEST(TerminalFrame, NothingIsSentWhenNothingChanged) {
    Screen s;
    s.Put(10, 10, "MENU", 0x70);
    for (const TerminalLook& look : {kColour, kEight, kMono}) {
        TerminalView view;
        std::string out;
        BuildFrame(view, look, s.At(12, 10, 0, 7), out);
        // The first frame has filled the view; emptying the text now means anything found below
        // was sent by the second call.
        out.clear();
        BuildFrame(view, look, s.At(12, 10, 0, 7), out);
        EXPECT_EQ(out, "");
    }
}

TEST(TerminalFrame, OneChangedCellSendsAShortUpdate) {
    Screen s;
    TerminalView view;
    std::string out;
    BuildFrame(view, kColour, s.At(1, 1), out);
    Model m;
    Play(m, out);
    s.Put(40, 12, "\xDB", 0x07);
    out.clear();
    BuildFrame(view, kColour, s.At(1, 1), out);
    // The move ESC [12;40H takes 8 bytes and the full block 3 in UTF-8, 11 in all, which leaves a
    // few for taking the cursor back to the corner. The colour is unchanged, so there is no room
    // or need for an SGR.
    EXPECT_LT(out.size(), 20u) << out;
    EXPECT_NE(out.find("\x1b[12;40H\u2588"), std::string::npos) << out;
    // The update goes into the model that already holds the first frame, since on its own it
    // describes a single cell.
    Play(m, out);
    ExpectShows(m, s.cells, kColour, "after one cell");
}

// Random screens, changed a little or a lot, frame after frame: the model
// must always show the cells, and the cursor where the program has it.
// A round's changes to the screen: now and then many cells, mostly a few,
// each a character and an attribute picked from the given ones.
template <size_t C, size_t A>
void ChangeCells(Screen& s, std::mt19937& random, const uint8_t (&chars)[C], const uint8_t (&attrs)[A]) {
    // About one round in four may make up to 1999 changes; the others make at most 11, and
    // sometimes none, which tries the case of nothing to send.
    int changes = int(random() % 4 == 0 ? random() % 2000 : random() % 12);
    for (int k = 0; k < changes; ++k) {
        // The draw picks a cell and doubles it, so the offset is always even and lands on a
        // character byte, with its attribute right after it.
        int at = int(random() % (kScreenBytes / 2)) * 2;
        s.cells[at] = chars[random() % C];
        s.cells[at + 1] = attrs[random() % A];
    }
}

TEST(TerminalFrame, IncrementalFramesKeepTheTerminalInStep) {
    const uint8_t attrs[] = {0x07, 0x1E, 0x70, 0x0F, 0x01, 0x9E, 0x4F, 0x00, 0x87, 0x09};
    const uint8_t chars[] = {' ', 'A', 'z', 0x00, 0xC4, 0xB3, 0xDB, 0x01, 0x7F, 0xFF, 0x82};
    const TerminalLook looks[] = {kColour, kEight, kMono, {false, false, true, true}};
    for (const TerminalLook& look : looks) {
        // The fixed seed makes a failure repeatable: mt19937 gives the same numbers for the same
        // seed on each run.
        std::mt19937 random(1992);
        Screen s;
        // The view is what the renderer believes is on the terminal and the model is what really
        // is there. Both live through all the rounds, so a small disagreement in one frame shows
        // up in that frame or a later one.
        TerminalView view;
        Model m;
        for (int round = 0; round < 300; ++round) {
            ChangeCells(s, random, chars, attrs);
            // This strikes in rounds 17, 67, 117 and so on. The model keeps its old contents, so
            // the full redraw must also cover whatever was there before.
            if (round % 50 == 17) view.valid = false;  // as after a child program or a resize
            int col = int(1 + random() % 80), row = int(1 + random() % 25);
            // A start line of 32 hides the cursor in about a third of the rounds; the rest are
            // split between a block (0) and an underline (6).
            uint8_t start = random() % 3 == 0 ? 32 : random() % 2 ? 0 : 6;
            std::string out;
            BuildFrame(view, look, s.At(col, row, start, 7), out);
            Play(m, out);
            std::string where = "round " + std::to_string(round);
            ExpectShows(m, s.cells, look, where.c_str());
            ASSERT_EQ(m.col, col) << where;
            ASSERT_EQ(m.row, row) << where;
            ASSERT_EQ(m.hidden, start == 32) << where;
            // The shape is checked only while the cursor is visible, since a hidden cursor gives
            // the renderer no shape to send.
            if (start != 32) {
                // The first pair is the Linux console's own numbers with the model's 100 added,
                // the second is DECSCUSR; in each pair the block comes first.
                int wantStyle = look.linuxConsole ? (start == 0 ? 106 : 102) : (start == 0 ? 2 : 4);
                ASSERT_EQ(m.cursorStyle, wantStyle) << where;
            }
            // Failures inside Play and ExpectShows do not end this function. Once a frame has gone
            // wrong the later ones would mostly repeat it, so the test stops at the first.
            if (HasFailure()) return;
        }
    }
}

TEST(TerminalFrame, ColoursInBiosOrderBecomeAnsiColours) {
    struct Case {
        uint8_t attr;
        TerminalLook look;
        CellStyle want;  // fg, bg, bold, underline, blink, reverse
    };
    const TerminalLook bright{false, false, true, false};
    // The BIOS has blue in bit 0 and red in bit 2, and ANSI has them the other way round. For 0x1E
    // the foreground is 14, the bright bit plus 6; 6 swaps to 3, giving 90 + 3 = 93, and
    // background 1 swaps to 4, giving 44. With a bright background, 0x9E has bit 7 add to the
    // background instead, 100 + 4 = 104, and nothing blinks.
    const Case cases[] = {
        {0x1E, kColour, {93, 44}},                      // yellow on blue
        {0x07, kColour, {37, 40}},                      // light grey on black
        {0x0F, kColour, {97, 40}},                      // white
        {0x70, kColour, {30, 47}},                      // black on light grey
        {0x4F, kColour, {97, 41}},                      // white on red
        {0x14, kColour, {31, 44}},                      // red on blue: both bits swapped
        {0x36, kColour, {33, 46}},                      // brown on cyan
        {0x25, kColour, {35, 42}},                      // magenta on green
        {0x9E, kColour, {93, 44, false, false, true}},  // blinking
        {0x9E, bright, {93, 104}},                      // or a bright background
        {0xF0, bright, {30, 107}},
        {0x1E, kEight, {33, 44, true}},  // bold for the bright half
        {0x17, kEight, {37, 44}},
        {0x9C, kEight, {31, 44, true, false, true}},
    };
    for (const Case& c : cases) {
        CellStyle got = StyleFor(c.attr, c.look);
        EXPECT_TRUE(got == c.want) << "attr " << std::hex << int(c.attr) << std::dec << ": fg " << int(got.fg)
                                   << " bg " << int(got.bg) << " bold " << got.bold << " blink " << got.blink;
    }
}

TEST(TerminalFrame, MonochromeShowsWhatTheMonochromeAdapterShows) {
    struct Case {
        uint8_t attr;
        bool bold, underline, blink, reverse, blank;
    };
    // The adapter knows no colours, only a few special patterns. Foreground 1 on black is
    // underlined, black on 7 is reversed, and 0x00 and 0x08 show nothing. Other backgrounds are
    // ignored, so 0x1E is merely bold, and 0x71 is reversed without an underline.
    const Case cases[] = {
        {0x07, false, false, false, false, false}, {0x0F, true, false, false, false, false},
        {0x01, false, true, false, false, false},  {0x09, true, true, false, false, false},
        {0x70, false, false, false, true, false},  {0x78, true, false, false, true, false},
        {0x87, false, false, true, false, false},  {0xF0, false, false, true, true, false},
        {0x00, false, false, false, false, true},  {0x08, false, false, false, false, true},
        {0x1E, true, false, false, false, false},  {0x71, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        CellStyle got = StyleFor(c.attr, kMono);
        // 39 and 49 select the terminal's default foreground and background, so a monochrome look
        // never picks a colour.
        CellStyle want{39, 49, c.bold, c.underline, c.blink, c.reverse, c.blank};
        EXPECT_TRUE(got == want) << "attr " << std::hex << int(c.attr) << std::dec << ": bold " << got.bold
                                 << " underline " << got.underline << " blink " << got.blink << " reverse "
                                 << got.reverse << " blank " << got.blank;
    }
    Screen s;
    s.Put(1, 1, "SECRET", 0x00);
    TerminalView view;
    std::string out;
    BuildFrame(view, kMono, s.At(1, 1), out);
    // The hidden text must not be sent at all; a style that merely made it invisible would still
    // put it on the terminal.
    EXPECT_EQ(out.find("SECRET"), std::string::npos);
    Model m;
    Play(m, out);
    ExpectShows(m, s.cells, kMono, "monochrome");  // the terminal's own colours throughout
}

TEST(TerminalFrame, CursorShapesAreSentOnlyWhenTheyChange) {
    struct ShapeCase {
        uint8_t start, end;
        CursorShape want;
    };
    // The start line decides: 0 is a block, and 32, which is bit 5 of the register, hides the
    // cursor whatever the end line is. The underline rows cover both 8-line and 14-line
    // characters.
    const ShapeCase shapes[] = {
        {6, 7, CursorShape::Underline}, {12, 13, CursorShape::Underline}, {0, 7, CursorShape::Block},
        {0, 13, CursorShape::Block},    {32, 0, CursorShape::Hidden},     {0x20, 7, CursorShape::Hidden},
    };
    for (const ShapeCase& c : shapes)
        EXPECT_EQ(ShapeFor(c.start, c.end), c.want) << int(c.start) << "-" << int(c.end);

    Screen s;
    TerminalView view;
    std::string out;
    BuildFrame(view, kColour, s.At(1, 1, 32, 0), out);
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
    out.clear();
    BuildFrame(view, kColour, s.At(1, 1, 0, 7), out);
    // The whole output is compared, not searched: show the cursor, set its shape and nothing more,
    // as no cell has changed.
    EXPECT_EQ(out, "\x1b[?25h\x1b[2 q");
    out.clear();
    BuildFrame(view, kColour, s.At(1, 1, 6, 7), out);
    // The cursor is already visible, so only the new shape may be sent.
    EXPECT_EQ(out, "\x1b[4 q");
    // A new view is needed because the old one describes a terminal with other cursor commands.
    TerminalView linuxView;
    out.clear();
    BuildFrame(linuxView, TerminalLook{false, true, false, true}, s.At(1, 1, 0, 7), out);
    EXPECT_NE(out.find("\x1b[?6c"), std::string::npos);
    // The screen is all spaces, so a " q" in the output could come only from the DECSCUSR
    // sequence.
    EXPECT_EQ(out.find(" q"), std::string::npos);
}

TEST(TerminalFrame, LookFollowsTheTerminalTheEnvironmentAndTheSettings) {
    struct Case {
        const char* term;
        const char* noColor;
        const char* colorTerm;
        const char* mode;
        bool monochrome, eightColours;
    };
    // An explicit mode beats both NO_COLOR and the terminal's name, and COLORTERM lifts "ansi" out
    // of eight colours. The two results are independent: "vt100" is monochrome and limited to
    // eight colours, so forcing colour on it still leaves the limit in place.
    const Case cases[] = {
        {"xterm-256color", "", "", "auto", false, false},
        {"xterm", "", "", "auto", false, false},
        {"tmux-256color", "", "", "auto", false, false},
        {"screen", "", "", "auto", false, false},
        {"linux", "", "", "auto", false, true},
        {"ansi", "", "", "auto", false, true},
        {"ansi", "", "truecolor", "auto", false, false},
        {"xterm-256color", "1", "", "auto", true, false},     // NO_COLOR
        {"xterm-256color", "1", "", "colour", false, false},  // the setting wins
        {"xterm-256color", "", "", "monochrome", true, false},
        {"dumb", "", "", "auto", true, true},
        {"", "", "", "auto", true, true},
        {"vt100", "", "", "auto", true, true},
        {"vt220", "", "", "auto", true, true},
        {"xterm-mono", "", "", "auto", true, false},
        {"linux-m", "", "", "auto", true, true},
        {"vt100", "", "", "colour", false, true},
    };
    for (const Case& c : cases) {
        TerminalLook look = ChooseLook(c.term, c.noColor, c.colorTerm, c.mode, false);
        EXPECT_EQ(look.monochrome, c.monochrome) << c.term << " NO_COLOR=" << c.noColor << " mode " << c.mode;
        EXPECT_EQ(look.eightColours, c.eightColours) << c.term << " COLORTERM=" << c.colorTerm;
    }
    EXPECT_TRUE(ChooseLook("linux", "", "", "auto", true).linuxConsole);
    EXPECT_TRUE(ChooseLook("linux", "", "", "auto", true).brightBackground);
    EXPECT_FALSE(ChooseLook("xterm", "", "", "auto", false).linuxConsole);
}

// Every size a person might shrink the terminal to: the request fits, names
// the size it needs and the size there is, and lands on the screen as such.
TEST(TerminalFrame, TooSmallTerminalGetsARequestThatFits) {
    // These loops cover 60 widths by 22 heights, 1320 sizes, each too small in both directions.
    for (int cols = 20; cols <= 79; ++cols)
        for (int rows = 3; rows <= 24; ++rows) {
            std::string where = std::to_string(cols) + "x" + std::to_string(rows);
            std::vector<std::string> lines = TooSmallText(cols, rows);
            // These limits also protect the model below: with lines inside the given size, its row
            // and column indexes stay inside 80x25.
            ASSERT_LE(lines.size(), size_t(rows)) << where;
            std::string text;
            for (const std::string& line : lines) {
                ASSERT_LE(line.size(), size_t(cols)) << where << ": " << line;
                // Lines are joined with a space, so a phrase broken between two lines, such as
                // "now" and the size, is still found.
                text += line + " ";
            }
            ASSERT_NE(text.find("80x25"), std::string::npos) << where << ": " << text;
            ASSERT_NE(text.find("now " + where), std::string::npos) << where << ": " << text;
            Model m;
            Play(m, TooSmallFrame(cols, rows));
            // Line k of the text is expected in row k from the left edge, so the frame has to
            // position each line itself.
            for (size_t k = 0; k < lines.size(); ++k)
                for (size_t c = 0; c < lines[k].size(); ++c)
                    ASSERT_EQ(m.cells[k][c].glyph, char32_t(lines[k][c])) << where << " line " << k;
        }
    // Roomy rows but narrow, or the reverse: still within the terminal.
    for (auto [cols, rows] : {std::pair{20, 60}, std::pair{79, 3}, std::pair{200, 3}, std::pair{10, 2}}) {
        // Only the bounds are checked for these shapes, not the wording.
        std::vector<std::string> lines = TooSmallText(cols, rows);
        EXPECT_LE(lines.size(), size_t(rows));
        for (const std::string& line : lines) EXPECT_LE(line.size(), size_t(cols));
    }
    EXPECT_EQ(TooSmallText(79, 24).size(), 1u);  // a line is enough where there is room
}

const TerminalLook kLineDrawing{false, false, false, false, Charset::LineDrawing};
const TerminalLook kAscii{false, false, false, false, Charset::Ascii};

// What a person sees of the screen's characters where the locale is not
// UTF-8: boxes as the line-drawing set's lines (double lines single), the
// rest as the nearest ASCII; without the set, boxes of + - |.
TEST(TerminalFrame, NarrowCharsetsShowEveryCharacterReadably) {
    struct Case {
        uint8_t ch;
        char32_t lineDrawing;
        char ascii;
    };
    const Case cases[] = {
        {'A', U'A', 'A'},           {' ', U' ', ' '},           {0x00, U' ', ' '},
        {0xC9, U'\u250C', '+'},     {0xBB, U'\u2510', '+'},     {0xC8, U'\u2514', '+'},
        {0xBC, U'\u2518', '+'},     {0xCD, U'\u2500', '='},     {0xBA, U'\u2502', '|'},
        {0xDA, U'\u250C', '+'},     {0xC4, U'\u2500', '-'},     {0xB3, U'\u2502', '|'},
        {0xC5, U'\u253C', '+'},     {0xCE, U'\u253C', '+'},     {0xCC, U'\u251C', '+'},
        {0xB9, U'\u2524', '+'},     {0xCB, U'\u252C', '+'},     {0xCA, U'\u2534', '+'},
        {0xD1, U'\u252C', '+'},     {0xB6, U'\u2524', '+'},     {0xD5, U'\u250C', '+'},
        {0xB1, U'\u2592', ':'},     {0xDB, U'#', '#'},          {0xDC, U'#', '#'},
        {0x1A, U'>', '>'},          {0x1B, U'<', '<'},          {0x18, U'^', '^'},
        {0x19, U'v', 'v'},          {0x10, U'>', '>'},          {0x11, U'<', '<'},
        {0x82, U'e', 'e'},          {0x81, U'u', 'u'},          {0x80, U'C', 'C'},
        {0xA4, U'n', 'n'},          {0x9C, U'\u00A3', 'L'},     {0xF8, U'\u00B0', 'o'},
        {0xF1, U'\u00B1', '+'},     {0xF3, U'\u2264', '<'},     {0xFA, U'\u00B7', '.'},
        {0x04, U'\u25C6', '*'},     {0xFF, U' ', ' '},          {0x7F, U'^', '^'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeantGlyph(c.ch, kLineDrawing), c.lineDrawing) << "byte " << std::hex << int(c.ch);
        EXPECT_EQ(MeantGlyph(c.ch, kAscii), char32_t(c.ascii)) << "byte " << std::hex << int(c.ch);
    }
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int ch = 0; ch < 256; ++ch) {
        char ascii = Cp437Narrow(uint8_t(ch)).ascii;
        EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "byte " << ch << " has no printable ASCII form";
    }
    // A box on a screen, sent in each narrow look: the terminal shows it so.
    Screen s;
    s.Put(10, 5, "\xC9\xCD\xCD\xBB", 0x1E);
    // An arrow and an accented letter stand between the two sides, so the renderer must leave the
    // line-drawing set and enter it again within one row.
    s.Put(10, 6, "\xBA\x1A\x82\xBA", 0x1E);
    s.Put(10, 7, "\xC8\xCD\xCD\xBC", 0x1E);
    for (const TerminalLook& look : {kLineDrawing, kAscii}) {
        TerminalView view;
        std::string out;
        BuildFrame(view, look, s.At(1, 1), out);
        Model m;
        Play(m, out);
        ExpectShows(m, s.cells, look, "box");
        EXPECT_TRUE(m.onlyAscii);
        // If the set were left on, ordinary text printed later would come out as lines, each 'q'
        // as a horizontal bar.
        EXPECT_FALSE(m.graphics) << "the line-drawing set left in force";
    }
    std::string out;
    TerminalView view;
    BuildFrame(view, kLineDrawing, s.At(1, 1), out);
    // In the set, l, q and k are the top-left corner, the horizontal line and the top-right
    // corner, so "lqqk" is the box's top edge after a single switch.
    EXPECT_NE(out.find("\x1b(0lqqk"), std::string::npos) << "a run of lines in one switch";
}

// Random screens frame after frame in the narrow looks: the switches in and
// out of the line-drawing set keep step with the cells, whatever is skipped.
TEST(TerminalFrame, NarrowFramesKeepTheTerminalInStep) {
    const uint8_t attrs[] = {0x07, 0x1E, 0x70, 0x00, 0x9E};
    const uint8_t chars[] = {' ', 'A', 0xC4, 0xB3, 0xCD, 0xDB, 0x1A, 0x82, 0xF8, 0xB1, 0x00};
    // The third look adds monochrome, where hidden cells (attribute 0x00) turn line characters
    // into spaces and so change which set is needed.
    for (const TerminalLook& look : {kLineDrawing, kAscii, TerminalLook{true, false, false, false, Charset::LineDrawing}}) {
        std::mt19937 random(437);
        Screen s;
        TerminalView view;
        Model m;
        for (int round = 0; round < 300; ++round) {
            ChangeCells(s, random, chars, attrs);
            if (round % 50 == 17) view.valid = false;
            std::string out;
            BuildFrame(view, look, s.At(int(1 + random() % 80), int(1 + random() % 25)), out);
            Play(m, out);
            std::string where = "round " + std::to_string(round);
            ExpectShows(m, s.cells, look, where.c_str());
            ASSERT_TRUE(m.onlyAscii) << where;
            // Each frame must end in ASCII by itself, because the next may begin with ordinary
            // text or not come at all.
            ASSERT_FALSE(m.graphics) << where << ": the line-drawing set left in force";
            if (HasFailure()) return;
        }
    }
}

TEST(TerminalFrame, CharsetFollowsTheLocaleUnlessForced) {
    struct Case {
        const char* term;
        const char* codeset;
        const char* forced;
        Charset want;
    };
    // A valid forced name wins over everything, and an unknown one is ignored. After that a UTF-8
    // locale decides, in either spelling and even on "dumb"; only then does the terminal's name
    // choose between the line-drawing set and plain ASCII. An empty codeset counts as not UTF-8.
    const Case cases[] = {
        {"xterm-256color", "UTF-8", "", Charset::Utf8},
        {"xterm-256color", "utf8", "", Charset::Utf8},
        {"xterm-256color", "ANSI_X3.4-1968", "", Charset::LineDrawing},  // the C locale
        {"xterm-256color", "ISO-8859-1", "", Charset::LineDrawing},
        {"tmux-256color", "", "", Charset::LineDrawing},
        {"screen", "ANSI_X3.4-1968", "", Charset::LineDrawing},
        {"linux", "ANSI_X3.4-1968", "", Charset::LineDrawing},
        {"vt100", "ANSI_X3.4-1968", "", Charset::LineDrawing},
        {"dumb", "ANSI_X3.4-1968", "", Charset::Ascii},
        {"", "ANSI_X3.4-1968", "", Charset::Ascii},
        {"xterm", "UTF-8", "ascii", Charset::Ascii},
        {"xterm", "UTF-8", "line-drawing", Charset::LineDrawing},
        {"xterm", "ANSI_X3.4-1968", "UTF-8", Charset::Utf8},
        {"dumb", "UTF-8", "", Charset::Utf8},
        {"xterm", "UTF-8", "nonsense", Charset::Utf8},  // not a name: the locale decides
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseCharset(c.term, c.codeset, c.forced), c.want)
            << c.term << " " << c.codeset << " " << c.forced;
}

}  // namespace
