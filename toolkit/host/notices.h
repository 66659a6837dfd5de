// Notices from before the screen was up. Something of the program's set-up
// was passed over (a settings or set-up file that is not a regular file)
// and the program goes on without it. The person is told once the screen
// is up: in a message box over the first screen of a program that shows
// them (screen/dialogs.h), and below the last screen when the program ends,
// where it stays in view (screen/terminal.h). Kept here, below the screen,
// so that what reads the set-up holds them without drawing anything.
#pragma once

#include <string>
#include <vector>

struct Notice {
    std::string title;                     // what is left out, in capitals: "SETTINGS NOT READ"
    std::string name;                      // the file
    std::string reason;                    // "is not a regular file"
    std::string line;                      // the whole sentence for below the last screen
    bool onStandardError = false;          // said there already when it arose
};
void HoldNotice(Notice notice);
// The notices held so far, in order; kept across InitConsole (the settings
// are read before the console is set up).
std::vector<Notice>& HeldNotices();
