// The date of the session: taken from the clock when a program starts
// (EnterDate, shown at column 7 of row 4) and shown on the screens that
// carry it.
#pragma once

#include <string>

extern std::string CurrentDate;           // ShortString 8, such as 3/5/92

void EnterDate();
void ShowDate(int col, int row);
