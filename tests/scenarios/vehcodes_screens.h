// Helpers of the car symbol utility's screen scenarios: the data file and
// the index a set of manufacturers gives, built byte by byte here, and
// looking for a text anywhere on a screen.
//
// A model's symbols default to the fixture's code string made from its
// name, so a model that lands in the wrong group or loses its codes shows
// in a byte comparison.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
