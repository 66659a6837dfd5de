// The fatal report: how a program ends on a fault that it does not handle
// itself, as the PC's run-time error did. The terminal is handed back
// through the ending hooks (signals.h) of whoever owns it, "Runtime error N
// at PLACE." and the lines that say more go below the last screen (or to
// standard error without a terminal), and the program ends with exit
// status N. Its atexit handlers run: the scripted console of the tests
// records its last screen there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

[[noreturn]] void EndWithRunError(int code, std::string_view place, const std::vector<std::string>& lines);
