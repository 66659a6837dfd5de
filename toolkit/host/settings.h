// The package's settings: one INI file, read once at start.
//
// Looked for at $XDG_CONFIG_HOME/autorate/autorate.ini (~/.config when
// unset), then autorate/autorate.ini under each of $XDG_CONFIG_DIRS, then
// /etc/autorate/autorate.ini; the first file found is the one used. Every
// setting has a working default, so no file is needed at all.
//
// Sections and keys (names are case-insensitive, values are trimmed):
//   [display]  mode = auto | colour | monochrome
//              blink = blink | bright        (what attribute bit 7 shows)
//              escwait = 25                  (milliseconds)
//   [drives]   C = /                         (one host directory per letter)
//   [programs] AUTO.EXE = /opt/rating/auto   (a command, split into words)
//   [printers] LPT1 = file:LPT1.PRN | device:/dev/usb/lp0 | command:lp -d office -o raw
//              patience = 1500               (milliseconds a printer may take nothing unsaid)
//   [support]  phone = (555) 555-0142
//   [history]  keep = 30                     (versions of SYMBOLS.AUT kept; 0: none)
//              days = 365                    (none kept longer; 0: none)
//   [network]  settle = 5000                 (milliseconds a station waits for its view of a
//                                             network share to catch up with the last save)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct Settings {
    std::string displayMode = "auto";      // auto, colour, monochrome
    bool brightBackground = false;         // bit 7 as a bright background instead of blink
    int escWaitMs = 25;
    std::map<char, std::string> drives;    // 'A'..'Z' -> host directory; C is "/" unless set
    std::map<std::string, std::string> programs;  // upper-case DOS name -> command line
    std::string lpt1 = "file:LPT1.PRN";
    std::string lpt2 = "file:LPT2.PRN";
    int printerPatienceMs = 1500;          // before a printer that takes nothing is said to
    std::string supportPhone = "(555) 555-0142";
    uint32_t historyKeep = 30;             // versions a save keeps of the file it replaces
    uint32_t historyDays = 365;            // and for how long at most
    int settleWaitMs = 5000;               // for a network client's view of SYMBOLS.AUT to catch up
};

// The program's settings; LoadSettings fills them, otherwise the defaults.
Settings& CurrentSettings();

// Read the first settings file found on the search path (see above). One
// that is not a regular file (a named pipe, a device, a directory) is never
// waited on: it is named on standard error and passed over, and held as a
// notice (notices.h) for the screens, which are drawn over standard error.
// The drive map goes to the file module (SetDriveMap). The file read, or
// "" where none was and the defaults hold.
std::string LoadSettings();

// Parse INI text into settings (what LoadSettings does with the file's text).
void ParseSettings(std::string_view text, Settings& into);

// The search path, in order, as LoadSettings looks at it.
std::string SettingsSearchPath();
