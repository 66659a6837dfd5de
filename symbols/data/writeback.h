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
// All three write-backs expect symbolFile open on SYMBOLS.AUT and find the
// manufacturer's group by its header record (IsGroupHeader in records.h), as
// LoadModels does. They leave symbolFile closed when SYMBOLS.AUT was
// replaced; RunOperation closes it otherwise. RebuildIndexFile opens and closes
// symbolFile itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "symbols/data/records.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/special.h"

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
WriteBackResult MergeManufacturers(SymbolNode* first, char selection);

// Selection B: the manufacturer's group replaced by the entries of its
// model list, all of them: nothing is marked on the add screen, and a stored
// name that begins above 127 (and so reads as marked) is kept.
WriteBackResult MergeNewModels(SymbolNode* first, std::string_view manufacturer);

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
WriteBackResult RewriteModelsInPlace(SymbolNode* first, std::string_view manufacturer, char selection);

// SYMBOLS.KWX anew from SYMBOLS.AUT: one entry per header record, with the
// number of model records after it, its entries given to `showNames` just
// before they are written. An empty data file gives an empty index. A
// failure leaves the old index and stops the program with the run-time
// error; a directory where no index can be written at all (read-only, no
// SYMBOLS.KWX in it) is the result instead, and so are an index written but
// not confirmed by the disk (NotOnDisk), a data file that is not there
// (NoDataFile: deleted, or never made; nothing is written), one larger
// than any data file can be (TooLarge: not read, nothing written) and
// something at SYMBOLS.KWX that is no file (NotAFile: a named pipe, a
// device, a directory, left as it is; LastNotAFile (toolkit/storage/special.h) says which).
// Where the index of the file as it stands is known to be in place
// (KeepKnownIndex below), its entries are shown and nothing is written.
// The screens show it (RebuildIndex).
enum class IndexRebuild { Done, CannotWriteHere, NotOnDisk, NoDataFile, TooLarge, NotAFile };
IndexRebuild RebuildIndexFile(void (*showNames)(const std::string& entries));

// Whether SYMBOLS.KWX says what SYMBOLS.AUT holds: an entry per header
// record, in file order, with its name and model count. A data file that
// cannot be opened for writing (which the selections take for missing)
// counts as matching.
bool IndexMatchesData();

// --- the index of a data file as its records go by ------------------------
// What the rebuild writes, the check compares and the write-backs learn
// while they write: record 0 opens the first entry whatever it is, as the
// rebuild has it, and every later header record the next one. `entries`
// holds them as SYMBOLS.KWX does, 28 bytes each; the count of the last one
// is set by TalliedIndex.
struct IndexTally {
    std::string entries;
    uint64_t records = 0;
    uint64_t models = 0;                   // model records of the last entry so far
};
void TallyRecords(IndexTally& tally, const uint8_t* records, size_t count);
// The index file the records seen so far give (the last entry completed);
// more records may be tallied after it.
const std::string& TalliedIndex(IndexTally& tally);
// Whether an index file says what a tallied one says: the same entries,
// each with the same name and count (the bytes past a name mean nothing).
bool SameIndex(std::string_view tallied, std::string_view index);

// SYMBOLS.AUT as a selection finds it at its start, read whole once: its
// index, and its identity, size and checksum, for whether it is the version
// the last save recorded (current.h).
struct DataSeen {
    bool opened = false;                   // false: cannot be opened for writing (read-only counts as missing)
    IoResult openResult = kIoOk;           // why not
    bool read = false;                     // read whole
    FileIdentity identity;
    FileVersion version;                   // the same, with its time of change
    uint64_t size = 0, sum = 0;
    IndexTally tally;
};
void SeeDataFile(DataSeen& seen);
// Whether SYMBOLS.KWX says what the data file seen holds (as
// IndexMatchesData; the tally is completed).
bool IndexAgreesWith(DataSeen& seen);

// The index of the data file as the selection knows it, for the rebuild
// that follows its write-back: what KeepIndexInStep found in step or
// rebuilt, or what the write-back wrote. Used once, and only while
// SYMBOLS.AUT is still that very file (the same identity); otherwise the
// rebuild reads the file. `saved`: SYMBOLS.KWX is that index already (found
// so, or put in place with the data file), and the rebuild only shows its
// names; so a write-back that failed leaves nothing to write. The next
// selection's KeepIndexInStep forgets it, and so must selection G, which
// always reads the file.
void KeepKnownIndex(const FileIdentity& file, IndexTally& tally, bool saved);
void ForgetKnownIndex();

// A write-back's index made ready beside SYMBOLS.KWX: the tallied index
// written whole into a scratch file (toolkit/storage/replace.h), for ReplacePair to put in
// place together with the data file. Failing, nothing is left; a directory
// that takes no new file is kIoAccessDenied.
IoResult PrepareIndex(RecordFile& index, IndexTally& tally);
