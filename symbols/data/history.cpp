// The words a save keeps with the version it replaces, and how much is
// kept (see history.h).
#include "symbols/data/history.h"

#include <map>
#include <string>

#include "symbols/data/layout.h"
#include "toolkit/host/settings.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/version.h"

// Turns a save into one line of words and pairs it with the limits from the settings. A selection
// takes SnapshotOf while its list is still as loaded, lets the screen change the nodes, then gives
// both to SelectionWords, which compares them or counts marks. That text goes to HistoryFor, which
// blanks tabs and line breaks so that it stays one line. No state is held between calls.
HistoryKeeping HistoryFor(const std::string& what) {
    HistoryKeeping keeping;
    keeping.indexDos = kIndexFile;
    keeping.what = what;
    for (char& c : keeping.what)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    keeping.keep = CurrentSettings().historyKeep;
    keeping.days = CurrentSettings().historyDays;
    return keeping;
}

std::string Counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string NamesOf(const std::vector<std::string>& names) {
    // No names give an empty string, so the caller's sentence ends at its count. Five names show
    // the first three, then "and 2 more"; exactly three show no remainder.
    if (names.empty()) return {};
    std::string out = " (";
    for (size_t i = 0; i < names.size() && i < 3; ++i) out += (i ? ", " : "") + names[i];
    if (names.size() > 3) out += " and " + std::to_string(names.size() - 3) + " more";
    return out + ")";
}

// Names and symbols are copied into strings, so later edits to the nodes leave the snapshot as it
// was.
std::vector<ListEntry> SnapshotOf(SymbolNode* first) {
    std::vector<ListEntry> entries;
    for (SymbolNode* p = first; p; p = p->next) entries.push_back({p->record.name, p->record.symbols});
    return entries;
}

std::string SelectionWords(char selection, std::string_view manufacturer, const std::vector<ListEntry>& loaded,
                           SymbolNode* first) {
    std::map<std::string, std::string> before;
    // Where a name occurs twice, the later entry's symbols are the ones compared.
    for (const ListEntry& e : loaded) before[e.name] = e.symbols;
    std::vector<std::string> names;
    uint64_t count = 0;
    const std::string maker(manufacturer);
    switch (selection) {
    case 'A':
        for (SymbolNode* p = first; p; p = p->next)
            if (!before.count(p->record.name)) names.push_back(p->record.name);
        return "A add manufacturers: " + Counted(names.size(), "manufacturer", "manufacturers") + " added" +
               NamesOf(names);
    case 'B':
        for (SymbolNode* p = first; p; p = p->next) ++count;
        // Only lengths are compared: 12 loaded and 15 now give 3. The counts are unsigned, so a
        // shorter list must give 0 here rather than wrap.
        count = count >= loaded.size() ? count - loaded.size() : 0;
        return "B add models to " + maker + ": " + Counted(count, "model", "models") + " added";
    case 'C':
        for (SymbolNode* p = first; p; p = p->next) {
            // A name not in the snapshot counts as changed too, so a renamed model is listed under
            // its new name.
            auto was = before.find(p->record.name);
            if (was == before.end() || was->second != p->record.symbols) names.push_back(p->record.name);
        }
        return "C edit symbols of " + maker + ": " + Counted(names.size(), "model", "models") + " changed" +
               NamesOf(names);
    case 'D':
    // Deletions are read from the marks, so this must run while the marked nodes are still linked.
    case 'E':
        for (SymbolNode* p = first; p; p = p->next)
            if (IsMarked(p->record.name)) names.push_back(DisplayName(p->record.name));
        if (selection == 'D')
            return "D delete manufacturers: " + Counted(names.size(), "manufacturer", "manufacturers") + " deleted" +
                   NamesOf(names);
        return "E delete models of " + maker + ": " + Counted(names.size(), "model", "models") + " deleted" +
               NamesOf(names);
    default: return std::string(1, selection);
    }
}
