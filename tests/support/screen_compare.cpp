// Whole screens compared (see screen_compare.h).
#include "tests/support/screen_compare.h"

#include <cstdio>
#include <string>

namespace {

// Compares two captured screens row by row and builds a text report of the rows that differ.
// SameScreen walks the rows and hands each differing one to the helpers, which render its text, a
// line of carets and its attributes in hexadecimal. Both screens need 80 characters in every text
// row, because the caret line indexes each column. Cursor position, cursor shape and bell count
// take no part in the result.
std::string Readable(const std::string& row) {
    std::string out = row;
    for (char& c : out)
        if (uint8_t(c) < 32 || uint8_t(c) > 126) c = '?';
    return out;
}

// Two hexadecimal digits a cell, the attributes of 40 cells to a line.
std::string Attributes(const uint8_t attr[80], int from) {
    std::string out;
    char cell[4];
    // Reads 40 cells from the given column, so only a start of 0 to 40 stays inside the row.
    for (int col = from; col < from + 40; ++col) {
        std::snprintf(cell, sizeof cell, "%02X", attr[col]);
        out += cell;
    }
    return out;
}

std::string Marks(const ScreenShot& a, const ScreenShot& b, int row) {
    std::string out(80, ' ');
    for (int col = 0; col < 80; ++col)
        if (a.text[row][size_t(col)] != b.text[row][size_t(col)] || a.attr[row][col] != b.attr[row][col]) out[size_t(col)] = '^';
    return out;
}

}  // namespace

::testing::AssertionResult SameScreen(const ScreenShot& got, const ScreenShot& want) {
    std::string differences;
    int rows = 0;
    for (int row = 0; row < 25; ++row) {
        bool sameText = got.text[row] == want.text[row];
        bool sameAttr = std::equal(got.attr[row], got.attr[row] + 80, want.attr[row]);
        if (sameText && sameAttr) continue;
        ++rows;
        differences += "row " + std::to_string(row + 1) + ":\n";
        differences += "  got  |" + Readable(got.text[row]) + "|\n";
        differences += "  want |" + Readable(want.text[row]) + "|\n";
        // The eight spaces match the width of the got and want prefixes, so a caret stands right
        // under its column.
        differences += "        " + Marks(got, want, row) + "\n";
        if (!sameAttr) {
            for (int from : {0, 40}) {
                differences += "  got  attributes " + std::to_string(from + 1) + "-" + std::to_string(from + 40) +
                               ": " + Attributes(got.attr[row], from) + "\n";
                differences += "  want attributes " + std::to_string(from + 1) + "-" + std::to_string(from + 40) +
                               ": " + Attributes(want.attr[row], from) + "\n";
            }
        }
    }
    if (rows == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << rows << " of 25 rows differ\n" << differences;
}
