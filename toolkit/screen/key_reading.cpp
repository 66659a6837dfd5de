// Reading the keys a screen allows (see key_reading.h).
#include "toolkit/screen/key_reading.h"

#include "toolkit/screen/console.h"
#include "toolkit/screen/screen.h"
#include "toolkit/text/text.h"

// Reads keys until one matches the two shared sets, which must be filled beforehand, and sounds
// the bell for the others.
KeySet AllowedChars;
KeySet CommandKeys;
uint8_t LastKey = 0;

uint8_t ReadAllowedKey() {
    for (;;) {
        LastKey = 0;
        uint8_t ch = ReadKey();
        if (ch == 0) LastKey = ReadKey();
        ch = uint8_t(UpperAscii(char(ch)));
        if (AllowedChars.Has(ch) || CommandKeys.Has(LastKey)) return ch;
        WriteText("\a");
    }
}

uint8_t ReadYesNoKey(int col, int row) {
    GotoXY(col, row);
    ShowCursor();
    // The caller's AllowedChars is replaced and not put back; CommandKeys stays in force.
    AllowedChars.Set({13, 27, 'N', 'Y'});
    uint8_t ch = ReadAllowedKey();
    HideCursor();
    return ch;
}
