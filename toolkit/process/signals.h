// Signals: those that end the program (SIGINT, SIGTERM, SIGHUP and the
// crash signals), and the hold that a data file's rewrite puts on the
// interrupts so that Ctrl-C lets it finish.
//
// Whoever owns the terminal (terminal.cpp) says, before any handler is
// installed, how to hand it back and where the last word goes; without
// that, a program that ends by a signal says so on standard error. The
// handlers do only what is safe in a handler, and so must the hooks.
#pragma once

#include <cstddef>
#include <string_view>

struct EndingHooks {
    // In a handler: the terminal handed back at once.
    void (*leaveNow)() = nullptr;
    // Outside a handler, where a held interrupt is obeyed: handed back for good.
    void (*leaveForGood)() = nullptr;
    // "vehcodes: ended by signal SIGINT", where a person sees it.
    void (*say)(const char* line, size_t length) = nullptr;
};
void SetEndingHooks(const EndingHooks& hooks);
// Outside a handler, for a program that ends by its own fault (fatal.h):
// the terminal handed back for good, where anyone took it; and a last line
// said where a person sees it (without a terminal, on standard error,
// every control character as "?").
void LeaveForGood();
void SayAtEnd(std::string_view line);

// While held, SIGINT, SIGTERM and SIGHUP are noted, not obeyed; the last
// one noted is obeyed when the hold is released. Holds nest. A data file's
// rewrite holds them, so that Ctrl-C lets it finish.
void HoldInterrupts(bool hold);
// Whether an interrupt came while held, to be obeyed at the release: a wait
// inside the hold (a lock that another process keeps) ends at once then.
bool InterruptHeld();
// The handlers that make the hold work, alone: the commands, and a test of
// the hold on the scripted console, install these.
void CatchInterrupts();
// Those and the crash signals, and every other whose default ends the
// program (none may leave the terminal raw), on a stack of their own so
// that a stack overflow still hands the terminal back.
void CatchEndingSignals();

// sigaction with SA_RESTART and `flags`; `unlessIgnored` leaves a signal
// that was ignored when the program started (nohup) ignored.
void CatchSignal(int sig, void (*handler)(int), int flags, bool unlessIgnored);
// The signal's own default, unblocked and raised again.
void Reraise(int sig);
