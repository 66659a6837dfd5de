// Whole numbers as a person types them and as the screens show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Whole-number conversion of a typed text: leading blanks, an optional sign,
// decimal digits or "$" and hexadecimal digits; false on anything else, on an
// empty text and on a value outside 32 bits.
bool ParseWholeNumber(std::string_view text, int32_t& value);
// Decimal, no leading zeros, right-aligned in width when given.
std::string NumberText(long value, int width = 0);
