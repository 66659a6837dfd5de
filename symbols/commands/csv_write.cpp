// SYMBOLS.AUT written as CSV (see csv.h). The reading of a text is in
// csv_read.cpp, its merge into the data file in csv_merge.cpp.
//
// Records are looked at as their bytes, as the check and the repair do. The
// export is one pass: it writes each row straight into a piece of text that
// is handed on once full, so that neither the file nor its text need be
// held whole, and it makes no string per name or per field on the way.
#include "symbols/commands/csv.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "symbols/data/codes.h"
#include "symbols/data/records.h"
#include "toolkit/cp437.h"

namespace {

static_assert(sizeof(CsvRows::Model::symbols) == kYears);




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
            char* to = PutName(row + makerSize, RecordBytes{p}.view(), t, hasAltered);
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
                if (doubt(RecordBytes{p}.view(), false, hasAltered)) note(i, RecordBytes{p}.view(), false);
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
        char* end = PutName(maker, RecordBytes{p}.view(), t, hasAltered);
        if (doubt(RecordBytes{p}.view(), true, hasAltered)) note(i, RecordBytes{p}.view(), true);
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
