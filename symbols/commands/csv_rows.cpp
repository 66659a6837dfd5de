// The rows of a CSV text (see csv_rows.h).
#include "symbols/commands/csv_rows.h"

#include <algorithm>
#include <cstring>

#include "toolkit/text/short_string.h"

namespace {

// Where bare text from `at` ends: at a comma, a line end or the end of the
// text. A CR that is not followed by LF is text.
size_t FieldEnd(const char* s, size_t n, size_t at) {
    for (; at < n; ++at) {
        char c = s[at];
        if (c == ',' || c == '\n' || (c == '\r' && (at + 1 == n || s[at + 1] == '\n'))) return at;
    }
    return at;
}

// A quoted field from just after its opening quote; `at` moves past it.
// False when no quote closes it: it then runs to the end of the text.
bool QuotedField(const char* s, size_t n, size_t& at, uint64_t& line, CsvRow& row) {
    size_t from = at;
    bool isCopied = false;  // a doubled quote met: the field is put together in CsvRow::unquoted
    size_t unquotedAt = 0;
    bool closed = false;
    for (;;) {
        const void* quote = std::memchr(s + at, '"', n - at);
        size_t end = quote ? size_t(static_cast<const char*>(quote) - s) : n;
        line += uint64_t(std::count(s + at, s + end, '\n'));
        if (isCopied) row.unquoted.append(s + at, end - at);
        at = end;
        if (!quote) break;
        ++at;
        if (at < n && s[at] == '"') {
            if (!isCopied) {
                isCopied = true;
                unquotedAt = row.unquoted.size();
                row.unquoted.append(s + from, end - from);
            }
            row.unquoted += '"';
            ++at;
            continue;
        }
        closed = true;
        break;
    }
    size_t contentEnd = closed ? at - 1 : at;
    if (closed) {
        size_t end = FieldEnd(s, n, at);
        if (end > at) {
            row.afterQuote = true;
            if (!isCopied) {
                isCopied = true;
                unquotedAt = row.unquoted.size();
                row.unquoted.append(s + from, contentEnd - from);
            }
            row.unquoted.append(s + at, end - at);
            at = end;
        }
    }
    if (isCopied) {
        row.unquotedCopies.push_back(UnquotedCopy{row.fields.size(), unquotedAt, row.unquoted.size() - unquotedAt});
        row.fields.emplace_back();
    } else {
        row.fields.emplace_back(s + from, contentEnd - from);
    }
    return closed;
}

}  // namespace

// The next row from `at`; false at the end of the text. A line end inside
// quotes belongs to the field and still counts as a line.
bool NextCsvRow(const char* s, size_t n, size_t& at, uint64_t& line, CsvRow& row) {
    if (at >= n) return false;
    row.fields.clear();
    row.unquoted.clear();
    row.unquotedCopies.clear();
    row.line = line;
    row.anyQuoted = row.open = row.afterQuote = false;
    for (;;) {
        if (at < n && s[at] == '"') {
            row.anyQuoted = true;
            uint64_t began = line;
            ++at;
            if (!QuotedField(s, n, at, line, row)) {
                row.open = true;
                row.openLine = began;
                break;
            }
        } else {
            size_t end = FieldEnd(s, n, at);
            row.fields.emplace_back(s + at, end - at);
            at = end;
        }
        if (at >= n) break;
        if (s[at] == ',') {
            ++at;
            continue;
        }
        at += s[at] == '\r' && at + 1 < n ? 2 : 1;
        ++line;
        break;
    }
    // CsvRow::unquoted is whole now, so its views hold.
    for (const UnquotedCopy& a : row.unquotedCopies)
        row.fields[a.field] = std::string_view(row.unquoted).substr(a.at, a.size);
    row.inText = row.unquotedCopies.empty();
    row.roomy = row.inText && n - at >= 8;
    row.count = row.fields.size();
    return true;
}

