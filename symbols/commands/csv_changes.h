// What changed between two versions of SYMBOLS.AUT, as CSV
// (csv_changes.cpp), in the export's columns (csv_write.h).
#pragma once

#include <string>

#include "symbols/data/image.h"

// What changed from one version of the file to another, as CSV for a
// spreadsheet: the export's header row behind a first column "change",
// then a row for each manufacturer and each model that is only in one of
// them ("added" when in `to`, "removed" when in `from`), and for each model
// whose symbols differ ("changed", with its symbols in `to`), in name
// order; a manufacturer's row has the model and the symbols empty, as the
// export's row of one without models. Records that the export leaves out
// are left out here too. Empty when nothing changed.
std::string ChangesCsv(const SymbolFileImage& from, const SymbolFileImage& to);
