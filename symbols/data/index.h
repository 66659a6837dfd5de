// The manufacturer index SYMBOLS.KWX (index.cpp): its rebuild from
// SYMBOLS.AUT, the check that it still matches the data file, and the index
// of a data file tallied as its records go by, which the rebuild writes,
// the check compares and the write-backs (writeback.h) learn while they
// write.
//
// Nothing here draws: the screens show the RE-INDEXING box (RebuildIndex).
// RebuildIndexFile opens and closes symbolFile itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/special.h"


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
