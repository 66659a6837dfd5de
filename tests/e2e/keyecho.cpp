// A test program for the end-to-end key tests: shows each key the terminal
// backend decodes, as "N KEY c" or "N KEY 0 scan" (N counts the keys), until q.
#include <string>

#include "toolkit/host/settings.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/screen.h"
#include "toolkit/screen/terminal.h"

int main() {
    LoadSettings();
    StartTerminal();
    WriteAt(1, 1, 7, "READY");
    int count = 0;
    for (;;) {
        uint8_t ch = ReadKey();
        std::string line = std::to_string(++count) + " KEY " + std::to_string(ch);
        if (ch == 0) line += " " + std::to_string(ReadKey());
        if (ch == 'q') break;
        ClearRows(2, 2);
        WriteAt(1, 2, 7, line + "    ");
    }
    return 0;
}
