// The rows of a CSV text (see csv_rows.h).
//
// Nearly every row is plain, without a quote, and is cut eight bytes at a
// time, faster than plain code would be, because the import's target needs
// it (bench/commands_vs_cp.sh: an import within twice a durable copy of the
// file): with the rows cut by memchr instead, an import of 60,000 records
// measured 1.8 to 1.95 times the durable copy, against 1.6 to 1.7.
#include "symbols/commands/csv_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "toolkit/layout.h"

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

constexpr uint64_t kEachByte = 0x0101010101010101u;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// Eight bytes of the text at once, the first in the low bits whatever the
// machine's order.
uint64_t Word(const char* p) { return LittleEndianWord(p); }

// 0x80 in each byte of the word that holds c, nothing anywhere else.
uint64_t BytesOf(uint64_t w, char c) {
    uint64_t v = w ^ (kEachByte * uint8_t(c));
    return ~(((v & kLow7) + kLow7) | v | kLow7);
}

size_t FirstByte(uint64_t marks) { return size_t(std::countr_zero(marks)) / 8; }

// A row without a quote that ends in LF, as nearly every row is, cut at
// its commas. The text is looked at eight bytes at a time, not a byte at a
// time. False, with nothing moved, for a row that must be read the general
// way (and for the last few bytes of the text).
bool PlainRow(const char* s, size_t n, size_t& at, uint64_t& line, CsvRow& row) {
    size_t k = 0, from = at;
    for (size_t i = at;; i += 8) {
        if (n - i < 8) return false;
        uint64_t w = Word(s + i);
        uint64_t commas = BytesOf(w, ','), quotes = BytesOf(w, '"'), lf = BytesOf(w, '\n');
        uint64_t before = lf ? (lf & (~lf + 1)) - 1 : ~uint64_t(0);  // the bytes before the first LF
        commas &= before;
        if (quotes & before) return false;
        // Room for the most that eight bytes can end, and the field after.
        if (row.fields.size() < k + 9) row.fields.resize(k + 9);
        std::string_view* field = row.fields.data();
        for (; commas; commas &= commas - 1) {
            size_t to = i + FirstByte(commas);
            field[k++] = std::string_view(s + from, to - from);
            from = to + 1;
        }
        if (!lf) continue;
        size_t end = i + FirstByte(lf);
        size_t content = end > at && s[end - 1] == '\r' ? end - 1 : end;
        field[k++] = std::string_view(s + from, content - from);
        row.count = k;
        row.line = line;
        row.anyQuoted = row.open = row.afterQuote = false;
        row.inText = true;
        row.roomy = n - end >= 8;
        at = end + 1;
        ++line;
        return true;
    }
}

}  // namespace

// The next row from `at`; false at the end of the text. A line end inside
// quotes belongs to the field and still counts as a line.
bool NextCsvRow(const char* s, size_t n, size_t& at, uint64_t& line, CsvRow& row) {
    if (at >= n) return false;
    if (PlainRow(s, n, at, line, row)) return true;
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

