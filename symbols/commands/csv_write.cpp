// SYMBOLS.AUT as CSV (see csv.h): the export and the merge, the two ends
// that work on the data file's bytes. The reading of a text is in
// csv_read.cpp.
//
// Records are looked at as their bytes, as the check and the repair do: a
// record that is kept comes out byte for byte, and a model whose symbols
// change keeps whatever its name's unused bytes held. New records have zero
// bytes past their strings, as EncodeSymbolRecord makes them, so a file the
// program wrote comes back from its own CSV unchanged.
//
// Everything is one pass or a sort: a file of tens of thousands of records
// must not cost time that grows with the square of its size, so the merge
// walks the file's groups and the sorted rows side by side. The merge
// builds its result in one string reserved up front; the export writes
// each row straight into a piece of text that is handed on once full, so
// that neither the file nor its text need be held whole. Neither makes a
// string per name or per field on the way.
#include "symbols/commands/csv.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "symbols/data/codes.h"
#include "symbols/data/records.h"
#include "toolkit/cp437.h"

namespace {

static_assert(sizeof(CsvRows::Model::symbols) == kYears);

std::string_view NameAt(const uint8_t* p) {
    return {reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], kNameCapacity)};
}



// --- the export -------------------------------------------------------------------

// Why a record is neither a header nor a model, or empty; in the words the
// check uses.
std::string FormatFault(const uint8_t* p) {
    std::string layout = LayoutFault(p);
    if (!layout.empty() || p[kSymbolsLengthAt] == 0) return layout;
    for (int y = 0; y < kYears; ++y) {
        uint8_t b = p[kSymbolsLengthAt + 1 + size_t(y)];
        if (!IsSymbolCode(b)) return CodeFault(kFirstYear + y, b);
    }
    return "";
}

// Short texts of a byte, held inline: a row is written from these without
// a call or a look at a string object per byte.
struct Piece {
    char bytes[7];
    uint8_t size;
};

constexpr uint8_t kAsItIs = 1, kAltered = 2;

// Each byte's glyph as UTF-8, what in it makes a field need quotes, and
// each symbol code's text; all taken from their sources once.
struct ExportTables {
    Piece glyph[256] = {};
    bool quoted[256] = {};  // a comma, a double quote, CR or LF
    bool blankFirst[256] = {}, blankLast[256] = {};
    bool altered[256] = {};  // a byte that an import stores otherwise
    // kAsItIs for a byte that stands for itself in a bare field, kAltered
    // for one that an import stores otherwise: both in one look.
    uint8_t kind[256] = {};
    // A comma and the code's text in the low bytes, in the order they are
    // written, and their count in the top byte: one load a symbol.
    uint64_t field[256] = {};
    uint8_t code[256] = {};
    ExportTables() {
        for (int c = 0; c < 256; ++c) {
            std::string_view g = Cp437Utf8(uint8_t(c));
            Set(glyph[c], g);
            quoted[c] = g.find_first_of(",\"\r\n") != std::string_view::npos;
            bool asItIs = g.size() == 1 && uint8_t(g[0]) == c && !quoted[c];
            altered[c] = (c >= 'a' && c <= 'z') || UnicodeToCp437(Cp437ToUnicode(uint8_t(c))) != c;
            kind[c] = uint8_t((asItIs ? kAsItIs : 0) | (altered[c] ? kAltered : 0));
            blankFirst[c] = !g.empty() && g.front() == ' ';
            blankLast[c] = !g.empty() && g.back() == ' ';
            std::string text = "," + std::string(SymbolTextOf(uint8_t(c)));
            for (size_t k = 0; k < text.size() && k < 7; ++k) field[c] |= uint64_t(uint8_t(text[k])) << (8 * k);
            field[c] |= uint64_t(std::min<size_t>(text.size(), 7)) << 56;
            code[c] = IsSymbolCode(uint8_t(c)) ? 1 : 0;
        }
    }
    static void Set(Piece& piece, std::string_view text) {
        piece.size = uint8_t(std::min(text.size(), sizeof piece.bytes));
        std::memcpy(piece.bytes, text.data(), piece.size);
    }
};

const ExportTables& Tables() {
    static const ExportTables tables;
    return tables;
}

// A name's glyphs as a field, as RFC 4180 wants it; blanks at either end
// are quoted too, since spreadsheets drop them from a bare field. Written at
// `to`, which must have kCsvFieldRoom bytes; the end is returned. The name is
// a record's, so that the 32 bytes from its start can be read whole.
char* PutName(char* to, std::string_view name, const ExportTables& t, bool& hasAltered) {
    static_assert(1 + 32 <= kSymbolRecordSize);
    // Nearly every name is plain ASCII, which is its own UTF-8. The one look
    // at its bytes also says whether one of them an import stores otherwise.
    uint8_t all = kAsItIs, any = 0;
    for (char c : name) {
        all &= t.kind[uint8_t(c)];
        any |= t.kind[uint8_t(c)];
    }
    hasAltered = (any & kAltered) != 0;
    if (all && (name.empty() || (name.front() != ' ' && name.back() != ' '))) {
        std::memcpy(to, name.data(), 32);  // a fixed length is a few moves, not a call
        return to + name.size();
    }
    bool quote = !name.empty() && (t.blankFirst[uint8_t(name.front())] || t.blankLast[uint8_t(name.back())]);
    for (char c : name) quote |= t.quoted[uint8_t(c)];
    if (!quote) {
        for (char c : name) {
            const Piece& g = t.glyph[uint8_t(c)];
            std::memcpy(to, g.bytes, 4);  // the most a glyph takes; the slot holds 7
            to += g.size;
        }
        return to;
    }
    *to++ = '"';
    for (char c : name) {
        const Piece& g = t.glyph[uint8_t(c)];
        for (size_t k = 0; k < g.size; ++k) {
            if (g.bytes[k] == '"') *to++ = '"';
            *to++ = g.bytes[k];
        }
    }
    *to++ = '"';
    return to;
}

// Why an import of the row would not give this name back as it is, or "".
// The import holds names to the entry screens' rules, which a file made
// elsewhere need not keep.
std::string AlteredName(std::string_view name, bool maker, const ExportTables& t) {
    if (name.empty()) return maker ? "empty manufacturer name" : "empty model name";
    if (maker && name.size() > kMakerNameLength)
        return "manufacturer name of " + std::to_string(name.size()) + " characters, over 15";
    if (uint8_t(name[0]) > 127) return "name \"" + NameText(name) + "\" begins with a character above 127";
    bool lower = false, zero = false;
    for (char c : name) {
        if (!t.altered[uint8_t(c)]) continue;
        lower |= c >= 'a' && c <= 'z';
        zero |= c == 0;
    }
    // Quoted, since such a name may hold blanks at either end.
    if (lower) return "name \"" + NameText(name) + "\" has lower-case letters";
    if (zero) return "name \"" + NameText(name) + "\" holds byte 0, exported as a blank";
    return "";
}

// The one row of a manufacturer without models: its field, the comma
// after it, and the model and the symbols empty.
char* PutEmptyRow(char* to, const char* maker, size_t makerSize) {
    std::memcpy(to, maker, makerSize - 1);
    to += makerSize - 1;
    std::memset(to, ',', kCsvFields - 1);
    to += kCsvFields - 1;
    *to++ = '\r';
    *to++ = '\n';
    return to;
}

// The records of one run, in the export's own state; each row is written
// straight into `e.text`, which goes to `e.put` whenever it holds
// `e.piece` bytes. What the loop changes of the state is held in locals
// while it runs.
void ExportRun(CsvExport& e, const uint8_t* data, uint64_t records) {
    const ExportTables& t = Tables();
    char* const text = e.text.get();
    char* at = text + e.held;
    char* maker = e.maker;
    size_t makerSize = e.makerSize;
    bool inGroup = e.inGroup, rows = e.rows;
    uint64_t leftOut = e.leftOut;
    const uint64_t first = e.record;
    auto closeGroup = [&] {
        if (inGroup && !rows) at = PutEmptyRow(at, maker, makerSize);
        inGroup = false;
    };
    // `hasAltered` as PutName found it, while it wrote the name. Nearly
    // every name is plainly sound, and no words are made for it.
    auto doubt = [](std::string_view name, bool isMaker, bool hasAltered) {
        return hasAltered || name.empty() || uint8_t(name[0]) > 127 || (isMaker && name.size() > kMakerNameLength);
    };
    auto note = [&](uint64_t i, std::string_view name, bool isMaker) {
        if (!e.altered) return;
        std::string why = AlteredName(name, isMaker, t);
        if (!why.empty()) e.altered->push_back("record " + std::to_string(i) + ": " + why);
    };
    for (uint64_t k = 0; k < records; ++k) {
        const uint64_t i = first + k;
        if (size_t(at - text) >= e.piece) {
            e.put(e.to, std::string_view(text, size_t(at - text)));
            at = text;
        }
        const uint8_t* p = data + k * kSymbolRecordSize;
        uint8_t symbols = p[kSymbolsLengthAt];
        bool model = symbols != 0;
        bool sound = p[0] <= kNameCapacity && (!model || symbols == kSymbolsCapacity) && (inGroup || !model);
        if (sound && model) {
            // The row is made where it goes, as the codes are looked at: a
            // bad code, which is rare, takes it back.
            char* row = at;
            if (makerSize <= 32)
                std::memcpy(row, maker, 32);  // a fixed length is a few moves, not a call
            else
                std::memcpy(row, maker, makerSize);
            bool hasAltered = false;
            char* to = PutName(row + makerSize, NameAt(p), t, hasAltered);
            uint8_t codes = 1;
            for (size_t y = 0; y < size_t(kYears); ++y) {
                uint8_t b = p[kSymbolsLengthAt + 1 + y];
                codes &= t.code[b];
                uint64_t f = t.field[b];
                std::memcpy(to, &f, 8);  // the text and bytes after it, which the next one writes over
                to += f >> 56;
            }
            if (codes) {
                *to++ = '\r';
                *to++ = '\n';
                at = to;
                rows = true;
                if (doubt(NameAt(p), false, hasAltered)) note(i, NameAt(p), false);
                continue;
            }
            sound = false;
        }
        if (!sound) {
            std::string fault = FormatFault(p);
            if (fault.empty())
                fault = leftOut != CsvExport::kNoneLeftOut
                            ? "model of the manufacturer at record " + std::to_string(leftOut) + ", left out"
                            : "model before the first manufacturer";
            e.skipped->push_back("record " + std::to_string(i) + ": " + fault);
            // Under the group before, its models would change manufacturer.
            if (!model) {
                closeGroup();
                leftOut = i;
            }
            continue;
        }
        closeGroup();  // a sound header opens the next group
        bool hasAltered = false;
        char* end = PutName(maker, NameAt(p), t, hasAltered);
        if (doubt(NameAt(p), true, hasAltered)) note(i, NameAt(p), true);
        *end++ = ',';
        makerSize = size_t(end - maker);
        inGroup = true;
        rows = false;
    }
    e.held = size_t(at - text);
    e.record = first + records;
    e.makerSize = makerSize;
    e.inGroup = inGroup;
    e.rows = rows;
    e.leftOut = leftOut;
}

// --- the merge --------------------------------------------------------------------

// A manufacturer's rows, the rows of all entries of one name together,
// sorted by model name; of two rows for one model the later wins. Rows
// that stand together in order already, as an export writes them, are
// used where they are.
struct Incoming {
    std::string_view name;
    std::vector<const CsvRows::Maker*> entries;  // in the order given
    const CsvRows::Model* inPlace = nullptr;     // `count` rows from here, or
    std::vector<const CsvRows::Model*> sorted;   // the rows put in order
    size_t count = 0;
    const CsvRows::Model& Model(size_t k) const { return inPlace ? inPlace[k] : *sorted[k]; }
};

std::string_view Cut(std::string_view s) { return s.substr(0, std::min(s.size(), kNameCapacity)); }

bool NameBefore(const CsvRows::Model* a, const CsvRows::Model* b) {
    return CompareNames(a->name, b->name) < 0;
}

// A new record, laid out as EncodeSymbolRecord lays it out: each string's
// length byte, its bytes, zeros after them. No symbols make a header.
void AppendRecord(std::string& out, std::string_view name, const char* symbols) {
    char raw[kSymbolRecordSize] = {};
    name = Cut(name);
    raw[0] = char(name.size());
    std::memcpy(raw + 1, name.data(), name.size());
    if (symbols) {
        raw[kSymbolsLengthAt] = char(kYears);
        std::memcpy(raw + kSymbolsLengthAt + 1, symbols, kYears);
    }
    out.append(raw, kSymbolRecordSize);
}

void AppendModel(std::string& out, const CsvRows::Model& m) { AppendRecord(out, m.name, m.symbols); }

struct FileGroup {
    const uint8_t* header;
    const uint8_t* models;  // `count` records from here
    uint64_t count;
};

}  // namespace

void StartCsvExport(CsvExport& e, std::vector<std::string>& skipped, std::vector<std::string>* altered,
                    void (*put)(void* to, std::string_view piece), void* to, size_t piece) {
    e = CsvExport{};
    e.skipped = &skipped;
    e.altered = altered;
    e.put = put;
    e.to = to;
    // Pieces that stay in the caches, written as they are made, rather
    // than a text as large as the file's made whole first. The room past a
    // piece takes the row that fills it, with the bytes its fixed-length
    // moves write beyond their text.
    e.piece = std::max<size_t>(piece, 1);
    e.text = std::make_unique_for_overwrite<char[]>(e.piece + CsvExport::kRowRoom);
    // The header row fits the room past any piece, as a record's row does.
    static_assert(18 + 5 * kYears + 2 <= CsvExport::kRowRoom, "the header row outgrows a row's room");
    std::string header = CsvHeaderRow() + "\r\n";
    std::memcpy(e.text.get(), header.data(), header.size());
    e.held = header.size();
}

void ExportRecords(CsvExport& e, std::string_view records) {
    ExportRun(e, reinterpret_cast<const uint8_t*>(records.data()), records.size() / kSymbolRecordSize);
}

void FinishCsvExport(CsvExport& e, size_t tailBytes) {
    auto handOn = [&e] {
        if (e.held) e.put(e.to, std::string_view(e.text.get(), e.held));
        e.held = 0;
    };
    // Room for the last group's row, as each record has it.
    if (e.held >= e.piece) handOn();
    if (e.inGroup && !e.rows) e.held = size_t(PutEmptyRow(e.text.get() + e.held, e.maker, e.makerSize) - e.text.get());
    e.inGroup = false;
    if (tailBytes)
        e.skipped->push_back("record " + std::to_string(e.record) + ": " + CutShortFault(tailBytes, kSymbolRecordSize));
    handOn();
}

std::string MergeCsvRows(const SymbolFileImage& image, const CsvRows& rows, MergeCounts& counts,
                         std::vector<std::string>& faults) {
    const std::vector<CsvRows::Maker>& makers = rows.makers;
    counts = MergeCounts{};
    const uint64_t records = image.bytes.size() / kSymbolRecordSize;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(image.bytes.data());

    // The file's groups; records before the first header stay in front.
    std::vector<FileGroup> groups;
    uint64_t front = 0;
    while (front < records && data[front * kSymbolRecordSize + kSymbolsLengthAt] != 0) ++front;
    for (uint64_t i = front; i < records; ++i) {
        const uint8_t* p = data + i * kSymbolRecordSize;
        if (p[kSymbolsLengthAt] == 0)
            groups.push_back(FileGroup{p, p + kSymbolRecordSize, 0});
        else
            ++groups.back().count;
    }
    std::unordered_map<std::string_view, const FileGroup*> groupNamed;
    for (const FileGroup& g : groups) groupNamed.emplace(NameAt(g.header), &g);

    // The rows by manufacturer, in name order.
    std::vector<const CsvRows::Maker*> order;
    order.reserve(makers.size());
    for (const CsvRows::Maker& m : makers) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(), [](const CsvRows::Maker* a, const CsvRows::Maker* b) {
        return CompareNames(Cut(a->name), Cut(b->name)) < 0;
    });
    std::vector<Incoming> incoming;
    size_t rowsGiven = 0;
    for (const CsvRows::Maker* m : order) {
        if (incoming.empty() || incoming.back().name != Cut(m->name))
            incoming.push_back(Incoming{Cut(m->name)});
        Incoming& in = incoming.back();
        in.entries.push_back(m);
        for (auto [first, end] : m->runs) in.count += end - first;
    }
    for (Incoming& in : incoming) {
        rowsGiven += in.count;
        // A text exported from a file comes in order already; only one
        // that is not needs the sort, and only then can two rows name one
        // model.
        auto inOrder = [](const CsvRows::Model& a, const CsvRows::Model& b) {
            return CompareNames(a.name, b.name) < 0;
        };
        if (in.entries.size() == 1 && in.entries[0]->runs.size() == 1) {
            const CsvRows::Model* first = &rows.models[in.entries[0]->runs[0].first];
            if (std::adjacent_find(first, first + in.count, std::not_fn(inOrder)) == first + in.count) {
                in.inPlace = first;
                continue;
            }
        }
        auto& ms = in.sorted;
        ms.reserve(in.count);
        for (const CsvRows::Maker* m : in.entries)
            for (auto [first, end] : m->runs)
                for (size_t k = first; k < end; ++k) ms.push_back(&rows.models[k]);
        std::stable_sort(ms.begin(), ms.end(), NameBefore);
        size_t kept = 0;
        for (size_t k = 0; k < ms.size(); ++k) {
            if (kept > 0 && ms[kept - 1]->name == ms[k]->name)
                ms[kept - 1] = ms[k];
            else
                ms[kept++] = ms[k];
        }
        ms.resize(kept);
        in.count = kept;
    }

    // The limits, met in the order the rows were given.
    uint64_t makerCount = groups.size();
    std::unordered_set<std::string_view> counted;
    for (const CsvRows::Maker& m : makers) {
        std::string_view name = Cut(m.name);
        if (groupNamed.count(name) || !counted.insert(name).second) continue;
        if (++makerCount == uint64_t(kMaxManufacturers) + 1) {
            faults.push_back(std::to_string(m.line) + ": manufacturer " + NameText(name) + " would be number " +
                             std::to_string(makerCount) + ", over " + std::to_string(kMaxManufacturers));
            break;
        }
    }
    bool over = makerCount > uint64_t(kMaxManufacturers);
    for (const Incoming& in : incoming) {
        auto g = groupNamed.find(in.name);
        uint64_t have = g == groupNamed.end() ? 0 : g->second->count;
        if (have + in.count <= kMaxModels) continue;
        std::unordered_set<std::string_view> names;
        for (uint64_t k = 0; k < have; ++k) names.insert(NameAt(g->second->models + k * kSymbolRecordSize));
        bool done = false;
        for (size_t e = 0; e < in.entries.size() && !done; ++e) {
            for (auto [first, end] : in.entries[e]->runs) {
                for (size_t r = first; r < end && !done; ++r) {
                    const CsvRows::Model& model = rows.models[r];
                    if (!names.insert(model.name).second || names.size() <= kMaxModels) continue;
                    faults.push_back(std::to_string(model.line) + ": model " + NameText(model.name) + " of " +
                                     NameText(in.name) + " would be number " + GroupedNumber(names.size()) +
                                     ", over " + GroupedNumber(kMaxModels));
                    done = over = true;
                }
                if (done) break;
            }
        }
    }
    if (over) return "";

    // At most every row and every manufacturer added: the result never
    // grows, and so is never copied, on its way.
    std::string out;
    out.reserve(image.bytes.size() + (rowsGiven + incoming.size()) * kSymbolRecordSize);
    out.append(image.bytes, 0, size_t(front * kSymbolRecordSize));
    auto addGroup = [&](const Incoming& in) {
        AppendRecord(out, in.name, nullptr);
        ++counts.makersAdded;
        for (size_t k = 0; k < in.count; ++k) AppendModel(out, in.Model(k));
        counts.modelsAdded += in.count;
    };
    auto mergeGroup = [&](const FileGroup& g, const Incoming& in) {
        out.append(reinterpret_cast<const char*>(g.header), kSymbolRecordSize);
        size_t k = 0;
        for (uint64_t i = 0; i < g.count; ++i) {
            const uint8_t* p = g.models + i * kSymbolRecordSize;
            std::string_view name = NameAt(p);
            for (; k < in.count && CompareNames(in.Model(k).name, name) < 0; ++k) {
                AppendModel(out, in.Model(k));
                ++counts.modelsAdded;
            }
            size_t at = out.size();
            out.append(reinterpret_cast<const char*>(p), kSymbolRecordSize);
            if (k < in.count && in.Model(k).name == name) {
                const char* symbols = in.Model(k).symbols;
                char* held = out.data() + at + kSymbolsLengthAt + 1;
                if (std::memcmp(held, symbols, kYears) != 0) {
                    std::memcpy(held, symbols, kYears);
                    ++counts.modelsChanged;
                }
                ++k;
            }
        }
        for (; k < in.count; ++k) {
            AppendModel(out, in.Model(k));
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
