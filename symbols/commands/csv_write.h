// SYMBOLS.AUT exported as CSV (csv_write.cpp), a run of records at a time;
// the text's form is csv.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The whole file as CSV: RFC 4180, UTF-8 (names from code page 437), CRLF
// line ends. Header row "manufacturer,model,1975,1976,...,1994"; then one
// row per model record in file order: manufacturer name, model name, the 20
// symbols as SymbolTextOf gives them ("" for no symbol, "5", "F", "12", "9A",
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
