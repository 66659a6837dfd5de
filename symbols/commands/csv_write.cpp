// SYMBOLS.AUT written as CSV (see csv_write.h). The reading of a text is in
// csv_read.cpp, its merge into the data file in csv_merge.cpp.
//
// Records are looked at as their bytes, as the check and the repair do. The
// export is one pass: it appends each row to a piece of text that is handed
// on once it holds enough, so that neither the file nor its text is held
// whole.
//
// Two paths are faster than plain code would be, because the export's
// target needs them (bench/commands_vs_cp.sh: an export of 60,000 records
// at most 2.5 times cp): a name's bytes are judged by one look-up each, in
// the table of what they are to a field, and a code's field is copied
// whole from its slot of the table of fields. With both the export
// measured 2.33 to 2.70 times cp over 18 runs (the median 2.53, within the
// target in 7); with a loop testing each name's bytes instead 2.58 to 2.70,
// with each code's text copied by its size 2.91 to 3.04, and with neither
// (every name through its glyphs) 3.85 to 4.15. At 600,000 records the
// export misses the target either way (3.8 to 4.3 times cp with them, 8.2
// to 8.4 without).
#include "symbols/commands/csv_write.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "symbols/commands/csv.h"
#include "symbols/data/check.h"
#include "symbols/data/codes.h"
#include "symbols/data/image.h"
#include "toolkit/text/cp437.h"

namespace {

// Why a record is neither a header nor a model, or empty; in the words the
// check uses.
std::string FormatFault(RecordBytes r) {
    std::string layout = LayoutFault(r.p);
    if (!layout.empty() || r.header()) return layout;
    for (int y = 0; y < kYears; ++y) {
        uint8_t b = r.p[kSymbolsLengthAt + 1 + size_t(y)];
        if (!IsSymbolCode(b)) return CodeFault(kFirstYear + y, b);
    }
    return "";
}

// What each byte is to a name's field: one that stands for itself in a bare
// field (printable ASCII, its own UTF-8, but the comma and the double
// quote), and one that an import stores otherwise (a lower-case letter;
// byte 0, which shows and is exported as a blank). Looked up, so that one
// look at a name's bytes says both.
constexpr uint8_t kBare = 1, kStoredOtherwise = 2;
struct NameByteTable {
    uint8_t kind[256] = {};
    constexpr NameByteTable() {
        for (int c = 0; c < 256; ++c) {
            bool bare = c >= ' ' && c < 0x7F && c != ',' && c != '"';
            bool otherwise = (c >= 'a' && c <= 'z') || c == 0;
            kind[c] = uint8_t((bare ? kBare : 0) | (otherwise ? kStoredOtherwise : 0));
        }
    }
};
constexpr NameByteTable kNameBytes{};

// Each code's field with the comma before it.
struct SymbolFieldTable {
    struct Field {
        char bytes[8] = {};
        uint8_t size = 0;
    };
    Field field[256] = {};
    constexpr SymbolFieldTable() {
        for (int c = 0; c < 256; ++c) {
            const SymbolTextTable::Text& text = kSymbolTexts.text[c];
            field[c].bytes[0] = ',';
            for (uint8_t k = 0; k < text.size; ++k) field[c].bytes[1 + k] = text.bytes[k];
            field[c].size = uint8_t(1 + text.size);
        }
    }
};
constexpr SymbolFieldTable kSymbolFields{};

// The room a field and a row may take. UTF-8 takes at most 4 bytes a
// glyph, and quoting at most doubles a name and adds two quotes.
constexpr size_t kFieldMost = 2 + 2 * 4 * kNameCapacity;
constexpr size_t kRowMost = 2 * (kFieldMost + 1) + size_t(kYears) * 5 + 2 + 8;

// A name's glyphs as a field, as RFC 4180 wants it; blanks at either end
// are quoted too, since spreadsheets drop them from a bare field. At most
// kFieldMost bytes. True when a byte of it is one an import stores
// otherwise.
bool PutName(char*& at, std::string_view name) {
    uint8_t all = kBare, any = 0;
    for (char c : name) {
        all &= kNameBytes.kind[uint8_t(c)];
        any |= kNameBytes.kind[uint8_t(c)];
    }
    // Nearly every name is plain ASCII with no blank at either end.
    if (all && (name.empty() || (name.front() != ' ' && name.back() != ' '))) {
        std::memcpy(at, name.data(), name.size());
        at += name.size();
        return any & kStoredOtherwise;
    }
    bool quote = Cp437Utf8(uint8_t(name.front())).starts_with(' ') || Cp437Utf8(uint8_t(name.back())).ends_with(' ');
    for (char c : name) quote = quote || Cp437Utf8(uint8_t(c)).find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote) *at++ = '"';
    for (char c : name) {
        for (char g : Cp437Utf8(uint8_t(c))) {
            if (g == '"') *at++ = '"';
            *at++ = g;
        }
    }
    if (quote) *at++ = '"';
    return any & kStoredOtherwise;
}

// Why an import of the row would not give this name back as it is, or "".
// The import holds names to the entry screens' rules, which a file made
// elsewhere need not keep. `storedOtherwise` as PutName found it.
std::string AlteredName(std::string_view name, bool maker, bool storedOtherwise) {
    if (name.empty()) return maker ? "empty manufacturer name" : "empty model name";
    if (maker && name.size() > kMakerNameLength)
        return "manufacturer name of " + std::to_string(name.size()) + " characters, over " + std::to_string(kMakerNameLength);
    if (uint8_t(name[0]) > 127) return "name \"" + NameText(name) + "\" begins with a character above 127";
    if (!storedOtherwise) return "";
    // Quoted, since such a name may hold blanks at either end.
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return "name \"" + NameText(name) + "\" has lower-case letters";
    return "name \"" + NameText(name) + "\" holds byte 0, exported as a blank";
}

inline void NoteAltered(CsvExport& e, std::string_view name, bool maker, bool storedOtherwise) {
    // Nearly every name is plainly sound, and no words are made for it.
    bool doubt = storedOtherwise || name.empty() || uint8_t(name[0]) > 127 || (maker && name.size() > kMakerNameLength);
    if (!e.altered || !doubt) return;
    std::string why = AlteredName(name, maker, storedOtherwise);
    if (!why.empty()) e.altered->push_back("record " + std::to_string(e.record) + ": " + why);
}

// The one row of a manufacturer without models: its field, the comma
// after it, and the model and the symbols empty.
void CloseGroup(CsvExport& e) {
    if (e.inGroup && !e.rows) {
        char* at = e.text.get() + e.held;
        std::memcpy(at, e.maker.data(), e.maker.size());
        at += e.maker.size();
        std::memset(at, ',', kCsvFields - 2);
        at += kCsvFields - 2;
        *at++ = '\r';
        *at++ = '\n';
        e.held = size_t(at - e.text.get());
    }
    e.inGroup = false;
}

// A model's row, made where it goes and taken into the text only when
// every symbol byte is a code: false, with nothing taken, when one is not,
// which is rare.
bool PutModelRow(CsvExport& e, RecordBytes r) {
    char* at = e.text.get() + e.held;
    std::memcpy(at, e.maker.data(), e.maker.size());
    at += e.maker.size();
    bool storedOtherwise = PutName(at, r.view());
    bool codes = true;
    for (int y = 0; y < kYears; ++y) {
        uint8_t code = r.p[kSymbolsLengthAt + 1 + size_t(y)];
        codes &= IsSymbolCode(code);
        // The field's whole slot: a copy of a fixed size is a few moves,
        // where one of the field's own size would be a call. The next
        // field writes over what lies past it.
        const SymbolFieldTable::Field& field = kSymbolFields.field[code];
        std::memcpy(at, field.bytes, sizeof field.bytes);
        at += field.size;
    }
    if (!codes) return false;
    *at++ = '\r';
    *at++ = '\n';
    e.held = size_t(at - e.text.get());
    e.rows = true;
    NoteAltered(e, r.view(), false, storedOtherwise);
    return true;
}

// A record that is no row: named, and a header's models left out with it,
// since under the group before they would change manufacturer. (A record
// whose symbols' length is neither a header's nor a model's is taken for a
// model.)
void LeaveOut(CsvExport& e, RecordBytes r) {
    std::string fault = FormatFault(r);
    if (fault.empty())
        fault = e.leftOut != CsvExport::kNoneLeftOut
                    ? "model of the manufacturer at record " + std::to_string(e.leftOut) + ", left out"
                    : "model before the first manufacturer";
    e.skipped->push_back("record " + std::to_string(e.record) + ": " + fault);
    if (r.header()) {
        CloseGroup(e);
        e.leftOut = e.record;
    }
}

// A sound header opens the next group.
void OpenGroup(CsvExport& e, RecordBytes r) {
    CloseGroup(e);
    char field[kFieldMost + 1];
    char* at = field;
    bool storedOtherwise = PutName(at, r.view());
    *at++ = ',';
    e.maker.assign(field, size_t(at - field));
    NoteAltered(e, r.view(), true, storedOtherwise);
    e.inGroup = true;
    e.rows = false;
}

void ExportRecord(CsvExport& e, RecordBytes r) {
    bool fits = r.nameLength() <= kNameCapacity;
    if (fits && r.header())
        OpenGroup(e, r);
    else if (!fits || !r.model() || !e.inGroup || !PutModelRow(e, r))
        LeaveOut(e, r);
}

void HandOn(CsvExport& e) {
    if (e.held) e.put(e.to, std::string_view(e.text.get(), e.held));
    e.held = 0;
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
    // than a text as large as the file's made whole first. A piece is
    // handed on before a record once it holds `piece` bytes, so the room
    // past it takes one record's row.
    e.piece = std::max<size_t>(piece, 1);
    e.text = std::make_unique_for_overwrite<char[]>(e.piece + kRowMost);
    static_assert(18 + 5 * kYears + 2 <= kRowMost, "the header row outgrows a row's room");
    std::string header = CsvHeaderRow() + "\r\n";
    std::memcpy(e.text.get(), header.data(), header.size());
    e.held = header.size();
}

void ExportRecords(CsvExport& e, std::string_view records) {
    for (size_t at = 0; at + kSymbolRecordSize <= records.size(); at += kSymbolRecordSize) {
        if (e.held >= e.piece) HandOn(e);
        ExportRecord(e, RecordBytes{reinterpret_cast<const uint8_t*>(records.data() + at)});
        ++e.record;
    }
}

void FinishCsvExport(CsvExport& e, size_t tailBytes) {
    if (e.held >= e.piece) HandOn(e);  // room for the last group's row
    CloseGroup(e);
    if (tailBytes)
        e.skipped->push_back("record " + std::to_string(e.record) + ": " + CutShortFault(tailBytes, kSymbolRecordSize));
    HandOn(e);
}
