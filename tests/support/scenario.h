// Scenarios: a whole program driven through its real entry with the
// scripted console, in a scratch directory of its own.
//
// Run forks: the child changes to the scratch directory, reads settings only
// from the scenario's own settings file, runs the entry with the key list and
// records the screens; the parent gets the exit status, standard error and
// the screens, and the files stay in the directory for the test to read. The
// fork keeps each program's global state and its exit() out of the test.
//
// Start runs a program the same way but leaves it running: a station, one of
// several sharing the scenario's directory, each with its own screens and
// standard error. At each kGate in its keys a station tells the test it has
// arrived, with the screen, and waits until the test sends the keys that
// replace the rest of its list; so a test steps stations through a shared
// file one key wait at a time, holds one inside a screen while another
// tries, or lets several go at the same moment.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/script.h"
#include "toolkit/screen/console.h"

// Keys by name.
constexpr int Enter = 13;
constexpr int Esc = 27;
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Ext(int scan) { return kExtendedKey + scan; }
constexpr int Home = Ext(71), Up = Ext(72), PgUp = Ext(73), Left = Ext(75), Right = Ext(77),
              End = Ext(79), Down = Ext(80), PgDn = Ext(81), F1 = Ext(59);
constexpr int Shot = kSnapshot;
constexpr int Gate = kGate;
constexpr int Idle = kIdle;

struct RunResult {
    int exitCode = -1;                     // or 128 + signal
    std::string err;                       // standard error
    std::vector<ScreenShot> shots;         // the kSnapshot screens, then the last one
    std::vector<Presentation> presented;   // with Scenario::recordPresentations
    int suspends = 0;
    const ScreenShot& Last() const { return shots.back(); }
    // Text of the last screen: len characters from (col, row).
    std::string Text(int col, int row, int len) const;
    uint8_t Attr(int col, int row) const;
    std::string Row(int row) const;        // the whole row, 80 characters
};

std::string ShotText(const ScreenShot& shot, int col, int row, int len);

// A running program of Scenario::Start. Moved, never copied; one that is
// dropped before Finish is killed and waited for.
struct Station {
    pid_t pid = -1;
    int number = 0;                        // 1, 2, ... in the order started
    int channel = -1;                      // the test's end of the gate channel
    std::string shotsPath, errPath;

    Station() = default;
    Station(Station&& other) noexcept;
    Station& operator=(Station&& other) noexcept;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;
    ~Station();

    // Waits until the program stands at a gate and gives its screen there;
    // nothing when it ended (or could not be heard from) first.
    std::optional<ScreenShot> AwaitGate();
    // The keys that replace the rest of the list of the station at its gate.
    bool Continue(const std::vector<int>& keys);
    void Kill();                           // SIGKILL, at once
    // Lets the program run to its end (a gate still ahead ends its script)
    // and gives what a Scenario::Run gives.
    RunResult Finish();
};

struct Scenario {
    std::string root;                      // scratch root
    std::string dir;                       // the program's working directory
    std::vector<int> keys;
    ScriptDate date;
    bool monochrome = false;

    Scenario();
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    void Put(std::string_view name, std::string_view bytes);      // relative to dir
    std::string File(std::string_view name) const;
    bool Exists(std::string_view name) const;
    std::vector<std::string> List() const;                         // names in dir, sorted
    void Settings(std::string_view iniText);                       // the settings file

    void Key(int key) { keys.push_back(key); }
    void Key(std::string_view text) {
        for (char c : text) keys.push_back(uint8_t(c));
    }
    void Key(const char* text) { Key(std::string_view(text)); }
    template <typename... Ks>
    void Keys(Ks... ks) {
        (Key(ks), ...);
    }

    bool recordPresentations = false;      // keep every screen presented, for RunResult::presented
    uint64_t addressSpace = 0;             // the program's address space held to this (large_files.h); 0: no limit
    PresentationNote presentationNote = nullptr;  // asked in the program at each presentation

    RunResult Run(int (*entry)());
    Station Start(int (*entry)(), const std::vector<int>& stationKeys);

  private:
    int stations = 0;
};

// Something that is not a regular file, planted at a path for the length
// of a test: a named pipe, a directory, a link to a device, a device node
// itself (/dev/zero's, which a read never comes to the end of, where the
// test may make one: as root; elsewhere a link to /dev/zero), or a socket
// that nobody listens on. For a pipe a
// child opens its other end after a while, should the program under test
// be stuck opening it: the program then goes on and the test fails instead
// of hanging.
enum class NoFile { Pipe, Directory, Device, DeviceNode, Socket };
struct PlantedNoFile {
    std::string path;
    pid_t unsticker = -1;
    PlantedNoFile(const std::string& at, NoFile kind);
    ~PlantedNoFile();
    PlantedNoFile(const PlantedNoFile&) = delete;
    PlantedNoFile& operator=(const PlantedNoFile&) = delete;
    bool planted = false;
};
const char* Describe(NoFile kind);

// Another station's print job, in a process of its own, holding the printer
// that `setting` names ([printers] LPT1, relative to dir): it sends "FIRST
// JOB " and holds the printer until it is let go, then ends its job with
// "ENDS\n". pid is -1 when it could not be started or did not get the printer.
struct PrinterHolder {
    pid_t pid = -1;
    int release = -1;                      // closed: the holder goes on
};
PrinterHolder HoldPrinter(const std::string& dir, const std::string& setting);
// Lets the holder go, when not done already, and gives its exit status (0:
// its job whole).
int LetGo(PrinterHolder& holder);

// A key list from characters, strings and keys, as Scenario::Keys takes them.
inline void AppendKeys(std::vector<int>& keys, int key) { keys.push_back(key); }
inline void AppendKeys(std::vector<int>& keys, std::string_view text) {
    for (char c : text) keys.push_back(uint8_t(c));
}
inline void AppendKeys(std::vector<int>& keys, const char* text) { AppendKeys(keys, std::string_view(text)); }
inline void AppendKeys(std::vector<int>& keys, const std::vector<int>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
}
template <typename... Ks>
std::vector<int> KeyList(const Ks&... ks) {
    std::vector<int> keys;
    (AppendKeys(keys, ks), ...);
    return keys;
}

// A screen row: the text padded to 80 columns, and text put into a row at a column.
inline std::string Pad(std::string text) {
    text.resize(80, ' ');
    return text;
}

inline std::string Place(std::string row, int col, std::string_view text) {
    row.replace(size_t(col - 1), text.size(), text);
    return row;
}

// Bytes helpers for fixtures.
std::string Bytes(std::initializer_list<int> values);
