// Helpers of the car symbol utility's screen scenarios: the data file and
// the index a set of manufacturers gives, built byte by byte here, a run of
// the program on them, and reading screens (rows, cells, a text anywhere).
//
// A model's symbols default to the fixture's code string made from its
// name, so a model that lands in the wrong group or loses its codes shows
// in a byte comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "symbols/vehcodes.h"
#include "tests/support/scenario.h"
#include "tests/support/symbols_fixture.h"

struct Model {
    std::string name;
    std::string symbols;
};

inline Model M(std::string name) { return {name, ModelSymbols(name)}; }
inline Model M(std::string name, std::string symbols) { return {std::move(name), std::move(symbols)}; }

struct Make {
    std::string name;
    std::vector<Model> models;
};

inline std::string DataFile(const std::vector<Make>& makes) {
    std::string out;
    for (const Make& make : makes) {
        out += HeaderBytes(make.name);
        for (const Model& model : make.models) out += RecordBytes(model.name, model.symbols);
    }
    return out;
}

inline std::string IndexFile(const std::vector<Make>& makes) {
    std::vector<std::pair<std::string, int>> entries;
    for (const Make& make : makes) entries.emplace_back(make.name, int(make.models.size()));
    return IndexFileBytes(entries);
}

// "MODEL 01" ... : names that sort in their numbers' order.
inline std::vector<Model> Numbered(int count) {
    std::vector<Model> models;
    for (int n = 1; n <= count; ++n) models.push_back(M((n < 10 ? "MODEL 0" : "MODEL ") + std::to_string(n)));
    return models;
}

// The model-year labels above every row of symbol cells.
inline const std::string kYearLabels =
    " 75  76  77  78  79  80  81  82  83  84  85  86  87  88  89  90  91  92  93  94 ";

inline bool Shows(const ScreenShot& shot, std::string_view text) {
    for (const std::string& row : shot.text)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

// The attributes of the default colours.
inline constexpr uint8_t kLabel = 7, kValue = 15, kTitle = 112, kPrompt = 112;

inline std::string BoxLine(char left, char fill, char right, int width) {
    return left + std::string(size_t(width - 2), fill) + right;
}

// The cells a person sees for the fixture's codes: digits, "-", 20 and 21.
inline std::string CellsOf(std::string_view symbols) {
    std::string row;
    for (char code : symbols) {
        if (code == 10 || code == 11)
            row += std::string("2") + char('0' + code - 10) + "  ";
        else
            row += std::string(" ") + code + "  ";
    }
    return row;
}

// What SYMBOLS.KWX holds before a run: the index of the data file, but with
// the bytes past each name (which carry no meaning) set, so that an index
// the program rebuilt shows afterwards.
inline std::string OldIndex(const std::vector<Make>& makes) {
    std::string index = IndexFile(makes);
    for (size_t at = 0; at + 28 <= index.size(); at += 28)
        for (size_t i = 1 + uint8_t(index[at]); i < 26; ++i) index[at + i] = '~';
    return index;
}

// Three manufacturers; FORD, the second, holds `count` numbered models.
inline std::vector<Make> WithModels(int count) {
    return {{"AUDI", {M("A4")}}, {"FORD", Numbered(count)}, {"SAAB", {M("900")}}};
}

// The program run on the data file of these manufacturers with these keys;
// both files as the run left them.
struct Outcome {
    RunResult r;
    std::string data, index;
};

template <typename... Ks>
inline Outcome RunKeys(const std::vector<Make>& makes, Ks... keys) {
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(makes));
    s.Put("SYMBOLS.KWX", OldIndex(makes));
    s.Keys(keys...);
    Outcome run{s.Run(VehcodesMain), "", ""};
    run.data = s.File("SYMBOLS.AUT");
    run.index = s.File("SYMBOLS.KWX");
    return run;
}

// A clean end, the data file of want and its rebuilt index.
inline void ExpectFiles(const Outcome& run, const std::vector<Make>& want) {
    EXPECT_EQ(run.r.exitCode, 0) << run.r.err;
    EXPECT_EQ(Describe(run.data), Describe(DataFile(want)));
    EXPECT_EQ(run.data, DataFile(want));
    EXPECT_EQ(run.index, IndexFile(want));
}
