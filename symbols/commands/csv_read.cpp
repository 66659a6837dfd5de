// SYMBOLS.AUT as CSV (see csv_read.h): the reading of a text.
//
// The text is read where it lies: a field is a view of its bytes, and only
// a field that quoting changed (a doubled quote, text after the closing
// quote) is put together unquoted. A name that needs no conversion, as every
// name of an exported file, is used as it stands in the text; a string is
// made only for what the result keeps. A text that comes in pieces, as the
// import reads a file, is read a whole row at a time from what has come:
// a row that reaches the end of what has come waits for the next piece,
// and the names kept are copied, since the piece goes.
//
// A model given twice for one manufacturer is found without a table while
// that manufacturer's rows come in name order, as an export writes them:
// then each name need only be compared with the one before. A manufacturer
// whose rows step out of order is given a table of its names from there on,
// so a text sorted some other way still costs one pass.
//
// The rows are cut in csv_rows.cpp. Two ways here are faster than plain
// code would be, because the import's target needs them
// (bench/commands_vs_cp.sh: an import at most 2.5 times a durable copy of
// the file, at 60,000 and at 600,000 records). Measured on an import of
// 600,000 records, whose durable copy takes 20 to 25 ms:
// - a row of the usual shape, as an export writes every one, is cut and
//   taken whole (PlainRow): 66 ms with it, 85 without;
// - the symbol codes are kept by their texts (SymbolCodeCache): 68 ms with
//   the table, 96 with the plain call for each code.
#include "symbols/commands/csv_read.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "symbols/commands/csv.h"
#include "symbols/commands/csv_rows.h"
#include "symbols/data/codes.h"
#include "symbols/data/lists.h"
#include "symbols/data/records.h"
#include "toolkit/process/memory.h"
#include "toolkit/storage/seam.h"
#include "toolkit/text/cp437.h"
#include "toolkit/text/text.h"

namespace {

static_assert(sizeof(CsvRows::Model::symbols) == kYears);

// --- characters -------------------------------------------------------------------

// The byte for each glyph, sorted by glyph, so that a name's characters are
// found without a walk of the whole code page each.
struct GlyphByte {
    char32_t cp;
    uint8_t byte;
};

const std::array<GlyphByte, 255>& GlyphTable() {
    static const std::array<GlyphByte, 255> table = [] {
        std::array<GlyphByte, 255> t{};
        for (int i = 1; i < 256; ++i) t[size_t(i - 1)] = GlyphByte{Cp437ToUnicode(uint8_t(i)), uint8_t(i)};
        std::sort(t.begin(), t.end(), [](const GlyphByte& a, const GlyphByte& b) { return a.cp < b.cp; });
        return t;
    }();
    return table;
}

int ByteFor(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return int(cp);
    const auto& table = GlyphTable();
    auto it = std::lower_bound(table.begin(), table.end(), cp,
                               [](const GlyphByte& g, char32_t c) { return g.cp < c; });
    if (it != table.end() && it->cp == cp) return it->byte;
    return UnicodeToCp437(cp);  // the look-alikes keyboards give, or none
}

// The code point at `at`, which moves past it; -1 where the bytes are not
// UTF-8 (overlong forms and surrogates included).
long NextCodePoint(std::string_view s, size_t& at) {
    Utf8Reader reader;
    long cp = kUtf8More;
    while (cp == kUtf8More && at < s.size()) cp = Utf8Step(reader, uint8_t(s[at++]));
    return cp < 0 ? -1 : cp;
}

bool IsUtf8(std::string_view s) {
    for (size_t at = 0; at < s.size();)
        if (NextCodePoint(s, at) < 0) return false;
    return true;
}

// A field's text as code page 437 bytes, or the reason it has none.
bool ToCp437(std::string_view text, std::string& out, std::string& why) {
    out.clear();
    for (size_t at = 0; at < text.size();) {
        size_t from = at;
        long cp = NextCodePoint(text, at);
        if (cp < 0) {
            why = "bytes that are not UTF-8";
            return false;
        }
        int byte = ByteFor(char32_t(cp));
        if (byte < 0) {
            char hex[24];
            std::snprintf(hex, sizeof hex, "U+%04X", unsigned(cp));
            bool shown = cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
            why = "character " +
                  (shown ? std::string(text.substr(from, at - from)) + " (" + hex + ")" : std::string(hex)) +
                  " not in code page 437";
            return false;
        }
        out += char(byte);
    }
    return true;
}

bool SameLetters(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

// SymbolCode of a field, blanks around it dropped. A file uses a few
// texts, each thousands of times: the answers are kept by the text. A text
// of one or two bytes, or of two and "*", as nearly every code is, has a
// place of its own in a table, of which a file touches a few lines; any
// other text is worked out each time.
struct SymbolCodeCache {
    static constexpr unsigned kBytesOfSize[3] = {0, 0xFF, 0xFFFF};
    // The code + 2 of each such text, by its first two bytes, their count
    // and its "*"; 0 where it is not known yet. Shared by every reading:
    // the answers never change.
    inline static int16_t known[1 << 19] = {};

    // The field's first four bytes must be readable, whatever its size.
    int Code(std::string_view text) {
        if (text.size() <= 3) {
            size_t star = text.size() == 3 && text[2] == '*';
            size_t bare = text.size() - star;
            if (bare <= 2) {
                unsigned place = ((uint8_t(text[0]) | unsigned(uint8_t(text[1])) << 8) & kBytesOfSize[bare]) |
                                 unsigned(bare) << 16 | unsigned(star) << 18;
                if (int code = known[place]) return code - 2;
                return Learn(text, place);
            }
        }
        return SymbolCode(Trimmed(text, " "));
    }

    [[gnu::noinline]] static int Learn(std::string_view text, unsigned place) {
        int code = SymbolCode(Trimmed(text, " "));
        known[place] = int16_t(code + 2);
        return code;
    }
};

// Whether a name field is printable ASCII without a lower-case letter: the
// name as it stands, with nothing to convert. Looked up, a byte at a time.
struct AsGivenTable {
    bool byte[256] = {};
    constexpr AsGivenTable() {
        for (int c = 0x20; c < 0x7F; ++c) byte[c] = !(c >= 'a' && c <= 'z');
    }
};
constexpr AsGivenTable kAsGiven{};

bool AsGiven(std::string_view field) {
    bool all = true;
    for (char c : field) all &= kAsGiven.byte[uint8_t(c)];
    return all;
}

// --- the reading ------------------------------------------------------------------

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameTable = std::unordered_map<std::string, uint64_t, NameHash, std::equal_to<>>;

// The model names given so far for one manufacturer: while they come in
// order, only the last; once out of order, all of them with their lines.
struct ModelsSeen {
    char last[kNameCapacity];
    size_t lastSize = 0;
    bool any = false;
    bool tabled = false;
    NameTable lines;
    // Names on rows that were not kept for their symbols; the table needs
    // them should the order break.
    std::vector<std::pair<std::string, uint64_t>> unkept;

    // Whether `model` keeps the names in order: it comes after the last.
    bool Follows(std::string_view model) const {
        return !tabled && (!any || CompareNames(model, std::string_view(last, lastSize)) > 0);
    }
    // `model`, which Follows, is the last now.
    void Take(std::string_view model) {
        std::memcpy(last, model.data(), model.size());
        lastSize = model.size();
        any = true;
    }
};

// Large enough for whole large pages (memory.h): the names of a large
// import fill a few blocks, not thousands.
constexpr size_t kNameBlock = size_t(4) << 20;

// The manufacturers met so far and, for each, its model names with the
// line that gave them.
struct Reading {
    CsvRows& rows;
    std::vector<std::string>& faults;
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> makerAt;
    std::vector<ModelsSeen> seen;
    size_t lastMaker = 0;  // rows of one manufacturer mostly stand together
    size_t blockUsed = kNameBlock;
    std::string makerStore, modelStore, why;
    SymbolCodeCache codes;
    bool textStays = true;  // the text outlives the rows, which may then view it

    Reading(CsvRows& r, std::vector<std::string>& f) : rows(r), faults(f) {}

    void Fault(uint64_t line, const std::string& what) {
        faults.push_back(std::to_string(line) + ": " + what);
    }

    // A name field into code page 437, upper case, checked. `out` is the
    // field itself when that is the name already (`asGiven`), or `store`.
    bool Name(uint64_t line, std::string_view field, const char* what, size_t longest, std::string& store,
              std::string_view& out, bool& asGiven) {
        asGiven = AsGiven(field);
        if (asGiven) {
            // Printable ASCII is the same bytes in code page 437, and none
            // of it above 127.
            out = field;
            if (out.size() <= longest) return true;
        } else {
            if (!ToCp437(field, store, why)) {
                Fault(line, std::string(what) + ": " + why);
                return false;
            }
            for (char& c : store) c = UpperAscii(c);
            out = store;
        }
        bool ok = true;
        if (out.size() > longest) {
            Fault(line, std::string(what) + " " + NameText(out) + ": " + std::to_string(out.size()) +
                            " characters, over " + std::to_string(longest));
            ok = false;
        }
        if (IsMarked(out)) {
            Fault(line, std::string(what) + " " + NameText(out) +
                            ": begins with a character above 127 in code page 437");
            ok = false;
        }
        return ok;
    }

    // A name that the rows cannot view in the text (conversion changed it,
    // or the text goes), copied where it stays put.
    std::string_view Keep(std::string_view name) {
        if (blockUsed + name.size() > kNameBlock) {
            rows.names.push_back(std::make_unique_for_overwrite<char[]>(kNameBlock));
            AskLargePages(rows.names.back().get(), kNameBlock);
            blockUsed = 0;
        }
        char* at = rows.names.back().get() + blockUsed;
        std::memcpy(at, name.data(), name.size());
        blockUsed += name.size();
        return {at, name.size()};
    }

    size_t MakerIndex(std::string_view maker, uint64_t line) {
        if (lastMaker < rows.makers.size() && rows.makers[lastMaker].name == maker) return lastMaker;
        auto it = makerAt.find(maker);
        if (it == makerAt.end()) {
            it = makerAt.emplace(std::string(maker), rows.makers.size()).first;
            rows.makers.push_back(CsvRows::Maker{std::string(maker), line, {}});
            seen.emplace_back();
        }
        return lastMaker = it->second;
    }

    // The line the model was first given on for the manufacturer, or 0 for
    // a new one, which is then taken as given on `line`. A model's name is
    // at most 25 bytes here.
    uint64_t FirstLine(size_t maker, std::string_view model, uint64_t line) {
        ModelsSeen& s = seen[maker];
        if (!s.tabled) {
            if (s.Follows(model)) {
                s.Take(model);
                return 0;
            }
            // Every name so far is unique, being in order; from here on
            // each is looked up.
            s.tabled = true;
            for (auto [first, end] : rows.makers[maker].runs)
                for (size_t k = first; k < end; ++k)
                    s.lines.emplace(rows.models[k].name, rows.models[k].line);
            for (auto& [name, at] : s.unkept) s.lines.emplace(std::move(name), at);
            s.unkept = {};
        }
        auto it = s.lines.find(model);
        if (it != s.lines.end()) return it->second;
        s.lines.emplace(std::string(model), line);
        return 0;
    }

    [[gnu::noinline]] void SymbolFault(uint64_t line, int y, std::string_view text) {
        std::string year = std::to_string(kFirstYear + y);
        Fault(line, year + (IsUtf8(text) ? ": \"" + ShownText(text) + "\" is no symbol code"
                                         : ": bytes that are not UTF-8"));
    }

    // A row's symbols into `kept`, each field that is no code named (and
    // taken as no symbol). True when every field was a code; `any` when
    // one of them is a symbol.
    bool Symbols(const CsvRow& row, CsvRows::Model& kept, bool& any) {
        int code[kYears];
        const std::string_view* years = row.fields.data() + 2;
        if (row.roomy)
            for (size_t y = 0; y < size_t(kYears); ++y) code[y] = codes.Code(years[y]);
        else
            for (size_t y = 0; y < size_t(kYears); ++y) code[y] = SymbolCode(Trimmed(years[y], " "));
        int none = 0;  // negative when a field is no code, which is rare
        for (int c : code) none |= c;
        if (none < 0) {
            for (size_t y = 0; y < size_t(kYears); ++y) {
                if (code[y] >= 0) continue;
                SymbolFault(row.line, int(y), years[y]);
                code[y] = kNoSymbol;
            }
        }
        any = false;
        for (size_t y = 0; y < size_t(kYears); ++y) {
            kept.symbols[y] = char(code[y]);
            any |= code[y] != kNoSymbol;
        }
        return none >= 0;
    }

    // A sound row's model, added to its manufacturer's runs. Its name is
    // viewed in the text where it may be, and copied otherwise.
    void AddModel(size_t maker, std::string_view model, bool inText, uint64_t line, CsvRows::Model& kept) {
        kept.name = textStays && inText ? model : Keep(model);
        kept.line = line;
        auto& runs = rows.makers[maker].runs;
        size_t k = rows.models.size();
        if (!runs.empty() && runs.back().second == k)
            ++runs.back().second;
        else
            runs.emplace_back(k, k + 1);
        rows.models.push_back(kept);
    }

    // A row of the usual shape (CutPlainCsvRow) that DataRow would take
    // without a fault: printable names, every symbol a code, the
    // manufacturer that of the row before and the model after the last one
    // it was given. Taken as DataRow takes it; any other row is left to
    // DataRow, with nothing changed.
    bool PlainRow(const char* s, size_t n, size_t& at, uint64_t& line) {
        PlainCsvRow cut;
        if (lastMaker >= rows.makers.size() || !CutPlainCsvRow(s, n, at, cut)) return false;
        auto field = [&](size_t k) { return std::string_view(s + cut.at[k], cut.end[k] - cut.at[k]); };
        std::string_view maker = field(0), model = field(1);
        ModelsSeen& models = seen[lastMaker];
        if (maker != rows.makers[lastMaker].name || !AsGiven(maker) || model.empty() ||
            model.size() > kNameCapacity || !AsGiven(model) || !models.Follows(model))
            return false;
        CsvRows::Model kept;
        for (size_t y = 0; y < size_t(kYears); ++y) {
            int code = codes.Code(field(2 + y));  // eight bytes follow the row
            if (code < 0) return false;
            kept.symbols[y] = char(code);
        }
        models.Take(model);
        AddModel(lastMaker, model, true, line, kept);
        at = cut.next;
        ++line;
        return true;
    }

    void DataRow(const CsvRow& row) {
        const uint64_t line = row.line;
        if (row.count != kCsvFields) {
            Fault(line, std::to_string(row.count) + (row.count == 1 ? " field" : " fields") + ", " +
                            std::to_string(kCsvFields) + " expected");
            return;
        }
        std::string_view maker, model;
        bool makerAsGiven, modelAsGiven;
        bool makerOk = Name(line, row.fields[0], "manufacturer", kMakerNameLength, makerStore, maker, makerAsGiven);
        if (makerOk && maker.empty()) {
            Fault(line, "empty manufacturer");
            makerOk = false;
        }
        bool modelOk = Name(line, row.fields[1], "model", kNameCapacity, modelStore, model, modelAsGiven);
        CsvRows::Model kept;
        bool anySymbol;
        bool symbolsOk = Symbols(row, kept, anySymbol);
        if (modelOk && model.empty() && anySymbol) {
            Fault(line, "symbols without a model");
            symbolsOk = false;
        }
        if (!makerOk) return;
        size_t at = MakerIndex(maker, line);
        if (!modelOk || model.empty()) return;
        if (uint64_t first = FirstLine(at, model, line)) {
            Fault(line, "model " + NameText(model) + " of " + NameText(maker) + " again, first on line " +
                            std::to_string(first));
            return;
        }
        if (symbolsOk)
            AddModel(at, model, modelAsGiven && row.inText, line, kept);
        else if (!seen[at].tabled)
            seen[at].unkept.emplace_back(model, line);
    }
};

}  // namespace

// A reading under way, of a whole text or of one that comes in pieces.
struct CsvReader {
    CsvRows& rows;
    std::vector<std::string>& faults;
    const size_t faultsBefore;
    Reading reading;
    CsvRow row;
    uint64_t line = 1;
    bool begun = false;    // a byte order mark looked for
    bool header = false;   // the header row met, or missed
    bool stopped = false;  // a quote left open: nothing after it is read
    const std::string wanted = CsvHeaderRow();
    // Of a text in pieces: what is not read yet, the start of a row that
    // may go on in the next piece; and how large it must grow before it is
    // looked at again, so that a row longer than many pieces (a quote left
    // open) is not read again for each of them.
    std::string pending;
    size_t retryAt = 0;

    CsvReader(CsvRows& r, std::vector<std::string>& f, bool textStays, uint64_t sizeHint)
        : rows(r), faults(f), faultsBefore(f.size()), reading(r, f) {
        rows = CsvRows{};
        // A kept row has 21 commas and two names that are not empty: the
        // most there can be, reserved without a byte of it touched, so that
        // the rows are never moved; but never more than the models of the
        // largest data file, which any more would make too many for the
        // merge anyway (a text of rows of 23 bytes would have the program
        // reserve twice its size).
        ReserveLarge(rows.models, size_t(std::min<uint64_t>(sizeHint / (kCsvFields + 1) + 1, kMaxModelRecords)));
        reading.textStays = textStays;
    }

    void TakeRow() {
        if (row.count == 1 && !row.anyQuoted && row.fields[0].empty()) return;  // an empty line
        if (row.open) {
            reading.Fault(row.openLine, "a quote left open");
            header = true;  // the row that holds it may have been the header
            stopped = true;
            return;
        }
        if (row.afterQuote) {
            reading.Fault(row.line, "text after a closing quote");
            if (header) return;
        }
        if (!header) {
            header = true;
            bool same = row.count == kCsvFields && SameLetters(row.fields[0], "manufacturer") &&
                        SameLetters(row.fields[1], "model");
            for (size_t k = 2; same && k < kCsvFields; ++k)
                same = row.fields[k] == std::to_string(kFirstYear + int(k) - 2);
            if (same) return;
            if (row.count > 0 && SameLetters(row.fields[0], "manufacturer")) {
                reading.Fault(row.line, "the header row is not \"" + wanted + "\"");
                return;
            }
            // No header at all: the row is the first of the data.
            reading.Fault(row.line, "the header row \"" + wanted + "\" is missing");
        }
        reading.DataRow(row);
    }

    // The rows of s[at, n) that are whole, `at` moved past them. Unless the
    // text ends at n, a row that reaches n may go on after it, and is left
    // for later; so is a byte order mark that may not be whole yet.
    void Rows(const char* s, size_t n, size_t& at, bool end) {
        if (!begun) {
            if (n - at < 3 && !end) return;
            if (n - at >= 3 && std::memcmp(s + at, "\xEF\xBB\xBF", 3) == 0) at += 3;
            begun = true;
        }
        while (!stopped) {
            if (header && reading.PlainRow(s, n, at, line)) continue;
            size_t rowAt = at;
            uint64_t rowLine = line;
            if (!NextCsvRow(s, n, at, line, row)) break;
            // A row that ends where the text does is whole only when it
            // ended at a line end of its own (an LF: a CR may yet be followed
            // by one).
            if (at >= n && !end && (row.open || s[n - 1] != '\n')) {
                at = rowAt;
                line = rowLine;
                break;
            }
            TakeRow();
        }
    }

    bool Finish() {
        for (size_t m = 0; m < rows.makers.size(); ++m) rows.makers[m].inOrder = !reading.seen[m].tabled;
        if (!header) reading.Fault(line, "the header row \"" + wanted + "\" is missing");
        return faults.size() == faultsBefore;
    }
};

void CsvReaderEnd::operator()(CsvReader* reader) const { delete reader; }

bool ReadCsv(const std::string& text, CsvRows& rows, std::vector<std::string>& faults) {
    CsvReader reader(rows, faults, true, text.size());
    size_t at = 0;
    reader.Rows(text.data(), text.size(), at, true);
    return reader.Finish();
}

CsvReading StartCsvRead(CsvRows& rows, std::vector<std::string>& faults, uint64_t sizeHint) {
    return CsvReading(new CsvReader(rows, faults, false, sizeHint));
}

// A piece is read where it lies, and only what may go on in the next piece
// is kept: a text copied piece after piece into one place cost a large
// import a tenth of its time. What waits is put together with the next
// piece up to its first line end, where it most often ends.
void ReadCsvPiece(CsvReader& reader, std::string_view piece) {
    if (reader.stopped) return;
    std::string& pending = reader.pending;
    if (!pending.empty()) {
        if (pending.size() + piece.size() < reader.retryAt) {
            pending.append(piece);
            return;
        }
        size_t lf = piece.find('\n');
        size_t take = lf == std::string_view::npos ? piece.size() : lf + 1;
        pending.append(piece.substr(0, take));
        piece.remove_prefix(take);
        size_t at = 0;
        reader.Rows(pending.data(), pending.size(), at, false);
        pending.erase(0, at);
        if (!pending.empty()) {
            // A line end inside quotes: the row goes on.
            pending.append(piece);
            reader.retryAt = 2 * pending.size();
            return;
        }
    }
    size_t at = 0;
    reader.Rows(piece.data(), piece.size(), at, false);
    pending.assign(piece.substr(at));
    reader.retryAt = 2 * pending.size();
}

bool FinishCsvRead(CsvReader& reader) {
    size_t at = 0;
    reader.Rows(reader.pending.data(), reader.pending.size(), at, true);
    reader.pending = std::string();
    return reader.Finish();
}
