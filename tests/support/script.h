// The scripted console backend, for tests: keys come from a list, the bell
// is counted, and the screen can be taken as 25 lines of text plus the
// attributes, so that a test asserts what a person would see.
//
// A list entry is a character (0-255), an extended key (kExtendedKey + scan
// code), kSnapshot, which records the screen as it stands at that key wait
// and reads on, or kGate, which hands control to the gate hook: the keys it
// returns replace the rest of the list (with no hook the gate is passed
// over). When the list is used up the program ends with kScriptEnded: a
// test ends its list where it wants to look.
//
// A timed key wait (ReadKeyWithin) takes the next key of the list at once,
// as if it had been typed during the wait. kIdle stands for a person who
// leaves the keyboard alone while the program waits by itself: every timed
// wait at it runs its time out with no key, and the next wait without a
// time limit passes over it to the key that follows. The harness records the last
// screen at the program's exit, however it ends.
//
// On request the backend also keeps every screen the program presented, so
// a test can tell what reached the terminal between two key waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kSnapshot = -1;
constexpr int kGate = -2;
constexpr int kIdle = -3;
constexpr int kScriptEnded = 250;

struct ScreenShot {
    std::string text[25];                  // code page 437 bytes, 80 per line
    uint8_t attr[25][80];
    int bells = 0;                         // bells sounded so far
    int cursorCol = 1, cursorRow = 1;      // absolute
    int cursorStart = 0, cursorEnd = 0;    // shape: start 32 is hidden
};

struct ScriptDate {
    int year = 1992, month = 3, day = 5;
};

// One presentation of the screen. keyWait: the program read a key right
// after it (the console presents before every key wait); otherwise the
// program itself asked for it. note: what the note function said then.
struct Presentation {
    ScreenShot shot;
    bool keyWait = false;
    std::string note;
};

using GateHook = std::vector<int> (*)();
using PresentationNote = std::string (*)();

// Starts afresh: no hook, nothing recorded.
void StartScript(const std::vector<int>& keys, ScriptDate date = {}, bool monochrome = false);
void SetGateHook(GateHook hook);
// Keep each presentation from now on; note (may be null) is asked at each.
void RecordPresentations(PresentationNote note);
int ScriptBells();
int ScriptSuspends();                       // how many times a child program was given the terminal
int ScriptTimedWaits();                     // timed key waits that ran out at a kIdle
ScreenShot TakeScreenShot();
const std::vector<ScreenShot>& ScriptShots();
const std::vector<Presentation>& ScriptPresentations();
