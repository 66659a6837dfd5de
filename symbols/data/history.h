// What a save of SYMBOLS.AUT keeps of the file it replaces (the history of
// toolkit/storage/history.h): the words that say what the save did, and how much is kept,
// from the settings' [history] section. The savers say what they did; the
// write-backs and the commands pass it to the replace.
//
// The words are one line, the selection or command first, then its counts,
// for the agent reading --history and for a script: "C edit symbols of
// FORD: 1 model changed (MUSTANG)", "--import new.csv: 2 manufacturers
// added, 0 models added, 0 models changed".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/data/lists.h"
#include "symbols/data/records.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/version.h"

// The keeping of one save: the index with it, the words, the settings.
HistoryKeeping HistoryFor(const std::string& what);

// "1 model", "3 models".
std::string Counted(uint64_t count, const char* one, const char* many);
// Up to three names, with how many more: " (PINTO, MUSTANG II and 2 more)";
// empty for none.
std::string NamesOf(const std::vector<std::string>& names);

// The words of a selection's save, from the list as it was loaded and as
// the screen left it (marks included).
struct ListEntry {
    std::string name, symbols;
};
std::vector<ListEntry> SnapshotOf(SymbolNode* first);
std::string SelectionWords(char selection, std::string_view manufacturer, const std::vector<ListEntry>& loaded,
                           SymbolNode* first);
