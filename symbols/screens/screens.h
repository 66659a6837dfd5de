// The screens of the car symbol utility: they change the list in memory only
// and set `changed`; the dispatcher writes the list back afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "symbols/data/index.h"
#include "symbols/data/lists.h"
#include "symbols/data/writeback.h"

// The answer to a typed name whose first character is above 127, which in
// memory is the deletion mark and so can never be stored.
constexpr const char* kBadFirstCharacter = "A NAME CANNOT BEGIN WITH THIS CHARACTER, RE-ENTER.";

// The open selection's list was changed by its screen: set by the screens,
// and cleared by the dispatcher (dispatch.cpp) once it has written it back.
extern bool changed;

// Manufacturers (selections A and D) and the numbered list.
void ShowManufacturerList(SymbolNode* first);
void ShowListEntry(int col, int row, SymbolNode* entry);
void ShowTitleLine(std::string_view text);
void AddManufacturers(SymbolList& list, uint8_t& count);
std::string ReadNewManufacturer(SymbolNode* first);
void DeleteManufacturers(SymbolList& list, uint8_t count);
bool AskRestoreDeleted(SymbolNode* head);

// Models and the symbol grid (selection B; the grid also serves C).
void AddModels(SymbolList& list, std::string_view manufacturer);
void EnterOneModel(SymbolNode* first, std::string& name, std::string& symbols);
void EnterModelName(int col, int row, std::string& name);
void EditSymbolGrid(int row, std::string& symbols);
void AskHighPerformance(int col, int row, uint8_t& code);
void ShowSymbol(uint8_t code);
void ShowSymbolRow(int row, std::string_view symbols);
void ShowModelHeader(std::string_view manufacturer);
void ShowDuplicateModel(SymbolNode* node);
void ShowGridLegend();
std::string YearHeader();                  // " 75  76 ... 94 ", 80 characters

// The model pick lists (selections C and E).
void EditModels(SymbolList& list, std::string_view manufacturer, uint16_t count);
void DeleteModels(SymbolList& list, std::string_view manufacturer, uint16_t count);
int ShowModelPage(SymbolNode* head, int page);
void ShowPagingLegend();

// The printed model list (selection F).
void PrintModelList();

// Around the data file's long work (notices.cpp): the busy notice ("Loading",
// "Adding", "Deleting", "Editing"; PLEASE WAIT), shown before the work
// starts; the index rebuilt in the RE-INDEXING box (RebuildIndexFile); at
// the start of a selection, under the station lock, once the data file seen
// is the version to work on, the index rebuilt when it does not match it,
// whatever left it so (a power cut between the two replaces, a crash, a copy
// from a backup), the tally used up (without `seen`, the data file is read
// for it first); and what a write-back that did not save tells the agent.
void ShowBusyNotice(std::string_view title);
void RebuildIndex();
void KeepIndexInStep(DataSeen& seen);
void KeepIndexInStep();
void TellWriteBack(const WriteBackResult& ended);
