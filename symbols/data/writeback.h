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
// cannot be done there and end as not written, as on a full disk. Nothing
// here draws: the screens show the busy notice and what a save that failed
// tells the agent (screens/notices.cpp).
//
// The passes move the data file in large blocks straight between the file
// and the block in hand; records that pass through unchanged are written
// from the block as they were read. A write-back that puts a new file in
// place knows that file's index from the records it wrote. The write-backs
// that change what the index says (all but the edit, C) write that index
// into a scratch file of its own too, and put both files in place only once
// both are whole on the disk: a full disk leaves both old. The index
// rebuild that follows in the selection then only shows the names; where
// the index could not be put in place with the data file it writes it then.
//
// All three write-backs take the open operation (operation.h): symbolFile
// open on the version of SYMBOLS.AUT it read, which is the only one they
// replace, the version the last save recorded, the station lock, under
// which they record the next, and the words the history keeps. They find
// the manufacturer's group by its header record (IsGroupHeader in
// records.h), as LoadModels does. They leave symbolFile closed when
// SYMBOLS.AUT was replaced; RunOperation closes it otherwise. The index
// they write and the rebuild that follows are index.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "symbols/data/lists.h"
#include "symbols/data/operation.h"
#include "symbols/data/records.h"
#include "toolkit/storage/results.h"

// How a write-back ended, for the screens to tell the agent: saved; not
// written (the scratch file could not be made or filled: a full disk, a
// colleague's link, a lost file handle, a SYMBOLS.BAD too full to keep a
// cut-short last record, kIoTooLarge), or written and not put in place
// (another station's save since, a lost file handle, a failed rename), with
// the failure. Either way SYMBOLS.AUT is as it was. Or saved, but the
// disk did not confirm it (kIoNotOnDisk): SYMBOLS.AUT is new, and a power
// cut may yet undo the save.
enum class SaveEnd { Saved, NotWritten, NotReplaced, NotOnDisk };
struct WriteBackResult {
    SaveEnd end = SaveEnd::Saved;
    IoResult result = kIoOk;
};

// Selection A (added) or D (marked entries deleted): the file merged with
// the manufacturer list.
WriteBackResult MergeManufacturers(const OpenOperation& operation, SymbolNode* first, char selection);

// Selection B: the manufacturer's group replaced by the entries of its
// model list, all of them: nothing is marked on the add screen, and a stored
// name that begins above 127 (and so reads as marked) is kept.
WriteBackResult MergeNewModels(const OpenOperation& operation, SymbolNode* first, std::string_view manufacturer);

// Selections C (symbols edited) and E (marked entries deleted; only E
// deletes, so a stored name beginning above 127 survives an edit): the group
// rewritten from the list, the rest of the file closed up behind it. The
// result is the file that rewriting the group in place and moving the rest
// up would give. Another station's save since, a save the disk did not
// confirm and a SYMBOLS.BAD too full are said as for the merges; any other
// failure leaves SYMBOLS.AUT as it was and stops the program with the
// run-time error.
// Where the directory takes no scratch file the group is rewritten inside
// the file itself, and flushed to the disk before the result.
WriteBackResult RewriteModelsInPlace(const OpenOperation& operation, SymbolNode* first, std::string_view manufacturer,
                                     char selection);
