// The key decoder against the bytes real terminals send. Each case is fed
// byte by byte; a '|' in a burst list is a pause longer than the Esc wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/screen/keys.h"

namespace {

int Ext(int scan) { return kExtendedKey + scan; }
const int Up = Ext(72), Down = Ext(80), Right = Ext(77), Left = Ext(75), Home = Ext(71), End = Ext(79),
          PgUp = Ext(73), PgDn = Ext(81), Ins = Ext(82), Del = Ext(83);
int F(int n) { return n <= 10 ? Ext(58 + n) : Ext(133 + n - 11); }
const int Refused = kRefusedKey;

// Feed the bytes, then let the Esc wait run out, as the terminal backend
// does when no more bytes come.
std::vector<int> Decode(std::string_view bytes) {
    KeyDecoder d;
    std::vector<int> keys;
    for (char c : bytes) FeedKeyByte(d, uint8_t(c), keys);
    EndKeyWait(d, keys);
    return keys;
}

struct Case {
    std::string_view bytes;
    std::vector<int> want;
};

std::string Show(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.want) << "bytes: " << Show(c.bytes);
}

TEST(KeysTest, CursorKeysInBothModesAndWithModifiers) {
    ExpectCases({
        {"\x1b[A", {Up}},      {"\x1b[B", {Down}},    {"\x1b[C", {Right}},   {"\x1b[D", {Left}},
        {"\x1bOA", {Up}},      {"\x1bOB", {Down}},    {"\x1bOC", {Right}},   {"\x1bOD", {Left}},
        {"\x1b[H", {Home}},    {"\x1b[F", {End}},     {"\x1bOH", {Home}},    {"\x1bOF", {End}},
        {"\x1b[1;5A", {Up}},   {"\x1b[1;2D", {Left}}, {"\x1b[1;3H", {Home}}, {"\x1bO5C", {Right}},
        {"\x1b[5;5~", {PgUp}}, {"\x1b[3;2~", {Del}},  {"\x1b[1;2P", {F(1)}}, {"\x1b[15;5~", {F(5)}},
    });
}

TEST(KeysTest, Vt220AndRxvtEditingKeys) {
    ExpectCases({
        {"\x1b[1~", {Home}},
        {"\x1b[2~", {Ins}},
        {"\x1b[3~", {Del}},
        {"\x1b[4~", {End}},
        {"\x1b[5~", {PgUp}},
        {"\x1b[6~", {PgDn}},
        {"\x1b[7~", {Home}},
        {"\x1b[8~", {End}},
        {"\x1b[7$", {Home}},
        {"\x1b[8^", {End}},
        {"\x1b[5@", {PgUp}},
    });
}

TEST(KeysTest, FunctionKeysOfEveryFamily) {
    ExpectCases({
        {"\x1bOP", {F(1)}},   {"\x1bOQ", {F(2)}},    {"\x1bOR", {F(3)}},    {"\x1bOS", {F(4)}},
        {"\x1b[11~", {F(1)}}, {"\x1b[12~", {F(2)}},  {"\x1b[13~", {F(3)}},  {"\x1b[14~", {F(4)}},
        {"\x1b[15~", {F(5)}}, {"\x1b[17~", {F(6)}},  {"\x1b[18~", {F(7)}},  {"\x1b[19~", {F(8)}},
        {"\x1b[20~", {F(9)}}, {"\x1b[21~", {F(10)}}, {"\x1b[23~", {F(11)}}, {"\x1b[24~", {F(12)}},
        {"\x1b[[A", {F(1)}},  {"\x1b[[B", {F(2)}},   {"\x1b[[E", {F(5)}},
    });
    EXPECT_EQ(F(1), Ext(59));
    EXPECT_EQ(F(10), Ext(68));
    EXPECT_EQ(F(12), Ext(134));
}

TEST(KeysTest, UnknownSequencesAreConsumedWholeAndRefused) {
    ExpectCases({
        {"\x1b[99~", {Refused}},
        {"\x1b[Z", {Refused}},
        {"\x1b[~", {Refused}},
        {"\x1b[16~", {Refused}},
        {"\x1b[?1;2c", {Refused}},
        {"\x1b[<0;12;5M", {Refused}},
        {"\x1bOx", {Refused}},
        {"\x1b[[Z", {Refused}},
        {"\x1b[1 q", {Refused}},
        {"\x1b[99~x", {Refused, 'x'}},
        {"\x1b[Zab", {Refused, 'a', 'b'}},
        {"\x1b[11111111111111111111111111~", {Refused}},
        // broken off by a byte that cannot be in a sequence: that byte still counts
        {"\x1b[12\r", {Refused, 13}},
        {"\x1b[1\x1b[A", {Refused, Up}},
    });
    EXPECT_EQ(Refused, kExtendedKey + 254);
}

TEST(KeysTest, ControlKeys) {
    ExpectCases({
        {"\r", {13}},
        {"\n", {13}},
        {"\r\n", {13}},
        {"\r\r", {13, 13}},
        {"\n\n", {13, 13}},
        {"\r\n\r\n", {13, 13}},
        {"\x7f", {8}},
        {"\b", {8}},
        {"\t", {9}},
        {"\x01", {1}},
        {"\x1a", {26}},
        {std::string_view("\0", 1), {Refused}},
        {"a\nb", {'a', 13, 'b'}},
    });
}

TEST(KeysTest, EscIsTwoKeysWithWhatFollowsNeverAlt) {
    ExpectCases({
        {"\x1b", {27}},
        {"\x1b\x1b", {27, 27}},
        {"\x1bx", {27, 'x'}},
        {"\x1b\r", {27, 13}},
        {"\x1b\x7f", {27, 8}},
        {"\x1b\x1b[A", {27, Up}},
        {"\x1b[", {27, '['}},
        {"\x1bO", {27, 'O'}},
        {"\x1b[[", {27, '[', '['}},
        {"\x1b\xc3\xa9", {27, 0x82}},
        // cut short inside the parameters: nothing a person types, so refused
        {"\x1b[1;5", {Refused}},
    });
}

TEST(KeysTest, UnicodeInputIsMappedToCodePage437) {
    ExpectCases({
        {"\xc3\xa9", {0x82}},                // é
        {"\xc3\x87", {0x80}},                // Ç
        {"\xc3\xb1\xc3\x91", {0xA4, 0xA5}},  // ñÑ
        {"\xe2\x94\x82", {0xB3}},            // │
        {"\xe2\x95\x94", {0xC9}},            // ╔
        {"\xc2\xa3", {0x9C}},                // £
        {"\xc3\x9f", {0xE1}},                // ß
        {"\xce\xb2", {0xE1}},                // β, the same key on the PC
        {"\xc2\xa0", {0xFF}},                // no-break space
        {"\xe2\x82\xac", {}},                // € has no glyph
        {"\xe2\x98\xba", {}},                // ☺ would be Ctrl-A
        {"\xe2\x8c\x82", {}},                // ⌂ would be DEL
        {"\xf0\x9f\x98\x80x", {'x'}},        // an emoji has none either
        {"\xff\xfe\x80", {}},                // no character at all
        {"\xc0\xaf", {}},                    // over-long '/'
        {"\xe0\x80\xaf", {}},                // over-long '/'
        {"\xc3"
         "a",
         {'a'}},           // broken off: the next key survives
        {"\xe2\x94", {}},  // cut short by the wait
    });
}

// A terminal in a single-byte set (a locale that is not UTF-8): each byte
// above 127 is one character of the locale's set, given as the code page
// 437 byte of the same character, or dropped where code page 437 has none;
// sequences and ASCII are as ever.
TEST(KeysTest, SingleByteSetsAreMappedToCodePage437) {
    struct SetCase {
        const char* codeset;
        std::string_view bytes;
        std::vector<int> want;
    };
    const SetCase cases[] = {
        {"ISO-8859-1", "\xe9", {130}},                // é
        {"ISO-8859-1", "\xc7\xfc\xe9", {128, 129, 130}},  // Çüé, not taken as one UTF-8 character
        {"ISO-8859-1", "\xc3\xa9", {}},               // Ã and © have no glyph: what UTF-8 é would give
        {"ISO-8859-1", "\xa3\xdf\xb5", {156, 225, 230}},  // £ ß µ
        {"ISO-8859-1", "\xa0x", {255, 'x'}},          // no-break space
        {"ISO-8859-1", "\x85\x9b", {}},               // the C1 controls are no keys
        {"ISO-8859-1", "\xe9\x1b[A", {130, Up}},      // a sequence after a character
        {"iso88591", "\xf1", {164}},                  // ñ, the name as a locale spells it
        {"ISO-8859-15", "\xa4\xe9", {130}},           // € has no glyph; é
        {"KOI8-R", "\x80\xe1", {196}},                // ─ is there; а (Cyrillic) is not
        {"CP437", "\xb3\x82", {179, 130}},            // the PC's own set, as it is
        {"ANSI_X3.4-1968", "\xe9" "a\xc3\xa9", {'a'}},   // ASCII: nothing above 127
        {"NO-SUCH-SET", "\xe9" "b", {'b'}},              // not known: as ASCII
    };
    for (const SetCase& c : cases) {
        char32_t high[128];
        bool known = SingleByteSet(c.codeset, high);
        EXPECT_EQ(known, std::string_view(c.codeset) != "NO-SUCH-SET") << c.codeset;
        KeyDecoder d;
        UseSingleByteSet(d, high);
        std::vector<int> keys;
        for (char b : c.bytes) FeedKeyByte(d, uint8_t(b), keys);
        EndKeyWait(d, keys);
        EXPECT_EQ(keys, c.want) << c.codeset << ", bytes: " << Show(c.bytes);
        EXPECT_FALSE(KeyWaitPending(d)) << c.codeset;
    }
}

// Pauses longer than the Esc wait split what the same bytes would mean
// together.
TEST(KeysTest, AWaitBetweenBytesSplitsThem) {
    struct PauseCase {
        std::vector<std::string> bursts;
        std::vector<int> want;
    };
    const PauseCase cases[] = {
        {{"\x1b", "[A"}, {27, '[', 'A'}},   {{"\x1b", "\x1b"}, {27, 27}}, {{"\x1b[", "A"}, {27, '[', 'A'}},
        {{"\x1b[A", "\x1b[B"}, {Up, Down}}, {{"\r", "\n"}, {13}},  // a terminal that sends CR LF for Enter
    };
    for (const PauseCase& c : cases) {
        KeyDecoder d;
        std::vector<int> keys;
        std::string shown;
        for (const std::string& burst : c.bursts) {
            for (char ch : burst) FeedKeyByte(d, uint8_t(ch), keys);
            EndKeyWait(d, keys);
            shown += Show(burst) + "|";
        }
        EXPECT_EQ(keys, c.want) << "bursts: " << shown;
    }
}

TEST(KeysTest, WaitIsPendingOnlyInsideASequenceOrCharacter) {
    struct PendingCase {
        const char* bytes;
        bool pending;
    };
    const PendingCase cases[] = {
        {"", false},       {"a", false},    {"\x1b", true},     {"\x1b[", true},         {"\x1b[1;", true},
        {"\x1b[A", false}, {"\x1bO", true}, {"\xe2\x94", true}, {"\xe2\x94\x82", false}, {"\x1b[[", true},
        {"\x1bx", false},
    };
    for (const PendingCase& c : cases) {
        KeyDecoder d;
        std::vector<int> keys;
        for (const char* p = c.bytes; *p; ++p) FeedKeyByte(d, uint8_t(*p), keys);
        EXPECT_EQ(KeyWaitPending(d), c.pending) << "bytes: " << Show(c.bytes);
    }
}

}  // namespace
