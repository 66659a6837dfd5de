// SYMBOLS.AUT as a whole: read into memory, checked against the order and
// the formats that every writer keeps, put back in that order, and written
// back whole. The command-line tools and the start-up check are built on it.
//
// The order and the formats: a file of whole 47-byte records; the first a
// header record; every record a header (symbols length 0) or a model
// (symbols length 20, every byte a symbol code); no length byte over its
// field's capacity; no name beginning above 127 (the in-memory deletion
// mark); groups in ascending name order, manufacturers unique, at most 80;
// within a group models in ascending name order, unique, at most 65,535.
// SYMBOLS.KWX holds one entry per header record with its model count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "symbols/data/layout.h"
#include "toolkit/files.h"

struct SymbolFileImage {
    std::string bytes;                     // the whole file, a cut-short last record included
    uint64_t records = 0;                  // whole records
};

// One departure, as reported: "SYMBOLS.AUT: record 12: what".
struct Finding {
    const char* file = kDataFile;
    uint64_t record = 0;
    std::string what;
    // One that a save by the screens would turn into lost or duplicated
    // data: a cut-short record, a name beginning above 127, groups out of
    // order, a manufacturer or a model twice.
    bool unsafe = false;
};
std::string FindingLine(const Finding& finding);
// The words of the findings, for every report of them: a name's or the
// symbols' length byte over its field ("name length 30, over 25",
// "symbols length 7, neither 0 (manufacturer) nor 20 (model)"), a symbol
// byte that is no code ("symbol for 1983 is byte 7, not a symbol code"), a
// last record cut short ("cut short, 12 of 47 bytes"); and the first of the
// two lengths that makes a record neither a header nor a model, or "".
std::string NameLengthFault(uint8_t length);
std::string SymbolsLengthFault(uint8_t length);
std::string CodeFault(int year, uint8_t byte);
std::string CutShortFault(size_t tail, uint32_t recordSize);
std::string LayoutFault(const uint8_t* record);

// The whole file (a missing or unreadable one is the error), and with
// `version` the version read, for a replace that must find it in place.
IoResult ReadSymbolImage(std::string_view dosName, SymbolFileImage& image, FileVersion* version = nullptr);
// Every departure of the data file, in record order.
std::vector<Finding> CheckSymbolFile(const SymbolFileImage& image);
// The index that the data file should have.
std::string IndexBytesFor(const SymbolFileImage& image);
// Every departure of the index (a missing index is one).
std::vector<Finding> CheckIndexFile(const SymbolFileImage& image, bool indexFound, const std::string& index);

// The file put in order: groups sorted and merged by name, models sorted,
// exact duplicates dropped; what cannot be placed (a cut-short record, a
// record neither header nor model, a bad symbol code, a name beginning
// above 127 with its models, models before the first manufacturer, a model
// name repeated with other symbols) goes to `bad`, as its bytes. Records
// kept pass through byte for byte. Every change is a finding.
struct Repair {
    std::string data;
    std::string bad;
    std::vector<Finding> changes;
};
Repair RepairSymbolFile(const SymbolFileImage& image);

// A whole new file put in place by the durable replace; a file that
// already holds these bytes is left as it is. With `read`, only in place of
// that version (ReplaceIfUnchanged): kIoChangedElsewhere when another
// station changed the file since.
IoResult WriteWholeFile(std::string_view dosName, const std::string& bytes, const FileVersion* read = nullptr);
// A scratch file for the file at `dosName` holding these bytes, for
// ReplaceWithScratch, ReplaceIfUnchanged or ReplacePair, which put it on
// the disk before any rename; on a failure nothing is left behind and the
// error is the result.
IoResult PrepareScratch(RecordFile& scratch, std::string_view dosName, const std::string& bytes);
// Bytes added at the end of a file (created when missing), by the same
// replace, so that nothing kept there before can be lost.
IoResult AppendToFile(std::string_view dosName, const std::string& bytes);
