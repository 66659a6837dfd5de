// SYMBOLS.AUT put back in the order and the formats that the check (check.h)
// looks for.
#pragma once

#include <string>
#include <vector>

#include "symbols/data/check.h"
#include "symbols/data/image.h"

// The file put in order: groups sorted and merged by name, models sorted,
// exact duplicates dropped; what cannot be placed (a cut-short record, a
// record neither header nor model, a bad symbol code, a name beginning
// above 127 with its models, models before the first manufacturer, a model
// name repeated with other symbols) goes to `bad`, as its bytes. Records
// kept pass through byte for byte. Every change is a finding.
struct Repair {
    std::string data;
    std::string bad;
    std::vector<Finding> changes;
};
Repair RepairSymbolFile(const SymbolFileImage& image);

