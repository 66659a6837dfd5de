// What changed between two versions of SYMBOLS.AUT, as CSV in the
// export's own columns with a first column that says how (csv_changes.h).
//
// Each side is taken apart into its manufacturers and its models, keyed by
// the names, and the two are walked together in name order, the order of
// the file. A row is the export's row of that record, made by the export
// itself from the group's header and the one model, so that the columns,
// the quoting and the code page's glyphs are the export's to the byte.
#include "symbols/commands/csv_changes.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "symbols/commands/csv_write.h"
#include "symbols/data/lists.h"
#include "symbols/data/records.h"

namespace {

struct NameOrder {
    bool operator()(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) const {
        int makers = CompareNames(a.first, b.first);
        return makers != 0 ? makers < 0 : CompareNames(a.second, b.second) < 0;
    }
};

// (manufacturer, model) -> the model's record, and a manufacturer's own
// row under the model "" (with its header record).
using Records = std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>, NameOrder>;

Records RecordsOf(const SymbolFileImage& image) {
    Records records;
    std::string maker, header;
    bool inGroup = false;
    for (uint64_t i = 0; i < image.records; ++i) {
        const std::string raw = image.bytes.substr(size_t(i) * kSymbolRecordSize, kSymbolRecordSize);
        SymbolRecord record = DecodeSymbolRecord(reinterpret_cast<const uint8_t*>(raw.data()));
        if (IsHeaderBytes(reinterpret_cast<const uint8_t*>(raw.data()))) {
            maker = record.name;
            header = raw;
            inGroup = true;
            records[{maker, ""}] = {header, ""};
        } else if (inGroup) {
            records[{maker, record.name}] = {header, raw};
        }
    }
    return records;
}

std::string SymbolsOf(const std::string& raw) {
    return DecodeSymbolRecord(reinterpret_cast<const uint8_t*>(raw.data())).symbols;
}

void Append(void* to, std::string_view piece) { static_cast<std::string*>(to)->append(piece); }

// The export's row of one record (its header alone for a manufacturer's
// own row), without its line end.
std::string RowOf(const std::pair<std::string, std::string>& record) {
    std::string text;
    std::vector<std::string> skipped;
    CsvExport e;
    StartCsvExport(e, skipped, nullptr, Append, &text, 1024);
    ExportRecords(e, record.first + record.second);
    FinishCsvExport(e, 0);
    size_t first = text.find("\r\n");
    std::string row = first == std::string::npos ? std::string() : text.substr(first + 2);
    while (row.ends_with('\n') || row.ends_with('\r')) row.pop_back();
    return row;
}

}  // namespace

std::string ChangesCsv(const SymbolFileImage& from, const SymbolFileImage& to) {
    const Records before = RecordsOf(from), after = RecordsOf(to);
    std::string out;
    auto put = [&](const char* how, const std::pair<std::string, std::string>& record) {
        out += std::string(how) + "," + RowOf(record) + "\r\n";
    };
    auto b = before.begin(), a = after.begin();
    NameOrder less;
    while (b != before.end() || a != after.end()) {
        if (a == after.end() || (b != before.end() && less(b->first, a->first))) {
            put("removed", b->second);
            ++b;
        } else if (b == before.end() || less(a->first, b->first)) {
            put("added", a->second);
            ++a;
        } else {
            // A manufacturer's own row says nothing more than that it is
            // there; a model's says its symbols.
            if (!a->first.second.empty() && SymbolsOf(a->second.second) != SymbolsOf(b->second.second))
                put("changed", a->second);
            ++a;
            ++b;
        }
    }
    if (out.empty()) return out;
    return "change," + CsvHeaderRow() + "\r\n" + out;
}
