// SYMBOLS.AUT as comma-separated text, for a spreadsheet and back: what
// the export of the whole file (csv_write.h), the reading of such a text
// (csv_read.h), the merge of what was read into a file (csv_merge.h) and
// what changed between two versions (csv_changes.h) have in common.
//
// The text is RFC 4180 in UTF-8; a name's code page 437 bytes become their
// glyphs and come back from them. Everything here works on strings in
// memory: the caller reads and writes the files. Faults are lines of text,
// never thrown: "record N: what" for the data file (N from 0), "LINE: what"
// for the text (LINE from 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "symbols/data/layout.h"

// The rows of a text as the reading leaves them (ReadCsv), for the merge
// (MergeCsvRows): the manufacturers in the order first met, each with its
// models in row order; a row with an empty model only names the maker. A
// name views the text, or one of `names` where the rows hold it themselves.
struct CsvRows {
    struct Model {
        std::string_view name;  // in the text, or in `names`; at most 25 bytes
        char symbols[kYears];   // a code for each year, 1975 to 1994
        uint64_t line;
    };
    struct Maker {
        std::string name;
        uint64_t line;
        // Its models, in row order: runs [first, end) of neighbours in
        // `models` (one run when its rows stand together).
        std::vector<std::pair<size_t, size_t>> runs;
        // Each of its models after the one before, as the reading found
        // them: the merge then need not look again.
        bool inOrder = false;
    };
    std::vector<Model> models;
    std::vector<Maker> makers;
    std::vector<std::unique_ptr<char[]>> names;  // the names not viewed in the text
};
