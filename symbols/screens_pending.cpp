// Screens not yet built: each returns at once, leaving the list unchanged.
#include "symbols/screens.h"

// Gives every function here a body that reads no argument and touches no shared state, so calls
// may come in any order and a null node is harmless; those with a result return a fixed empty,
// false or zero value.
void ShowManufacturerList(SymbolNode*) {}
void ShowListEntry(int, int, SymbolNode*) {}
void ShowTitleLine(std::string_view) {}
// The byte passed by reference is not written: the caller reads back the value it set before the
// call.
void AddManufacturers(SymbolList&, uint8_t&) {}
std::string ReadNewManufacturer(SymbolNode*) { return {}; }
void DeleteManufacturers(SymbolList&, uint8_t) {}
bool AskRestoreDeleted(SymbolNode*) { return false; }
void AddModels(SymbolList&, std::string_view) {}
// Both strings keep what they held on entry, so text from an earlier entry stays in them.
void EnterOneModel(SymbolNode*, std::string&, std::string&) {}
void EnterModelName(int, int, std::string&) {}
void EditSymbolGrid(int, std::string&) {}
void AskHighPerformance(int, int, uint8_t&) {}
void ShowSymbol(uint8_t) {}
void ShowSymbolRow(int, std::string_view) {}
void ShowModelHeader(std::string_view) {}
void ShowDuplicateModel(SymbolNode*) {}
void ShowGridLegend() {}
std::string YearHeader() { return {}; }
void EditModels(SymbolList&, std::string_view, uint16_t) {}
void DeleteModels(SymbolList&, std::string_view, uint16_t) {}
// The result is 0 for an empty and a filled list alike.
int ShowModelPage(SymbolNode*, int) { return 0; }
void ShowPagingLegend() {}
