// The scripted backend: the console's procedures answered from a key list.
#include "toolkit/script.h"

#include <cstdlib>

#include "toolkit/console.h"

namespace {

// Feeds a program its keys from a list and records what it shows. StartScript clears the one
// shared state and installs the callbacks; each key read then advances through the list, and the
// bell and suspend callbacks only count. Results are read back from the same state, so they last
// until the next StartScript.
struct ScriptState {
    std::vector<int> keys;
    size_t next = 0;
    int bells = 0;
    int suspends = 0;
    ScriptDate date;
    std::vector<ScreenShot> shots;
};

ScriptState script;

int ScriptReadKey() {
    // Snapshot entries are never returned as keys: the screen is taken when the program next asks
    // for one, after it has drawn its response to the key before.
    while (script.next < script.keys.size() && script.keys[script.next] == kSnapshot) {
        script.shots.push_back(TakeScreenShot());
        ++script.next;
    }
    if (script.next >= script.keys.size()) std::exit(kScriptEnded);
    return script.keys[script.next++];
}

void ScriptBell() { ++script.bells; }
void ScriptSuspend() { ++script.suspends; }

void ScriptToday(int& year, int& month, int& day) {
    year = script.date.year;
    month = script.date.month;
    day = script.date.day;
}

}  // namespace

void StartScript(const std::vector<int>& keys, ScriptDate date, bool monochrome) {
    script = ScriptState{};
    script.keys = keys;
    script.date = date;
    ConsoleBackend backend{};
    backend.readKey = ScriptReadKey;
    backend.bell = ScriptBell;
    backend.suspend = ScriptSuspend;
    backend.today = ScriptToday;
    backend.monochrome = monochrome;
    InitConsole(backend);
}

int ScriptBells() { return script.bells; }
int ScriptSuspends() { return script.suspends; }

ScreenShot TakeScreenShot() {
    ScreenShot shot;
    const uint8_t* cells = ScreenCells();
    for (int row = 0; row < 25; ++row) {
        shot.text[row].resize(80);
        for (int col = 0; col < 80; ++col) {
            // Cells are character and attribute pairs: row 1, column 2 is at bytes 164 and 165.
            shot.text[row][size_t(col)] = char(cells[(row * 80 + col) * 2]);
            shot.attr[row][col] = cells[(row * 80 + col) * 2 + 1];
        }
    }
    shot.bells = script.bells;
    // Window-relative to absolute: left 11 and WhereX 5 give 15.
    shot.cursorCol = WindowLeft() + WhereX() - 1;
    shot.cursorRow = WindowTop() + WhereY() - 1;
    shot.cursorStart = CursorStartLine();
    shot.cursorEnd = CursorEndLine();
    return shot;
}

const std::vector<ScreenShot>& ScriptShots() { return script.shots; }
