// The program's one handle on SYMBOLS.AUT, and the two loaders that read
// a manufacturer list or one manufacturer's model list from it into a list
// (lists.h). What an operation read and holds besides is its own
// (operation.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "symbols/data/lists.h"
#include "symbols/data/records.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

// The handle, and the record buffer the loaders read into.
extern RecordFile symbolFile;
extern SymbolRecord symbolBuffer;
// SYMBOLS.AUT opened as the selections open it, for reading and writing; a
// file larger than any symbol file can be (kMaxSymbolFileBytes) is refused
// (kIoTooLarge) on the size its open found, before a record of it is read.
IoResult OpenDataFile(RecordFile& file);

// The manufacturers, every header record of the file in list order, and
// their number; and the models of one manufacturer's group, from its header
// record to the next, and theirs. Both read symbolFile from its first
// record, and leave it right behind the last record they looked at; a
// failed read stops the program with the run-time error, and so does a
// manufacturer that has no group in the file. They add to a list as
// InsertSorted leaves it (see loaders.cpp); a list without a head
// (FreeList's) is given nothing, but the records are still read and counted.
uint8_t LoadManufacturers(SymbolList& list);
uint16_t LoadModels(SymbolList& list, std::string_view manufacturer);
