// The reading of a CSV text of SYMBOLS.AUT (csv_read.cpp), whole or a piece
// at a time, into the rows of csv.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/commands/csv.h"

// Reads a CSV such as the export writes (csv_write.h): UTF-8 with or without
// a byte order mark, LF or CRLF (a last line without a line end too), the
// header row required (exactly those 22 names; the case of
// "manufacturer"/"model" may differ). Every line is checked; each fault is
// added to `faults` as "LINE: what" (LINE from 1) and all of them are found,
// not only the first: a row of the wrong number of fields, a quote left open
// (the line it began on), bytes that are not UTF-8, a character not in code
// page 437, an empty manufacturer, a manufacturer longer than 15 or a model
// longer than 25 characters (after conversion), a name beginning with a
// character above 127 in code page 437, a symbol that is no code, a model row
// given twice for the same manufacturer. Names are stored as the entry
// screens store them: upper case (the letters a to z only, as UpperCase
// does), blanks kept as typed. The result lists the manufacturers in the
// order first met, each with its models in row order; a row with an empty
// model only names the maker.
//
// Also faults: text after a closing quote, and symbols on a row without a
// model (they would be lost). Lines that are wholly empty are passed over;
// blanks around a symbol are, too. A row is placed on the line it begins on.
//
// The rows are read without a string made per row: they may view the text,
// which must outlive them (ReadCsv), or, where the text comes a piece at a
// time (StartCsvRead), hold their names themselves.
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
