// Dialog boxes: the screen save slot, the yes/no question and the message
// that waits for a key. Both boxes draw over whatever is shown and put it
// back exactly when they close; they share the one save slot, so neither is
// called while a caller's own saved screen is pending.
#pragma once

#include <string_view>

void SaveScreen();
void RestoreScreen();
bool ConfirmBox(std::string_view title, std::string_view line1, std::string_view line2);
void MessageBox(std::string_view text);
