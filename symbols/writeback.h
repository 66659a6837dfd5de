// Writing a changed list back into SYMBOLS.AUT, and rebuilding the
// manufacturer index SYMBOLS.KWX from it.
//
// Every routine here writes a whole new file into a scratch file of its own
// beside the old one and puts it in place with the durable atomic replace of
// the file module: the data file and the index are always whole, the old
// ones or the new ones. Interrupts are held from the first write to the
// replace, so Ctrl-C cannot cut one short. Where the directory takes no new
// file (read-only, its files writable) the rewrite of a group and the index
// are written into the existing files instead, as the PC did; the merges
// cannot be done there and say so as for a full disk.
//
// All three write-backs expect symbolFile open on SYMBOLS.AUT and find the
// manufacturer's group by its header record (IsGroupHeader in records.h), as
// LoadModels does. They leave symbolFile closed when SYMBOLS.AUT was
// replaced; RunOperation closes it otherwise. RebuildIndex opens and closes
// symbolFile itself.
#pragma once

#include <string_view>

#include "symbols/records.h"

// Selection A (added) or D (marked entries deleted): the file merged with
// the manufacturer list. On failure SYMBOLS.AUT is left as it was and a
// message box says so.
void MergeManufacturers(SymbolNode* first, char selection);

// Selection B: the manufacturer's group replaced by the entries of its
// model list, all of them: nothing is marked on the add screen, and a stored
// name that begins above 127 (and so reads as marked) is kept. Failures as
// for MergeManufacturers.
void MergeNewModels(SymbolNode* first, std::string_view manufacturer);

// Selections C (symbols edited) and E (marked entries deleted; only E
// deletes, so a stored name beginning above 127 survives an edit): the group
// rewritten from the list, the rest of the file closed up behind it. The
// result is the file that rewriting the group in place and moving the rest
// up would give. A failure leaves SYMBOLS.AUT as it was and stops the
// program with the run-time error.
void RewriteModelsInPlace(SymbolNode* first, std::string_view manufacturer, char selection);

// SYMBOLS.KWX anew from SYMBOLS.AUT: one entry per header record, with the
// number of model records after it. An empty data file gives an empty index.
// A failure leaves the old index and stops the program with the run-time
// error; a directory where no index can be written at all (read-only, no
// SYMBOLS.KWX in it) is said in a message box instead.
void RebuildIndex();

// Whether SYMBOLS.KWX says what SYMBOLS.AUT holds: an entry per header
// record, in file order, with its name and model count. A data file that
// cannot be opened for writing (which the selections take for missing)
// counts as matching.
bool IndexMatchesData();

// At the start of a selection, under the station lock: the index rebuilt
// when it does not match the data file, whatever left it so (a power cut
// between the two replaces, a crash, a copy from a backup).
void KeepIndexInStep();
