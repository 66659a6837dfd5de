// The symbol codes as text: the one table that the screens' cells, the
// printed list, the export and the reading of a text all go by, read both
// ways.
#include <gtest/gtest.h>

#include <string>

#include "symbols/data/codes.h"
#include "toolkit/text/text.h"

namespace {

TEST(SymbolCode, ReadsBackTheTextOfEveryCodeInEitherCase) {
    int codes = 0;
    for (int c = 0; c < 256; ++c) {
        std::string text(SymbolTextOf(uint8_t(c)));
        if (IsSymbolCode(uint8_t(c))) {
            ++codes;
            EXPECT_EQ(SymbolCode(text), c) << "code " << c << " \"" << text << "\"";
            EXPECT_EQ(SymbolCode(LowerCase(text)), c) << "code " << c;
        } else {
            // A damaged byte's text ("2:" for 20, "I" for 73) is no code's.
            EXPECT_NE(SymbolCode(text), c) << "code " << c << " \"" << text << "\"";
        }
    }
    EXPECT_EQ(codes, 2 * (1 + 9 + 3 + 17 + 19 + 5));
}

TEST(SymbolCode, TextsThatAreNone) {
    struct Case {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"", 45},   {"*", 172},  {"-", -1},   {"-*", -1}, {"**", -1}, {"I", -1},   {"o", 79},  {"E", -1},
        {"10", -1}, {"30", -1},  {"9F", -1},  {"91", -1}, {"19*", 136}, {"2c", -1}, {"9e*", 189},
        {" 5", -1}, {"5 ", -1},  {"123", -1}, {"11**", -1}, {"*5", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(SymbolCode(c.text), c.code) << "\"" << c.text << "\"";
    EXPECT_EQ(SymbolCode(std::string(1, '\0')), -1);
    EXPECT_EQ(SymbolCode(std::string("1\0", 2)), -1);
    EXPECT_EQ(SymbolCode("\xb1"), -1);
}

TEST(SymbolCell, IsTheTextRightAlignedThenTheMark) {
    for (int c = 0; c < 256; ++c) {
        std::string text(SymbolTextOf(uint8_t(c))), cell = SymbolCell(uint8_t(c));
        ASSERT_EQ(cell.size(), 3u) << "code " << c;
        bool high = c > 127;
        EXPECT_EQ(cell[2], high ? '*' : ' ') << "code " << c;
        std::string plain = high ? text.substr(0, text.size() - 1) : text;
        if (plain.empty()) plain = "-";
        ASSERT_LE(plain.size(), 2u) << "code " << c;
        EXPECT_EQ(cell.substr(0, 2), std::string(2 - plain.size(), ' ') + plain) << "code " << c;
    }
}

}  // namespace
