// Dialog boxes: the screen save slot, the yes/no question and the message
// that waits for a key. Both boxes draw over whatever is shown and put it
// back exactly when they close; they share the one save slot, so neither is
// called while a caller's own saved screen is pending.
#pragma once

#include <string>
#include <string_view>

void SaveScreen();
void RestoreScreen();
bool ConfirmBox(std::string_view title, std::string_view line1, std::string_view line2);
void MessageBox(std::string_view text);

// The widest text a message box holds.
constexpr size_t kWidestBoxText = 74;
// head + name + tail, the name cut at its start ("...") so that the whole
// fits a message box: a file's own name stands at the end of its path.
std::string FitInBox(std::string_view head, std::string_view name, std::string_view tail);
// The words for the link the file module refused last (storage/links.h), for a box
// or a line: "SYMBOLS.KWX: A LINK MADE BY ANOTHER USER (agent2), NOT
// FOLLOWED.", its maker left out where the whole would not fit a box.
std::string RefusedLinkText();
// The same for what the file module found at a name that is no file
// (storage/special.h): "SYMBOLS.KWX IS A NAMED PIPE, NOT A FILE.", fitted to a box.
std::string NotAFileText();
// The notices held from the program's start (console.h), one message box
// each, over the first screen: InitDisplay has the first key wait call it.
void ShowHeldNotices();
