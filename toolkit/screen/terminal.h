// The terminal backend: the console's cells shown on the terminal the
// program runs in, and its keys read from there.
//
// Our own renderer, no curses. The terminal is put in raw mode (signals
// from Ctrl-C and Ctrl-Z stay on); before every key wait the cells are
// compared with a shadow of what the terminal shows and only the changed
// cells are sent, as cursor positions, SGR attributes and glyphs, in one
// write. The glyphs go as UTF-8 where the locale's character set is UTF-8;
// otherwise box drawing goes in the terminal's own line-drawing set and
// everything else as the nearest ASCII, so that no screen turns to garbage.
// Typed characters are read the same way: as UTF-8 where the screen goes as
// UTF-8 or the locale is UTF-8, else as the locale's single-byte set
// (keys.h). The 80x25 screen sits at the top left of a larger terminal; a
// smaller one is asked to grow. No alternate screen: what a program leaves
// on the screen stays there, and the shell prompt follows at its cursor.
//
// Every way out puts the terminal back as it was found: the normal end
// (atexit), the fatal report and SIGINT, SIGTERM, SIGHUP and the crash
// signals through the ending hooks (toolkit/process/signals.h: restored, a
// line saying why, then the signal's own action), the terminal going away
// (status 1). Ctrl-Z leaves raw mode until the program is continued and
// repaints then.
//
// A program's last words (the fatal report's lines, a signal's), once the
// terminal is handed back, go on a line of their own below the last
// screen, so that they stay in view after the program has ended, and on
// standard error as well unless that is the same terminal; without the
// terminal backend, on standard error. The notices held at the start
// (toolkit/host/notices.h) come first, each on its line, when the terminal
// is handed back; one said on standard error when it arose is not said
// there again.
//
// The renderer below the backend is pure (what the terminal shows + the
// cells -> the bytes to send): terminal_frame.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/screen/console.h"
#include "toolkit/screen/terminal_frame.h"

// Install the terminal backend with InitConsole, using the current settings
// (display mode, blink, Esc wait) and the environment (TERM, NO_COLOR,
// COLORTERM, AUTORATE_CHARSET, the locale). Called once, after LoadSettings.
void StartTerminal();

// Whether standard input and output are a terminal, which the screens need.
bool HaveTerminal();

// The exit status of a program started without a terminal: none of the
// run-time error numbers, nor 1 or 2, which the options and commands use.
constexpr int kNoTerminalStatus = 69;

// The backend record StartTerminal installs.
ConsoleBackend TerminalBackend();
