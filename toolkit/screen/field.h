// Field input: the one-line editor over a row of underscores through which
// both menu programs take names, numbers and other typed entries.
//
// The caller fills CommandKeys with the ending keys (13, 27, and scan codes
// such as 80 or the paging keys) and reads the ending key from LastKey
// afterwards: 0 when the field filled up.
#pragma once

#include <string>
#include <string_view>

std::string InputField(int col, int row, int maxLen, std::string_view defaultText);
