// SYMBOLS.AUT as CSV: export, reading and merge (see csv.h).
//
// Records are looked at as their bytes, as the check and the repair do: a
// record that is kept comes out byte for byte, and a model whose symbols
// change keeps whatever its name's unused bytes held. New records are
// encoded by EncodeSymbolRecord, so they have zero bytes past their strings,
// and a file the program wrote comes back from its own CSV unchanged.
//
// Everything is one pass or a sort: a file of tens of thousands of records
// must not cost time that grows with the square of its size, so the merge
// walks the file's groups and the sorted rows side by side.
#include "symbols/csv.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "symbols/codes.h"
#include "symbols/records.h"
#include "toolkit/cp437.h"
#include "toolkit/screen.h"

namespace {

constexpr size_t kSymbolsAt = 26;
constexpr size_t kFields = 2 + kYears;
// The add-manufacturer screen's field is 15 wide; the record holds 25.
constexpr size_t kMakerLength = 15;
constexpr uint64_t kMaxModels = 65535;

// --- the data file ------------------------------------------------------------

std::string_view NameAt(const uint8_t* p) {
    return {reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], kNameCapacity)};
}

std::string Glyphs(std::string_view name) {
    std::string out;
    for (char c : name) out += Cp437Utf8(uint8_t(c));
    return out;
}

std::string Grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Why a record is neither a header nor a model, or empty; in the words the
// check uses.
std::string FormatFault(const uint8_t* p) {
    uint8_t s = p[kSymbolsAt];
    if (s != 0 && s != kSymbolsCapacity)
        return "symbols length " + std::to_string(s) +
               (s > kSymbolsCapacity ? ", over 20" : ", neither 0 (manufacturer) nor 20 (model)");
    if (p[0] > kNameCapacity) return "name length " + std::to_string(p[0]) + ", over 25";
    if (s == 0) return "";
    for (int y = 0; y < kYears; ++y) {
        uint8_t b = p[kSymbolsAt + 1 + size_t(y)];
        if (!IsSymbolCode(b))
            return "symbol for " + std::to_string(kFirstYear + y) + " is byte " + std::to_string(b) +
                   ", not a symbol code";
    }
    return "";
}

// A field as RFC 4180 wants it; blanks at either end are quoted too, since
// spreadsheets drop them from a bare field.
void AppendField(std::string& out, std::string_view text) {
    bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string HeaderRow() {
    std::string out = "manufacturer,model";
    for (int y = 0; y < kYears; ++y) out += "," + std::to_string(kFirstYear + y);
    return out;
}

// --- the text -------------------------------------------------------------------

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
    uint8_t b = uint8_t(s[at++]);
    if (b < 0x80) return b;
    int more;
    long cp;
    uint8_t low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2, cp = b & 0x0F;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3, cp = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int k = 0; k < more; ++k) {
        if (at >= s.size()) return -1;
        uint8_t c = uint8_t(s[at]);
        if (c < low || c > high) return -1;
        low = 0x80, high = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
        ++at;
    }
    return cp;
}

bool IsUtf8(std::string_view s) {
    for (size_t at = 0; at < s.size();)
        if (NextCodePoint(s, at) < 0) return false;
    return true;
}

// A field's text as code page 437 bytes, or the reason it has none.
bool ToCp437(std::string_view text, std::string& out, std::string& why) {
    // Printable ASCII is the same bytes in both, and most names are that.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        out.assign(text);
        return true;
    }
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

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool SameLetters(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

// One row of the text: its fields and where it began. `count` fields of
// `fields` are this row's; the rest are kept for their storage.
struct Row {
    std::vector<std::string> fields;
    size_t count = 0;
    uint64_t line = 0;
    bool anyQuoted = false;
    bool open = false;  // a quote left open: the row runs to the end of the text
    uint64_t openLine = 0;
    bool afterQuote = false;  // text between a closing quote and the comma
};

bool LineEndAt(const std::string& t, size_t at) {
    return t[at] == '\n' || (t[at] == '\r' && (at + 1 == t.size() || t[at + 1] == '\n'));
}

// Where bare text from `at` ends: at a comma, a line end or the end of the
// text. A CR that is not followed by LF is text.
size_t FieldEnd(const std::string& t, size_t at) {
    for (; at < t.size(); ++at) {
        char c = t[at];
        if (c == ',' || c == '\n' || (c == '\r' && LineEndAt(t, at))) return at;
    }
    return at;
}

// The next row from `at`; false at the end of the text. A line end inside
// quotes belongs to the field and still counts as a line.
bool NextRow(const std::string& t, size_t& at, uint64_t& line, Row& row) {
    if (at >= t.size()) return false;
    row.count = 0;
    row.line = line;
    row.anyQuoted = row.open = row.afterQuote = false;
    for (;;) {
        if (row.count == row.fields.size()) row.fields.emplace_back();
        std::string& field = row.fields[row.count++];
        field.clear();
        if (at < t.size() && t[at] == '"') {
            row.anyQuoted = true;
            uint64_t began = line;
            ++at;
            for (;;) {
                size_t quote = t.find('"', at);
                size_t end = quote == std::string::npos ? t.size() : quote;
                line += uint64_t(std::count(t.begin() + long(at), t.begin() + long(end), '\n'));
                field.append(t, at, end - at);
                at = end;
                if (quote == std::string::npos) {
                    row.open = true;
                    row.openLine = began;
                    return true;
                }
                ++at;
                if (at < t.size() && t[at] == '"') {
                    field += '"';
                    ++at;
                    continue;
                }
                break;
            }
            size_t end = FieldEnd(t, at);
            if (end > at) {
                row.afterQuote = true;
                field.append(t, at, end - at);
                at = end;
            }
        } else {
            size_t end = FieldEnd(t, at);
            field.assign(t, at, end - at);
            at = end;
        }
        if (at >= t.size()) return true;
        if (t[at] == ',') {
            ++at;
            continue;
        }
        at += t[at] == '\r' && at + 1 < t.size() ? 2 : 1;
        ++line;
        return true;
    }
}

// The manufacturers met so far and, for each, its model names with the
// line that gave them.
struct Reading {
    std::vector<CsvMaker>& makers;
    std::vector<std::string>& faults;
    std::unordered_map<std::string, size_t> makerAt;
    std::vector<std::unordered_map<std::string, uint64_t>> modelLines;
    std::string maker, model, why;

    void Fault(uint64_t line, const std::string& what) {
        faults.push_back(std::to_string(line) + ": " + what);
    }

    // A name field into code page 437, upper case, checked.
    bool Name(uint64_t line, const std::string& field, const char* what, size_t longest, std::string& out) {
        if (!ToCp437(field, out, why)) {
            Fault(line, std::string(what) + ": " + why);
            return false;
        }
        // Most names come back from an export already in upper case.
        if (std::any_of(out.begin(), out.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            out = UpperCase(out);
        bool ok = true;
        if (out.size() > longest) {
            Fault(line, std::string(what) + " " + Glyphs(out) + ": " + std::to_string(out.size()) +
                            " characters, over " + std::to_string(longest));
            ok = false;
        }
        if (IsMarked(out)) {
            Fault(line, std::string(what) + " " + Glyphs(out) +
                            ": begins with a character above 127 in code page 437");
            ok = false;
        }
        return ok;
    }

    void DataRow(const Row& row) {
        uint64_t line = row.line;
        if (row.count != kFields) {
            Fault(line, std::to_string(row.count) + (row.count == 1 ? " field" : " fields") + ", " +
                            std::to_string(kFields) + " expected");
            return;
        }
        const std::vector<std::string>& f = row.fields;
        bool makerOk = Name(line, f[0], "manufacturer", kMakerLength, maker);
        if (makerOk && maker.empty()) {
            Fault(line, "empty manufacturer");
            makerOk = false;
        }
        bool modelOk = Name(line, f[1], "model", kNameCapacity, model);
        std::string symbols(kYears, char(kNoSymbol));
        bool symbolsOk = true;
        for (int y = 0; y < kYears; ++y) {
            const std::string& text = f[2 + size_t(y)];
            int code = SymbolCode(Trimmed(text));
            if (code < 0) {
                std::string year = std::to_string(kFirstYear + y);
                Fault(line, year + (IsUtf8(text) ? ": \"" + text + "\" is no symbol code"
                                                 : ": bytes that are not UTF-8"));
                symbolsOk = false;
                continue;
            }
            symbols[size_t(y)] = char(code);
        }
        if (modelOk && model.empty() && symbols != std::string(kYears, char(kNoSymbol))) {
            Fault(line, "symbols without a model");
            symbolsOk = false;
        }
        if (!makerOk) return;
        auto it = makerAt.find(maker);
        if (it == makerAt.end()) {
            it = makerAt.emplace(maker, makers.size()).first;
            makers.push_back(CsvMaker{maker, line, {}});
            modelLines.emplace_back();
        }
        if (!modelOk || model.empty()) return;
        auto [first, once] = modelLines[it->second].try_emplace(model, line);
        if (!once) {
            Fault(line, "model " + Glyphs(model) + " of " + Glyphs(maker) + " again, first on line " +
                            std::to_string(first->second));
            return;
        }
        if (symbolsOk) makers[it->second].models.push_back(CsvModel{model, std::move(symbols), line});
    }
};

// --- the merge ------------------------------------------------------------------

// A manufacturer's rows, the rows of all entries of one name together,
// sorted by model name; of two rows for one model the later wins.
struct Incoming {
    std::string_view name;
    std::vector<const CsvMaker*> entries;  // in the order given
    std::vector<const CsvModel*> models;
};

std::string_view Cut(std::string_view s) { return s.substr(0, std::min(s.size(), kNameCapacity)); }

std::string SymbolBytes(const std::string& symbols) {
    std::string out = symbols.substr(0, std::min<size_t>(symbols.size(), kYears));
    out.resize(kYears, char(kNoSymbol));
    return out;
}

void AppendRecord(std::string& out, std::string_view name, const std::string& symbols) {
    uint8_t raw[kSymbolRecordSize];
    EncodeSymbolRecord(SymbolRecord{std::string(name), symbols}, raw);
    out.append(reinterpret_cast<const char*>(raw), kSymbolRecordSize);
}

struct FileGroup {
    const uint8_t* header;
    const uint8_t* models;  // `count` records from here
    uint64_t count;
};

}  // namespace

std::string ExportCsv(const SymbolFileImage& image, std::vector<std::string>& skipped) {
    const uint64_t records = image.bytes.size() / kSymbolRecordSize;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(image.bytes.data());
    std::string out = HeaderRow() + "\r\n";
    out.reserve(out.size() + size_t(records) * 96);
    std::string maker;  // the group's first field, ready to write
    bool inGroup = false, rows = false;
    uint64_t leftOut = records;  // a header left out: its models go with it
    auto closeGroup = [&] {
        if (inGroup && !rows) out += maker + std::string(kFields - 1, ',') + "\r\n";
        inGroup = false;
    };
    for (uint64_t i = 0; i < records; ++i) {
        const uint8_t* p = data + i * kSymbolRecordSize;
        std::string fault = FormatFault(p);
        if (fault.empty() && p[kSymbolsAt] != 0 && !inGroup)
            fault = leftOut < records
                        ? "model of the manufacturer at record " + std::to_string(leftOut) + ", left out"
                        : "model before the first manufacturer";
        if (!fault.empty()) {
            skipped.push_back("record " + std::to_string(i) + ": " + fault);
            // Under the group before, its models would change manufacturer.
            if (p[kSymbolsAt] == 0) {
                closeGroup();
                leftOut = i;
            }
            continue;
        }
        if (p[kSymbolsAt] == 0) {
            closeGroup();
            maker.clear();
            AppendField(maker, Glyphs(NameAt(p)));
            inGroup = true;
            rows = false;
            continue;
        }
        out += maker;
        out += ',';
        AppendField(out, Glyphs(NameAt(p)));
        for (int y = 0; y < kYears; ++y) {
            out += ',';
            out += SymbolTextOf(p[kSymbolsAt + 1 + size_t(y)]);
        }
        out += "\r\n";
        rows = true;
    }
    closeGroup();
    if (size_t tail = image.bytes.size() % kSymbolRecordSize)
        skipped.push_back("record " + std::to_string(records) + ": cut short, " + std::to_string(tail) +
                          " of 47 bytes");
    return out;
}

bool ParseCsv(const std::string& text, std::vector<CsvMaker>& makers, std::vector<std::string>& faults) {
    makers.clear();
    const size_t faultsBefore = faults.size();
    Reading reading{makers, faults, {}, {}, {}, {}, {}};
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    uint64_t line = 1;
    Row row;
    bool header = false;
    const std::string wanted = HeaderRow();
    while (NextRow(text, at, line, row)) {
        if (row.count == 1 && !row.anyQuoted && row.fields[0].empty()) continue;  // an empty line
        if (row.open) {
            reading.Fault(row.openLine, "a quote left open");
            header = true;  // the row that holds it may have been the header
            break;
        }
        if (row.afterQuote) {
            reading.Fault(row.line, "text after a closing quote");
            if (header) continue;
        }
        if (!header) {
            header = true;
            bool same = row.count == kFields && SameLetters(row.fields[0], "manufacturer") &&
                        SameLetters(row.fields[1], "model");
            for (size_t k = 2; same && k < kFields; ++k)
                same = row.fields[k] == std::to_string(kFirstYear + int(k) - 2);
            if (same) continue;
            if (row.count > 0 && SameLetters(row.fields[0], "manufacturer")) {
                reading.Fault(row.line, "the header row is not \"" + wanted + "\"");
                continue;
            }
            // No header at all: the row is the first of the data.
            reading.Fault(row.line, "the header row \"" + wanted + "\" is missing");
        }
        reading.DataRow(row);
    }
    if (!header) reading.Fault(line, "the header row \"" + wanted + "\" is missing");
    return faults.size() == faultsBefore;
}

std::string MergeCsv(const SymbolFileImage& image, const std::vector<CsvMaker>& makers, MergeCounts& counts,
                     std::vector<std::string>& faults) {
    counts = MergeCounts{};
    const uint64_t records = image.bytes.size() / kSymbolRecordSize;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(image.bytes.data());

    // The file's groups; records before the first header stay in front.
    std::vector<FileGroup> groups;
    uint64_t front = 0;
    while (front < records && data[front * kSymbolRecordSize + kSymbolsAt] != 0) ++front;
    for (uint64_t i = front; i < records; ++i) {
        const uint8_t* p = data + i * kSymbolRecordSize;
        if (p[kSymbolsAt] == 0)
            groups.push_back(FileGroup{p, p + kSymbolRecordSize, 0});
        else
            ++groups.back().count;
    }
    std::unordered_map<std::string_view, const FileGroup*> groupNamed;
    for (const FileGroup& g : groups) groupNamed.emplace(NameAt(g.header), &g);

    // The rows by manufacturer, in name order.
    std::vector<const CsvMaker*> order;
    for (const CsvMaker& m : makers) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(), [](const CsvMaker* a, const CsvMaker* b) {
        return CompareNames(Cut(a->name), Cut(b->name)) < 0;
    });
    std::vector<Incoming> incoming;
    for (const CsvMaker* m : order) {
        if (incoming.empty() || incoming.back().name != Cut(m->name))
            incoming.push_back(Incoming{Cut(m->name), {}, {}});
        Incoming& in = incoming.back();
        in.entries.push_back(m);
        for (const CsvModel& model : m->models) in.models.push_back(&model);
    }
    for (Incoming& in : incoming) {
        std::stable_sort(in.models.begin(), in.models.end(), [](const CsvModel* a, const CsvModel* b) {
            return CompareNames(Cut(a->name), Cut(b->name)) < 0;
        });
        size_t kept = 0;
        for (size_t k = 0; k < in.models.size(); ++k) {
            if (kept > 0 && Cut(in.models[kept - 1]->name) == Cut(in.models[k]->name))
                in.models[kept - 1] = in.models[k];
            else
                in.models[kept++] = in.models[k];
        }
        in.models.resize(kept);
    }

    // The limits, met in the order the rows were given.
    uint64_t makerCount = groups.size();
    std::unordered_set<std::string_view> counted;
    for (const CsvMaker& m : makers) {
        std::string_view name = Cut(m.name);
        if (groupNamed.count(name) || !counted.insert(name).second) continue;
        if (++makerCount == uint64_t(kMaxManufacturers) + 1) {
            faults.push_back(std::to_string(m.line) + ": manufacturer " + Glyphs(name) + " would be number " +
                             std::to_string(makerCount) + ", over " + std::to_string(kMaxManufacturers));
            break;
        }
    }
    bool over = makerCount > uint64_t(kMaxManufacturers);
    for (const Incoming& in : incoming) {
        auto g = groupNamed.find(in.name);
        uint64_t have = g == groupNamed.end() ? 0 : g->second->count;
        if (have + in.models.size() <= kMaxModels) continue;
        std::unordered_set<std::string_view> names;
        for (uint64_t k = 0; k < have; ++k) names.insert(NameAt(g->second->models + k * kSymbolRecordSize));
        bool done = false;
        for (const CsvMaker* m : in.entries) {
            for (const CsvModel& model : m->models) {
                if (!names.insert(Cut(model.name)).second || names.size() <= kMaxModels) continue;
                faults.push_back(std::to_string(model.line) + ": model " + Glyphs(Cut(model.name)) + " of " +
                                 Glyphs(in.name) + " would be number " + Grouped(names.size()) + ", over " +
                                 Grouped(kMaxModels));
                done = over = true;
                break;
            }
            if (done) break;
        }
    }
    if (over) return "";

    std::string out;
    out.reserve(image.bytes.size() + 64);
    out.append(image.bytes, 0, size_t(front * kSymbolRecordSize));
    auto addGroup = [&](const Incoming& in) {
        AppendRecord(out, in.name, "");
        ++counts.makersAdded;
        for (const CsvModel* m : in.models) AppendRecord(out, Cut(m->name), SymbolBytes(m->symbols));
        counts.modelsAdded += in.models.size();
    };
    auto mergeGroup = [&](const FileGroup& g, const Incoming& in) {
        out.append(reinterpret_cast<const char*>(g.header), kSymbolRecordSize);
        size_t k = 0;
        for (uint64_t i = 0; i < g.count; ++i) {
            const uint8_t* p = g.models + i * kSymbolRecordSize;
            std::string_view name = NameAt(p);
            for (; k < in.models.size() && CompareNames(Cut(in.models[k]->name), name) < 0; ++k) {
                AppendRecord(out, Cut(in.models[k]->name), SymbolBytes(in.models[k]->symbols));
                ++counts.modelsAdded;
            }
            size_t at = out.size();
            out.append(reinterpret_cast<const char*>(p), kSymbolRecordSize);
            if (k < in.models.size() && Cut(in.models[k]->name) == name) {
                std::string symbols = SymbolBytes(in.models[k]->symbols);
                if (out.compare(at + kSymbolsAt + 1, kYears, symbols) != 0) {
                    out.replace(at + kSymbolsAt + 1, kYears, symbols);
                    ++counts.modelsChanged;
                }
                ++k;
            }
        }
        for (; k < in.models.size(); ++k) {
            AppendRecord(out, Cut(in.models[k]->name), SymbolBytes(in.models[k]->symbols));
            ++counts.modelsAdded;
        }
    };
    size_t gi = 0, ii = 0;
    while (gi < groups.size() || ii < incoming.size()) {
        int order = gi == groups.size()     ? 1
                    : ii == incoming.size() ? -1
                                            : CompareNames(NameAt(groups[gi].header), incoming[ii].name);
        if (order < 0) {
            const FileGroup& g = groups[gi++];
            out.append(reinterpret_cast<const char*>(g.header), size_t(g.count + 1) * kSymbolRecordSize);
        } else if (order > 0) {
            addGroup(incoming[ii++]);
        } else {
            mergeGroup(groups[gi++], incoming[ii++]);
        }
    }
    out.append(image.bytes, size_t(records * kSymbolRecordSize));
    return out;
}
