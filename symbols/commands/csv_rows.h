// The rows of a CSV text (RFC 4180), cut where they lie: a field is a view
// of the text's bytes, and only a field that quoting changed (a doubled
// quote, text after the closing quote) is put together unquoted, in the
// row's own room. The reading of what the rows hold is csv_read.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "symbols/data/layout.h"

// A field that quoting changed, copied out of its quotes: `size` bytes of
// CsvRow::unquoted from `at`.
struct UnquotedCopy {
    size_t field, at, size;
};

// One row of the text: its fields and where it began. The fields view the
// text, or CsvRow::unquoted for those that are not a slice of it; they hold until
// the next row is read.
struct CsvRow {
    std::vector<std::string_view> fields;  // `count` of them
    size_t count = 0;
    uint64_t line = 0;
    bool anyQuoted = false;
    bool open = false;  // a quote left open: the row runs to the end of the text
    uint64_t openLine = 0;
    bool afterQuote = false;  // text between a closing quote and the comma
    bool inText = false;      // every field a view of the text
    bool roomy = false;       // and eight bytes of it readable from where any field begins
    std::string unquoted;
    std::vector<UnquotedCopy> unquotedCopies;
};

// The next row from `at`; false at the end of the text. A line end inside
// quotes belongs to the field and still counts as a line.
bool NextCsvRow(const char* s, size_t n, size_t& at, uint64_t& line, CsvRow& row);

// A row of the usual shape, as an export writes every one: kCsvFields
// fields, no quote, no CR but the one of a CRLF, its line end in the text
// and eight bytes of the text after it. Field k is [at[k], end[k]); the
// next row begins at `next`.
struct PlainCsvRow {
    size_t at[kCsvFields], end[kCsvFields];
    size_t next;
};
// Whether the row from `at` is such a row, cut into `row` when it is. Any
// other row is left to NextCsvRow, which reads every row the same way.
bool CutPlainCsvRow(const char* s, size_t n, size_t at, PlainCsvRow& row);
