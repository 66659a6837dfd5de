// Scenarios: a whole program driven through its real entry with the
// scripted console, in a scratch directory of its own.
//
// Run forks: the child changes to the scratch directory, reads settings only
// from the scenario's own settings file, runs the entry with the key list and
// records the screens; the parent gets the exit status, standard error and
// the screens, and the files stay in the directory for the test to read. The
// fork keeps each program's global state and its exit() out of the test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/console.h"
#include "toolkit/script.h"

// Keys by name.
constexpr int Enter = 13;
constexpr int Esc = 27;
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Ext(int scan) { return kExtendedKey + scan; }
constexpr int Home = Ext(71), Up = Ext(72), PgUp = Ext(73), Left = Ext(75), Right = Ext(77),
              End = Ext(79), Down = Ext(80), PgDn = Ext(81), F1 = Ext(59);
constexpr int Shot = kSnapshot;

struct RunResult {
    int exitCode = -1;                     // or 128 + signal
    std::string err;                       // standard error
    std::vector<ScreenShot> shots;         // the kSnapshot screens, then the last one
    int suspends = 0;
    const ScreenShot& Last() const { return shots.back(); }
    // Text of the last screen: len characters from (col, row).
    std::string Text(int col, int row, int len) const;
    uint8_t Attr(int col, int row) const;
    std::string Row(int row) const;        // the whole row, 80 characters
};

std::string ShotText(const ScreenShot& shot, int col, int row, int len);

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

    RunResult Run(int (*entry)());
};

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
