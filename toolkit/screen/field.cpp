// InputField. Typing replaces the default rather than editing it: the first
// printable key wipes the field; Backspace steps back one column and the next
// key overwrites it. Keys that neither edit nor end the field are dropped
// without a bell.
#include "toolkit/screen/field.h"

#include <string>

#include "toolkit/screen/console.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"

std::string InputField(int col, int row, int maxLen, std::string_view defaultText) {
    if (maxLen < 1) maxLen = 1;
    if (maxLen > 80) maxLen = 80;
    ShowCursor();
    bool typed = false;
    std::string buffer(size_t(maxLen) + 1, ' ');   // positions 1..maxLen, plus the ending key's place
    GotoXY(col, row);
    WriteText(std::string(size_t(maxLen), '_'));
    WriteAt(col, row, ValueAttr(), defaultText);
    int pos = 1;
    do {
        LastKey = 0;
        GotoXY(col + pos - 1, row);
        uint8_t ch = ReadKey();
        buffer[size_t(pos - 1)] = char(ch);
        if (ch == 0) {
            LastKey = ReadKey();
        } else if ((ch >= 1 && ch <= 7) || (ch >= 9 && ch <= 31)) {
            LastKey = ch;
        } else if (ch == 8) {
            if (pos > 1) {
                --pos;
                GotoXY(col + pos - 1, row);
                WriteText("_");
            }
        } else {
            typed = true;
            if (pos == 1) {
                GotoXY(col, row);
                WriteText(std::string(size_t(maxLen), '_'));
            }
            GotoXY(col + pos - 1, row);
            WriteText(std::string_view(reinterpret_cast<const char*>(&ch), 1));
            ++pos;
        }
    } while (pos != maxLen + 1 && !CommandKeys.Has(LastKey));

    std::string result = buffer.substr(0, size_t(maxLen));
    if (LastKey != 0) result.erase(size_t(pos - 1), 1);
    if (LastKey == 27 || !typed) result = std::string(defaultText.substr(0, 80));
    while (!result.empty() && (result.back() == ' ' || result.back() == 8)) result.pop_back();
    HideCursor();
    return result;
}
