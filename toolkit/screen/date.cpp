// The date of the session (see date.h), as the PC's clock gave it.
#include "toolkit/screen/date.h"

#include <string>

#include "toolkit/screen/console.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/screen.h"
#include "toolkit/text/numbers.h"

// EnterDate stores the console's date as text in the shared CurrentDate, and ShowDate draws that
// stored text without asking the clock, so EnterDate must run first or the date shows empty.
std::string CurrentDate;

void EnterDate() {
    CurrentDate.clear();
    int year = 0, month = 0, day = 0;
    Today(year, month, day);
    auto part = [](int value) { return NumberText(value).substr(0, 2); };
    // Years since the century's start: 1992 gives 92, 2026 gives 26.
    int yy = year < 2000 ? year - 1900 : year - 2000;
    CurrentDate = part(month) + "/" + part(day) + "/" + part(yy);
    ClearArea(7, 4, 14, 4);
    WriteAt(7, 4, ValueAttr(), CurrentDate);
}

void ShowDate(int col, int row) {
    WriteAt(col, row, LabelAttr(), "DATE: ");
    // "DATE: " fills six columns, so the value follows at col + 6.
    WriteAt(col + 6, row, ValueAttr(), CurrentDate);
}
