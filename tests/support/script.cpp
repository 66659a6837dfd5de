// The scripted backend: the console's procedures answered from a key list.
#include "tests/support/script.h"

#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "toolkit/screen/console.h"

namespace {

// Plays a list of keys to the console and records what the program shows. StartScript resets the
// one shared state and installs the callbacks; from then on each key wait first obeys the negative
// entries in front of it, then hands out the next key. Presentations are stored only while
// recording is on, and a key wait marks the latest one as its own.
struct ScriptState {
    std::vector<int> keys;
    size_t next = 0;
    int bells = 0;
    int suspends = 0;
    int timedOut = 0;
    ScriptDate date;
    std::vector<ScreenShot> shots;
    GateHook gate = nullptr;
    bool recording = false;
    PresentationNote note = nullptr;
    std::vector<Presentation> presented;
};

ScriptState script;

// The pseudo entries before the next entry are obeyed; kIdle stops there
// for a timed wait and is passed over by any other.
void ObeyPseudoEntries(bool timed) {
    while (script.next < script.keys.size() && script.keys[script.next] < 0) {
        int pseudo = script.keys[script.next];
        if (pseudo == kIdle && timed) return;
        // Stepping past the entry before acting on it means the gate's cut below keeps everything
        // already consumed.
        ++script.next;
        if (pseudo == kSnapshot) {
            script.shots.push_back(TakeScreenShot());
        } else if (pseudo == kGate && script.gate) {
            std::vector<int> rest = script.gate();
            // Drops only the unread tail. With keys {65, kGate, 66} the index is 2 here, so a hook
            // returning {67} leaves {65, kGate, 67} and 67 is read next. The loop then also obeys
            // pseudo entries that open the new keys.
            script.keys.resize(script.next);
            script.keys.insert(script.keys.end(), rest.begin(), rest.end());
        }
    }
}

void MarkKeyWait() {
    // The console presented the screen just before asking: that one was
    // shown for a key wait, not by the program's own request.
    if (script.recording && !script.presented.empty()) script.presented.back().keyWait = true;
}

int ScriptReadKey() {
    MarkKeyWait();
    ObeyPseudoEntries(false);
    // Checked after the pseudo entries, so a snapshot that closes the list is still taken before
    // the program ends.
    if (script.next >= script.keys.size()) std::exit(kScriptEnded);
    return script.keys[script.next++];
}

int ScriptReadKeyWithin(int timeoutMs) {
    MarkKeyWait();
    ObeyPseudoEntries(true);
    if (script.next >= script.keys.size()) std::exit(kScriptEnded);
    // kIdle is left in place, so later timed waits stop at it too, until an untimed wait steps
    // over it.
    if (script.keys[script.next] != kIdle) return script.keys[script.next++];
    // The time passes for real: what the program waits for goes on meanwhile.
    timespec pause{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left back into pause, so the retry sleeps just the
    // remainder.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    ++script.timedOut;
    return kNoKey;
}

void ScriptPresent() {
    if (!script.recording) return;
    Presentation p;
    p.shot = TakeScreenShot();
    if (script.note) p.note = script.note();
    script.presented.push_back(std::move(p));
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
    // Clears the gate hook and recording as well, so SetGateHook and RecordPresentations must be
    // called after StartScript.
    script = ScriptState{};
    script.keys = keys;
    script.date = date;
    ConsoleBackend backend{};
    backend.present = ScriptPresent;
    backend.readKey = ScriptReadKey;
    backend.readKeyWithin = ScriptReadKeyWithin;
    backend.bell = ScriptBell;
    backend.suspend = ScriptSuspend;
    backend.today = ScriptToday;
    backend.monochrome = monochrome;
    InitConsole(backend);
}

void SetGateHook(GateHook hook) { script.gate = hook; }

void RecordPresentations(PresentationNote note) {
    script.recording = true;
    script.note = note;
}

int ScriptBells() { return script.bells; }
int ScriptSuspends() { return script.suspends; }
int ScriptTimedWaits() { return script.timedOut; }

ScreenShot TakeScreenShot() {
    ScreenShot shot;
    const uint8_t* cells = ScreenCells();
    for (int row = 0; row < 25; ++row) {
        shot.text[row].resize(80);
        for (int col = 0; col < 80; ++col) {
            // Each cell is two bytes, character then attribute: row 1, column 2, counted from 0,
            // has them at 164 and 165.
            shot.text[row][size_t(col)] = char(cells[(row * 80 + col) * 2]);
            shot.attr[row][col] = cells[(row * 80 + col) * 2 + 1];
        }
    }
    shot.bells = script.bells;
    // The cursor is counted from 1 inside the window, hence the minus 1: window left 10 and x 3
    // give column 12.
    shot.cursorCol = WindowLeft() + WhereX() - 1;
    shot.cursorRow = WindowTop() + WhereY() - 1;
    shot.cursorStart = CursorStartLine();
    shot.cursorEnd = CursorEndLine();
    return shot;
}

const std::vector<ScreenShot>& ScriptShots() { return script.shots; }
const std::vector<Presentation>& ScriptPresentations() { return script.presented; }
