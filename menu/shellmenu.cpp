// The menu shell's main menu, its selection loop and its end.
//
// The menu is drawn afresh before every key read, so it comes back whole
// after a selection, after a child program and after one that did not start.
#include <string>

#include "menu/menu.h"
#include "toolkit/host/launch.h"
#include "toolkit/screen/banner.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/date.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"

// Draws the main menu, waits for one of its keys and runs what the key stands for, over and over
// until Z. RatemenuMain sets up the display and the date once, then alternates DrawShellMenu and
// RunShellSelection. `selection` is what ties the two halves together: RunShellSelection sets it
// and the loop tests it only afterwards, so the blank it starts with is never acted on.
char selection = ' ';

void DrawShellMenu() {
    ClearWindow();
    HideCursor();
    GotoXY(1, 1);
    WriteLine(kBannerLine1);
    WriteLine(kBannerLine2);
    WriteAt(65, 1, ValueAttr(), "CALIFORNIA");
    ShowDate(1, 4);
    WriteAt(21, 6, TitleAttr(), " PERSONAL LINES AUTO INSURANCE RATING ");
    WriteAt(35, 7, ValueAttr(), "MAIN MENU");
    // DrawBox is given no attribute, so the colours are set before it and put back after it.
    // Dividing by 16 brings a background kept in the high four bits down to a colour number: 0x70
    // (112) gives 7.
    TextBackground(uint8_t(colours.menuBg / 16));
    TextColor(colours.frameFg);
    DrawBox(25, 9, 54, 17);
    TextBackground(uint8_t(colours.textBg / 16));
    TextColor(15);
    WriteAt(27, 10, MenuAttr(), "<1> AUTO RATING");
    WriteAt(27, 11, MenuAttr(), "<2> MOTORCYCLE RATING");
    WriteAt(27, 12, MenuAttr(), "<3> CHANGE CC FACTORS");
    WriteAt(27, 13, MenuAttr(), "<4> CAR SYMBOLS");
    WriteAt(27, 14, MenuAttr(), "<5> PRINT MODIFIED MEDS");
    WriteAt(27, 16, MenuAttr(), "<Z> END");
    WriteAt(30, 24, ValueAttr(), "Disk Date: 1/17/92");
    WriteAt(1, 25, PromptAttr(),
            "                    ENTER ONE OF THE SELECTIONS LISTED ABOVE                    ");
}

void RunShellSelection() {
    HideCursor();
    GotoXY(1, 25);
    AllowedChars.Set({'1', '2', '3', '4', '5', 'Z'});
    CommandKeys.Clear();
    selection = char(ReadAllowedKey());
    PleaseWait();
    switch (selection) {
    case '1': LaunchProgram("AUTO.EXE"); break;
    case '2': LaunchProgram("CYCLE.EXE"); break;
    case '3': EditCcFactors(); break;
    case '4': LaunchProgram("VEHCODES.EXE"); break;
    case '5': SetModifiedMedicalsOption(); break;
    // Z has no work of its own here; the loop in RatemenuMain sees it and ends.
    default: break;
    }
}

int RatemenuMain() {
    InitDisplay("AUT");
    EnterDate();
    do {
        DrawShellMenu();
        RunShellSelection();
    } while (selection != 'Z');

    TextBackground(0);
    TextColor(7);
    ClearWindow();
    WriteLine(kBannerLine1);
    WriteLine(std::string(kBannerLine2) + ".");
    SetCursorShape(display.colour ? 6 : 12, display.colour ? 7 : 13);
    PresentScreen();
    return 0;
}
