// The rows of a CSV text (see csv_rows.h).
#include "symbols/commands/csv_rows.h"

#include <algorithm>
#include <cstring>

#include "toolkit/text/short_string.h"

namespace {

// The longest row looked at for CutPlainCsvRow: two names and twenty short
// codes are much shorter.
constexpr size_t kPlainRowMost = 256;

constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7Full;

// The top bit of each byte of `word` that is `c`, and no other bit.
uint64_t BytesOf(uint64_t word, char c) {
    uint64_t y = word ^ (0x0101010101010101ull * uint8_t(c));
    return ~(((y & kLowSeven) + kLowSeven) | y | kLowSeven);
}

// For each pattern of eight flags (bit k for byte k of a word), the places
// of those set, in order, a byte each; and how many are set.
struct FlagPlaces {
    uint8_t of[256][8] = {};
    uint8_t count[256] = {};
    constexpr FlagPlaces() {
        for (unsigned flags = 0; flags < 256; ++flags)
            for (unsigned k = 0; k < 8; ++k)
                if (flags & (1u << k)) of[flags][count[flags]++] = uint8_t(k);
    }
};
constexpr FlagPlaces kPlaces{};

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


// A row is looked at eight bytes at a time, the places of its commas taken
// from a table by the pattern they make, without a branch on where they
// fall: cut a byte at a time (NextCsvRow), the fields of a large file cost
// an import more than the rest of its work (the figures: csv_read.cpp).
bool CutPlainCsvRow(const char* s, size_t n, size_t at, PlainCsvRow& row) {
    if (at >= n) return false;
    const void* lf = std::memchr(s + at, '\n', std::min(n - at, kPlainRowMost));
    if (!lf) return false;
    const size_t end = size_t(static_cast<const char*>(lf) - s);
    if (n - end < 8) return false;  // every word read lies in the text
    const size_t size = (end > at && s[end - 1] == '\r' ? end - 1 : end) - at;
    // The commas' places from `at`, eight written for each word, as many
    // kept as it holds; a row is shorter than kPlainRowMost.
    uint8_t comma[kPlainRowMost + 8];
    size_t commas = 0;
    uint64_t odd = 0;
    for (size_t w = 0; w < size; w += 8) {
        uint64_t word = LittleEndianWord(s + at + w);
        uint64_t inRow = size - w >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * (size - w))) - 1;
        uint64_t found = BytesOf(word, ',') & inRow;
        odd |= (BytesOf(word, '"') | BytesOf(word, '\r')) & inRow;
        unsigned flags = unsigned(((found >> 7) * 0x0102040810204080ull) >> 56);
        for (size_t k = 0; k < 8; ++k) comma[commas + k] = uint8_t(kPlaces.of[flags][k] + w);
        commas += kPlaces.count[flags];
    }
    if (odd || commas != kCsvFields - 1) return false;
    row.at[0] = at;
    for (size_t k = 0; k + 1 < kCsvFields; ++k) {
        row.end[k] = at + comma[k];
        row.at[k + 1] = at + comma[k] + 1;
    }
    row.end[kCsvFields - 1] = at + size;
    row.next = end + 1;
    return true;
}
