// SYMBOLS.AUT as comma-separated text, for a spreadsheet and back: the
// export of the whole file, the reading of such a text, and the merge of
// what was read into a file.
//
// The text is RFC 4180 in UTF-8; a name's code page 437 bytes become their
// glyphs and come back from them. Everything here works on strings in
// memory: the caller reads and writes the files. Faults are lines of text,
// never thrown: "record N: what" for the data file (N from 0), "LINE: what"
// for the text (LINE from 1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "symbols/data/check.h"
#include "symbols/data/codes.h"
#include "symbols/data/records.h"

// The whole file as CSV: RFC 4180, UTF-8 (names from code page 437), CRLF
// line ends. Header row "manufacturer,model,1975,1976,...,1994"; then one
// row per model record in file order: manufacturer name, model name, the 20
// symbols as SymbolText gives them ("" for no symbol, "5", "F", "12", "9A",
// "*" after a high-performance one); a manufacturer without models gets
// one row with the model (and all symbols) empty. A field is quoted when it
// holds a comma, a double quote, CR or LF, or begins or ends with a blank
// (so spreadsheets keep it); a double quote inside is doubled. Records that
// are neither header nor model, or a model before the first header, or a
// cut-short tail, cannot be written as rows: each is left out and named in
// `skipped` as "record N: what" (N from 0). A name that is written but that
// an import of the text would store otherwise or refuse (lower-case
// letters, an empty name, a manufacturer over 15 characters, a first
// character above 127, byte 0, which is written as the blank it shows as)
// is named in `altered`, when given, in the same form: the text then does
// not give this file back. (Names repeated in a group, which the check
// reports, are not looked for.)
//
// The text is made as the file is read, so that neither the file nor its
// text is ever held whole: the records come a run at a time, in file order,
// and the text goes to `put`, with `to`, in pieces as it is made.

struct CsvExport {
    static constexpr uint64_t kNoneLeftOut = UINT64_MAX;
    void (*put)(void* to, std::string_view piece) = nullptr;
    void* to = nullptr;
    std::vector<std::string>* skipped = nullptr;
    std::vector<std::string>* altered = nullptr;
    size_t piece = 0;                     // the text is handed on once it holds this much
    std::unique_ptr<char[]> text;         // room for `piece` and the longest row past it
    size_t held = 0;                      // made and not yet handed on
    // How the records so far leave the next one.
    uint64_t record = 0;                  // its number
    std::string maker;                    // the group's first field and its comma
    bool inGroup = false, rows = false;   // in a group; the group has rows
    uint64_t leftOut = kNoneLeftOut;      // the header left out, whose models go with it
};
// The text goes on in pieces of `piece` bytes or a little more.
constexpr size_t kCsvExportPiece = 256 * 1024;
void StartCsvExport(CsvExport& e, std::vector<std::string>& skipped, std::vector<std::string>* altered,
                    void (*put)(void* to, std::string_view piece), void* to, size_t piece = kCsvExportPiece);
// Whole records: a run's size is a multiple of 47 bytes.
void ExportRecords(CsvExport& e, std::string_view records);
// The end of the file, and the bytes of a cut-short last record after the
// last run (0: none).
void FinishCsvExport(CsvExport& e, size_t tailBytes);

// Reads such a CSV: UTF-8 with or without a byte order mark, LF or CRLF
// (a last line without a line end too), the header row required (exactly
// those 22 names; the case of "manufacturer"/"model" may differ). Every
// line is checked; each fault is added to `faults` as "LINE: what" (LINE
// from 1) and all of them are found, not only the first: a row of the wrong
// number of fields, a quote left open (the line it began on), bytes that
// are not UTF-8, a character not in code page 437, an empty manufacturer, a
// manufacturer longer than 15 or a model longer than 25 characters (after
// conversion), a name beginning with a character above 127 in code page
// 437, a symbol that is no code, a model row given twice for the same
// manufacturer. Names are stored as the entry screens store them: upper
// case (the letters a to z only, as UpperCase does), blanks kept as typed.
// The result lists the manufacturers in the order first met, each with its
// models in row order; a row with an empty model only names the maker.
//
// Also faults: text after a closing quote, and symbols on a row without a
// model (they would be lost). Lines that are wholly empty are passed over;
// blanks around a symbol are, too. A row is placed on the line it begins on.
//
// The rows are read without a string made per row: they may view the text,
// which must outlive them (ReadCsv), or, where the text comes a piece at a
// time (StartCsvRead), hold their names themselves.

struct MergeCounts {
    uint64_t makersAdded = 0, modelsAdded = 0, modelsChanged = 0;
};
// The file with the rows merged in: new manufacturers and models added in
// their places of the order (groups by name, models by name), an existing
// model's symbols replaced by the row's (its name and the bytes past the
// strings kept), every other record passed through byte for byte. The
// image is sound (the caller has checked). Faults that only the merge can
// see (more than 80 manufacturers; more than 65,535 models in a group) go to
// `faults` as "LINE: what" with the line that would pass the limit, and the
// result is then empty. Unchanged models whose row gives the same symbols
// are not counted as changed (MergeCsvRows, below).
struct CsvRows {
    struct Model {
        std::string_view name;  // in the text, or in `names`; at most 25 bytes
        char symbols[kYears];   // a code for each year, 1975 to 1994
        uint64_t line;
    };
    struct Maker {
        std::string name;
        uint64_t line;
        // Its models, in row order: runs [first, end) of neighbours in
        // `models` (one run when its rows stand together).
        std::vector<std::pair<size_t, size_t>> runs;
    };
    std::vector<Model> models;
    std::vector<Maker> makers;
    std::vector<std::unique_ptr<char[]>> names;  // the names not viewed in the text
};
bool ReadCsv(const std::string& text, CsvRows& rows, std::vector<std::string>& faults);
// The same reading of a text that comes a piece at a time, as a file is
// read, so that the text is never held whole: the rows then hold their
// names themselves. The pieces may end anywhere, inside a row, a quoted
// field or a character; the rows and the faults are those ReadCsv gives
// for the whole text. `sizeHint` is the text's size, where it is known.
struct CsvReader;
struct CsvReaderEnd {
    void operator()(CsvReader* reader) const;
};
using CsvReading = std::unique_ptr<CsvReader, CsvReaderEnd>;
CsvReading StartCsvRead(CsvRows& rows, std::vector<std::string>& faults, uint64_t sizeHint);
void ReadCsvPiece(CsvReader& reader, std::string_view piece);
// The end of the text: true when it had no fault.
bool FinishCsvRead(CsvReader& reader);
std::string MergeCsvRows(const SymbolFileImage& image, const CsvRows& rows, MergeCounts& counts,
                         std::vector<std::string>& faults);

// What changed from one version of the file to another, as CSV for a
// spreadsheet: the export's header row behind a first column "change",
// then a row for each manufacturer and each model that is only in one of
// them ("added" when in `to`, "removed" when in `from`), and for each model
// whose symbols differ ("changed", with its symbols in `to`), in name
// order; a manufacturer's row has the model and the symbols empty, as the
// export's row of one without models. Records that the export leaves out
// are left out here too. Empty when nothing changed.
std::string ChangesCsv(const SymbolFileImage& from, const SymbolFileImage& to);
