// The car symbol utility's start and end, the search for the data file and
// the main menu.
//
// The program works in the directory of SYMBOLS.AUT, which the search may
// make another drive's; at the end it goes back to where it started.
#include "symbols/vehcodes.h"

#include <new>
#include <string>

#include "symbols/commands/commands.h"
#include "symbols/data/check.h"
#include "symbols/data/index.h"
#include "symbols/data/loaders.h"
#include "symbols/screens/dispatch.h"
#include "symbols/screens/screens.h"
#include "symbols/screens/station.h"
#include "toolkit/screen/banner.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/date.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"

std::string dataDirectory;

namespace {

// No node can be had: the list is bounded by memory only.
void OutOfMemory() { RunError(kOutOfMemory, "InsertSorted"); }

IoResult OpenAndCloseDataFile() {
    IoResult result = OpenDataFile(symbolFile);
    if (result == kIoOk) CloseFile(symbolFile);
    return result;
}

// A file that breaks the order the saves rely on would lose or duplicate
// data at the next save: the agent is told once, and the program goes on.
void WarnOfDamage() {
    SymbolFileImage image;
    if (ReadSymbolImage(kDataFile, image) != kIoOk) return;
    for (const Finding& finding : CheckSymbolFile(image)) {
        if (!finding.unsafe) continue;
        DrawMainMenu();
        MessageBox("SYMBOLS.AUT IS DAMAGED: A SAVE COULD LOSE DATA.  RUN vehcodes --repair");
        return;
    }
}

}  // namespace

bool LocateDataFile() {
    IoResult open = OpenAndCloseDataFile();
    if (open == kIoOk) return true;
    // A file that is there but cannot be used says why; then, as for a
    // missing one, the agent may try another drive.
    std::string why = UnusableFileMessage(kDataFile, open);
    WriteAt(1, 12, ValueAttr(), why.empty() ? "ERROR - UNABLE TO LOCATE SYMBOL DATA FILE." : why);
    WriteAt(1, 14, ValueAttr(), "INSERT DISK IN DRIVE & ENTER DRIVE LETTER:");
    GotoXY(44, 14);
    ShowCursor();
    AllowedChars.Set({13, 27});
    AllowedChars.AddRange('A', 'Z');
    CommandKeys.Clear();
    char key = char(ReadAllowedKey());
    WriteText(std::string(1, key));
    HideCursor();
    if (key >= 'A' && key <= 'Z') dataDirectory = std::string(1, key) + ":";
    if (ChangeDirectory(dataDirectory) != kIoOk) return false;
    return OpenAndCloseDataFile() == kIoOk;
}

void DrawMainMenu() {
    ClearWindow();
    HideCursor();
    WriteAt(1, 1, ValueAttr(), kBannerLine1);
    WriteAt(1, 2, ValueAttr(), kBannerLine2);
    ShowDate(1, 4);
    WriteAt(20, 6, TitleAttr(), " CAR SYMBOL MAINTENANCE UTILITY PROGRAM ");
    TextColor(colours.frameFg);
    TextBackground(uint8_t(colours.menuBg / 16));
    DrawBox(25, 8, 53, 17);
    WriteAt(27, 9, MenuAttr(), "<A> ADD A MANUFACTURER");
    WriteAt(27, 10, MenuAttr(), "<B> ADD MODELS");
    WriteAt(27, 11, MenuAttr(), "<C> EDIT CAR SYMBOLS");
    WriteAt(27, 12, MenuAttr(), "<D> DELETE A MANUFACTURER");
    WriteAt(27, 13, MenuAttr(), "<E> DELETE MODELS");
    WriteAt(27, 14, MenuAttr(), "<F> PRINT LIST OF MODELS");
    WriteAt(27, 15, MenuAttr(), "<G> RE-INDEX");
    WriteAt(27, 16, MenuAttr(), "<Z> END");
    WriteAt(1, 25, PromptAttr(),
            "                    ENTER ONE OF THE SELECTIONS LISTED ABOVE                    ");
    TextColor(15);
    TextBackground(uint8_t(colours.textBg / 16));
}

void MainMenuLoop() {
    char key;
    do {
        DrawMainMenu();
        GotoXY(1, 25);
        AllowedChars.Clear();
        AllowedChars.AddRange('A', 'G');
        AllowedChars.Add('Z');
        CommandKeys.Clear();
        key = char(ReadAllowedKey());
        if (key == 'F') {
            PrintModelList();
        } else if (key == 'G') {
            StationLock lock;
            if (LockSymbolFile(lock)) {
                ForgetKnownIndex();  // the agent asked for the file to be read
                RebuildIndex();
                UnlockDataFile(lock);
            }
        } else if (key != 'Z') {
            char selection = key;
            RunOperation(selection);
        }
    } while (key != 'Z');
    ClearWindow();
}

int VehcodesMain() {
    std::set_new_handler(OutOfMemory);
    // Where to return to, by its host path: the DOS form cannot name every
    // directory (a backslash in a name). One too long to be read has no
    // name at all; the program cannot go back to it, nor need it, since a
    // process's directory ends with the process.
    std::string startHost = CurrentHostDirectory();
    InitDisplay("AUT");
    EnterDate();
    dataDirectory = display.startDir;
    ClearWindow();
    HideCursor();
    if (LocateDataFile()) {
        changed = false;
        WarnOfDamage();
        MainMenuLoop();
    }
    if (!startHost.empty() && CurrentHostDirectory() != startHost)
        Check(ChangeDirectory(startHost), "VehcodesMain");
    ShowCursor();
    PresentScreen();
    return 0;
}

int VehcodesProgram(int argc, char** argv) {
    ProgramInfo info{"vehcodes", "Maintains the car symbol data file SYMBOLS.AUT and its index."};
    info.commands = kVehcodesCommands;
    info.shortCommands = "C:";
    info.commandsHelp = kVehcodesCommandsHelp;
    info.runCommands = RunVehcodesCommands;
    return RunProgram(argc, argv, info, VehcodesMain);
}
