// Code page 437 tables: the 256 glyphs, their UTF-8 forms built once, the
// reverse look-up for typed characters, and the narrow forms for terminals
// without UTF-8.
#include "toolkit/text/cp437.h"

#include <array>

namespace {

constexpr char32_t kGlyphs[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

struct LookAlike {
    char32_t cp;
    uint8_t ch;
};

constexpr LookAlike kLookAlikes[] = {
    {0x03B2, 0xE1},  // Greek beta: the sharp s doubles as beta on the PC
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for omega
};

struct Utf8Glyph {
    char bytes[4];
    uint8_t length;
};

constexpr Utf8Glyph EncodeUtf8(char32_t cp) {
    Utf8Glyph g{};
    if (cp < 0x80) {
        g.bytes[0] = char(cp);
        g.length = 1;
    } else if (cp < 0x800) {
        g.bytes[0] = char(0xC0 | (cp >> 6));
        g.bytes[1] = char(0x80 | (cp & 0x3F));
        g.length = 2;
    } else {
        g.bytes[0] = char(0xE0 | (cp >> 12));
        g.bytes[1] = char(0x80 | ((cp >> 6) & 0x3F));
        g.bytes[2] = char(0x80 | (cp & 0x3F));
        g.length = 3;
    }
    return g;
}

constexpr std::array<Utf8Glyph, 256> BuildUtf8() {
    std::array<Utf8Glyph, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = EncodeUtf8(i == 0 ? U' ' : kGlyphs[i]);
    return table;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = BuildUtf8();

// The nearest ASCII of each byte outside 0x20-0x7E and the box range:
// accents dropped, arrows as the ASCII that points the same way.
constexpr char kAsciiLow[] = " oo*****#o#mfdd*><|!PS-|^v><L-^v";  // 00-1F
constexpr char kAsciiHigh[] = "CueaaaaceeeiiiAA"                   // 80
                              "EaAooouuyOUcLYPf"                   // 90
                              "aiounNao?--%%!<>";                  // A0
constexpr char kAsciiGreek[] = "aBGpEsutFOOd8fen"                  // E0
                               "=+><()/~o..vn2# ";                 // F0

// The arms of the box characters B3-DA (up 1, down 2, left 4, right 8);
// 0 for the shades and blocks among them.
constexpr uint8_t kArms[] = {
    3,  7,  7,  7,  6,  6,  7,  3,  6,  5,  5,  5,  6,            // B3-BF
    9,  13, 14, 11, 12, 15, 11, 11, 9,  10, 13, 14, 11, 12, 15, 13,  // C0-CF
    13, 14, 14, 9,  9,  10, 10, 15, 15, 5,  10,                     // D0-DA
};

// The DEC special graphics character for a set of arms, by arms.
constexpr char kDecByArms[16] = {0, 0, 0, 'x', 0, 'j', 'k', 'u', 0, 'm', 'l', 't', 'q', 'v', 'w', 'n'};

struct NarrowExtra {
    uint8_t ch;
    char graphic;
};

// The few glyphs outside the boxes that the graphics set has.
constexpr NarrowExtra kDecExtras[] = {
    {0x04, '`'}, {0x9C, '}'}, {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xE3, '{'},
    {0xF1, 'g'}, {0xF2, 'z'}, {0xF3, 'y'}, {0xF8, 'f'}, {0xFA, '~'},
};

constexpr NarrowGlyph BuildNarrow(int ch) {
    NarrowGlyph g{0, '?'};
    if (ch >= 0x20 && ch < 0x7F)
        g.ascii = char(ch);
    else if (ch < 0x20)
        g.ascii = kAsciiLow[ch];
    else if (ch == 0x7F)
        g.ascii = '^';
    else if (ch < 0xB0)
        g.ascii = kAsciiHigh[ch - 0x80];
    else if (ch >= 0xE0)
        g.ascii = kAsciiGreek[ch - 0xE0];
    else if (ch >= 0xB3 && ch <= 0xDA) {
        int arms = kArms[ch - 0xB3];
        g.graphic = kDecByArms[arms];
        g.ascii = arms == 3 ? '|' : arms == 12 ? (ch == 0xCD ? '=' : '-') : '+';
    } else {
        g.ascii = ch == 0xB0 ? '.' : ch == 0xB1 ? ':' : '#';  // shades and blocks
    }
    for (const NarrowExtra& e : kDecExtras)
        if (e.ch == ch) g.graphic = e.graphic;
    return g;
}

constexpr std::array<NarrowGlyph, 256> BuildNarrowTable() {
    std::array<NarrowGlyph, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = BuildNarrow(i);
    return table;
}

constexpr std::array<NarrowGlyph, 256> kNarrow = BuildNarrowTable();

static_assert(sizeof kAsciiLow == 33 && sizeof kAsciiHigh == 49 && sizeof kAsciiGreek == 33);
static_assert(sizeof kArms == 0xDA - 0xB3 + 1);

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) { return kGlyphs[ch]; }

int UnicodeToCp437(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return int(cp);
    for (int i = 1; i < 256; ++i)
        if (kGlyphs[i] == cp) return i;
    for (const LookAlike& a : kLookAlikes)
        if (a.cp == cp) return a.ch;
    return -1;
}

std::string_view Cp437Utf8(uint8_t ch) { return {kUtf8[ch].bytes, kUtf8[ch].length}; }

const NarrowGlyph& Cp437Narrow(uint8_t ch) { return kNarrow[ch]; }
