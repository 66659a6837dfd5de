// Plain text: what of a text someone else wrote may be shown, byte by byte
// and as UTF-8, the case folding of the letters a to z only, and the UTF-8
// decoder that the keyboard and the CSV reading share.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/text/text.h"

namespace {

TEST(PrintableAscii, EveryByteOutsideTheBlankToTheTildeIsAQuestionMark) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += char(c);
    std::string shown = PrintableAscii(all);
    ASSERT_EQ(shown.size(), 256u);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(shown[size_t(c)], c >= 0x20 && c <= 0x7E ? char(c) : '?') << c;
}

TEST(ShownText, ControlCharactersOfUtf8AreOneQuestionMarkEach) {
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"plain, text ~", "plain, text ~"},
        {"a\x1b[2Jb", "a?[2Jb"},
        {"\x7f\t\r\n", "????"},
        {"\xc2\x9b" "31m", "?31m"},                    // CSI as UTF-8
        {"\xc2\x80\xc2\x9f\xc2\xa0", "??\xc2\xa0"},   // C1 both ends; a no-break space stays
        {"caf\xc3\xa9 \xe2\x94\x80", "caf\xc3\xa9 \xe2\x94\x80"},
        {"\xc2", "\xc2"},                               // a lead byte at the end is no control
        {"\x9b", "\x9b"},                               // nor a lone C1 byte in UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(ShownText(c.text), c.shown) << c.text;
}

TEST(ControlLength, SingleByteTextsObeyC1Bytes) {
    EXPECT_EQ(ControlLength("\x9b", 0, false), 1u);
    EXPECT_EQ(ControlLength("\x9b", 0, true), 0u);
    EXPECT_EQ(ControlLength("\xc2\x9b", 0, false), 0u);
    EXPECT_EQ(ControlLength("\xc2\x9b", 0, true), 2u);
    EXPECT_EQ(ControlLength("\xa0", 0, false), 0u);
    EXPECT_EQ(ControlLength("\x1b", 0, false), 1u);
    EXPECT_EQ(ControlLength("x\x7f", 1, true), 1u);
}

TEST(CaseFolding, OnlyTheLettersAToZ) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += char(c);
    std::string upper = UpperCase(all), lower = LowerCase(all);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(upper[size_t(c)], c >= 'a' && c <= 'z' ? char(c - 32) : char(c)) << c;
        EXPECT_EQ(lower[size_t(c)], c >= 'A' && c <= 'Z' ? char(c + 32) : char(c)) << c;
    }
}

// Each byte through one reader: the code points it gives, and "-" for each
// byte that is no UTF-8 where it stands (it is then taken afresh, as the
// keyboard takes it, and dropped again where it begins nothing).
std::string Decoded(std::string_view bytes) {
    Utf8Reader reader;
    std::string out;
    for (char b : bytes) {
        long cp = Utf8Step(reader, uint8_t(b));
        if (cp == kUtf8Broken) {
            out += "-";
            cp = Utf8Step(reader, uint8_t(b));
            if (cp == kUtf8Broken) continue;
        }
        if (cp >= 0) out += (out.empty() || out.back() == '-' ? "" : " ") + std::to_string(cp);
    }
    if (reader.left) out += "...";
    return out;
}

TEST(Utf8Step, TheShortestFormsUpToU10FFFFWithoutSurrogates) {
    struct Case {
        std::string bytes, decoded;
    };
    const Case cases[] = {
        {"A\x7f", "65 127"},
        {"\xc2\x80\xdf\xbf", "128 2047"},
        {"\xe0\xa0\x80\xef\xbf\xbf", "2048 65535"},
        {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "65536 1114111"},
        {"\xed\x9f\xbf", "55295"},
        {"\xed\xa0\x80", "--"},          // a surrogate
        {"\xc0\xaf", "--"},                // over-long, two bytes
        {"\xe0\x9f\xbf", "--"},          // over-long, three
        {"\xf0\x8f\xbf\xbf", "---"},    // over-long, four
        {"\xf4\x90\x80\x80", "---"},    // past U+10FFFF
        {"\xf5\x80", "--"},
        {"\x80" "A", "-65"},                   // a lone continuation
        {"\xc3" "A", "-65"},                   // a character cut off by the next one
        {"\xe2\x94\xc3\xa9", "-233"},
        {"\xe2\x94", "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(Decoded(c.bytes), c.decoded) << c.decoded;
}

}  // namespace
