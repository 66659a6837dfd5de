// The car symbol utility's start, main menu and dispatcher: the search for
// SYMBOLS.AUT, the menu loop, and each selection A to E run as one
// transaction on the data file.
#pragma once

#include <cstdint>
#include <string>

#include "symbols/data/lists.h"

// Where SYMBOLS.AUT is looked for a second time: the start directory, or the
// drive the agent names.
extern std::string dataDirectory;

bool LocateDataFile();
void DrawMainMenu();
void MainMenuLoop();

// One selection A to E: open, load, the screen, write back, close, free,
// re-index. The selection comes back blank when the operation was abandoned.
void RunOperation(char& selection);

// The numbered manufacturer list and the number typed; the n-th entry's
// name, or an empty name and the selection blank for 0.
std::string ChooseManufacturer(char& selection, SymbolNode* head, uint8_t count);
