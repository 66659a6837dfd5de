// Dialog boxes on the console's cell array. The save slot is one static
// 4000-byte buffer: the boxes are strictly nested save/restore pairs, so
// nothing need be allocated.
#include "toolkit/screen/dialogs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "toolkit/host/notices.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/special.h"
#include "toolkit/text/text.h"

namespace {

// Draws boxes over the current screen, waits for a key and puts the covered cells back. Both boxes
// save the cells first, frame the area, narrow the window to its inside so that text positions
// count from there, and finish through EndBox. The text builders word messages to suit
// kWidestBoxText.
uint8_t saveSlot[kScreenBytes];
bool saved = false;

void EndBox() {
    SetWindow(1, 1, 80, 25);
    TextColor(15);
    TextBackground(uint8_t(colours.textBg / 16));
    RestoreScreen();
}

}  // namespace

void SaveScreen() {
    std::memcpy(saveSlot, ScreenCells(), kScreenBytes);
    saved = true;
}

void RestoreScreen() {
    // One save serves one restore; with none pending the screen stays as it is.
    if (!saved) return;
    std::memcpy(ScreenCells(), saveSlot, kScreenBytes);
    saved = false;
}

bool ConfirmBox(std::string_view title, std::string_view line1, std::string_view line2) {
    SaveScreen();
    int w = line1.size() > line2.size() ? int(line1.size()) : int(line2.size());
    // With w = 30 the inside is columns 24 to 55, leaving a blank on either side of text written
    // at column 2.
    int left = (80 - w) / 2 - 1;
    int right = left + w + 1;
    TextColor(0);
    TextBackground(7);
    DrawBox(left - 1, 11, right + 1, 15);
    GotoXY((80 - int(title.size())) / 2, 11);
    WriteText(std::string(1, char(190)) + std::string(title) + std::string(1, char(212)));
    SetWindow(left, 12, right, 14);
    ClearWindow();
    GotoXY(2, 1);
    WriteText(line1);
    GotoXY(2, 3);
    WriteText(line2);
    uint8_t answer;
    // Enter and Esc also end ReadYesNoKey, so the question is asked again until Y or N.
    do {
        answer = ReadYesNoKey(int(line2.size()) + 3, 3);
    } while (answer != 'Y' && answer != 'N');
    EndBox();
    return answer == 'Y';
}

void MessageBox(std::string_view text) {
    SaveScreen();
    int n = int(text.size());
    int left = 24, right = 56;
    // 31 characters and two blanks just fill the fixed 33 columns. At 74, left is 2 and the frame
    // starts at column 1, the screen's edge.
    if (n >= 32) {
        left = (80 - n) / 2 - 1;
        right = left + n + 1;
    }
    TextColor(0);
    TextBackground(7);
    DrawBox(left - 1, 11, right + 1, 15);
    SetWindow(left, 12, right, 14);
    ClearWindow();
    GotoXY(2, 1);
    WriteText(text);
    GotoXY(2, 3);
    WriteText("press any key to continue. . .");
    // An extended key arrives as 0 and then its scan code, which would otherwise answer the next
    // read.
    if (ReadKey() == 0) ReadKey();
    EndBox();
}

std::string RefusedLinkText() {
    const RefusedLink& link = LastRefusedLink();
    std::string text = link.name + ": A LINK MADE BY ANOTHER USER";
    std::string full = text + " (" + link.maker + "), NOT FOLLOWED.";
    return full.size() <= kWidestBoxText ? full : text + ", NOT FOLLOWED.";
}

std::string NotAFileText() {
    const NotAFile& what = LastNotAFile();
    return FitInBox("", what.name, " IS " + UpperCase(what.kind) + ", NOT A FILE.");
}

std::string FitInBox(std::string_view head, std::string_view name, std::string_view tail) {
    // The min keeps the unsigned subtraction from wrapping when head and tail alone exceed the
    // limit.
    size_t room = kWidestBoxText - std::min(kWidestBoxText, head.size() + tail.size());
    std::string shown(name);
    // With room 10, a 15-character name keeps its last 7 behind the dots; with room 3 or less it
    // is left out.
    if (shown.size() > room) shown = room > 3 ? "..." + shown.substr(shown.size() - (room - 3)) : "";
    std::string text = std::string(head) + shown + std::string(tail);
    if (text.size() > kWidestBoxText) text.resize(kWidestBoxText);
    return text;
}

void ShowHeldNotices() {
    for (const Notice& notice : HeldNotices())
        MessageBox(FitInBox(notice.title + ": ", notice.name, " " + notice.reason));
}
