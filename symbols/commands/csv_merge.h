// The rows read from a CSV text (csv_read.h) merged into SYMBOLS.AUT
// (csv_merge.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "symbols/commands/csv.h"
#include "symbols/data/image.h"

// What a merge did: the manufacturers and the models it added, and the
// models whose symbols it replaced.
struct MergeCounts {
    uint64_t makersAdded = 0, modelsAdded = 0, modelsChanged = 0;
};
// The file with the rows merged in: new manufacturers and models added in
// their places of the order (groups by name, models by name), an existing
// model's symbols replaced by the row's (its name and the bytes past the
// strings kept), every other record passed through byte for byte. The
// image is sound (the caller has checked). Faults that only the merge can
// see (more than 80 manufacturers; more than 65,535 models in a group) go to
// `faults` as "LINE: what" with the line that would pass the limit, and the
// result is then empty. The counts say what was added and changed; a model
// whose row gives the symbols it has is not counted as changed.
std::string MergeCsvRows(const SymbolFileImage& image, const CsvRows& rows, MergeCounts& counts,
                         std::vector<std::string>& faults);
