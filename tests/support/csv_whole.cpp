// The CSV whole, in memory (see csv_whole.h).
#include "tests/support/csv_whole.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "symbols/commands/csv_read.h"
#include "symbols/commands/csv_write.h"

// Wraps the streaming CSV routines so that a test can pass and receive everything in memory.
// ParseCsv reads text into CsvRows, and MakersOf copies those into makers with their own strings;
// MergeCsv goes the other way, building CsvRows for MergeCsvRows. CsvRows keeps all models in one
// flat list, and each maker holds index runs into it.
std::string ExportCsv(const SymbolFileImage& image, std::vector<std::string>& skipped,
                      std::vector<std::string>* altered) {
    std::string out;
    out.reserve(128 + size_t(image.bytes.size() / kSymbolRecordSize) * 96);
    CsvExport e;
    StartCsvExport(e, skipped, altered, [](void* to, std::string_view piece) {
        static_cast<std::string*>(to)->append(piece);
    }, &out);
    // Rounds down to complete records: two records and 5 stray bytes export two, and the 5 are
    // reported to FinishCsvExport.
    size_t whole = image.bytes.size() / kSymbolRecordSize * kSymbolRecordSize;
    ExportRecords(e, std::string_view(image.bytes).substr(0, whole));
    FinishCsvExport(e, image.bytes.size() - whole);
    return out;
}

std::string MergeCsv(const SymbolFileImage& image, const std::vector<CsvMaker>& makers, MergeCounts& counts,
                     std::vector<std::string>& faults) {
    CsvRows rows;
    size_t given = 0;
    for (const CsvMaker& m : makers) given += m.models.size();
    rows.models.reserve(given);
    rows.makers.reserve(makers.size());
    for (const CsvMaker& m : makers) {
        CsvRows::Maker& maker = rows.makers.emplace_back(CsvRows::Maker{m.name, m.line, {}});
        // Noted before the models are appended, while the list's size is still the start. Makers
        // with 2, 0 and 1 models get the runs 0 to 2, none, and 2 to 3, the end excluded.
        if (!m.models.empty())
            maker.runs.emplace_back(rows.models.size(), rows.models.size() + m.models.size());
        for (const CsvModel& model : m.models) {
            CsvRows::Model& row = rows.models.emplace_back();
            row.name = std::string_view(model.name).substr(0, kNameCapacity);
            // Longer symbol strings are cut at kYears and shorter ones filled up with kNoSymbol.
            size_t given = std::min<size_t>(model.symbols.size(), kYears);
            std::memcpy(row.symbols, model.symbols.data(), given);
            std::memset(row.symbols + given, kNoSymbol, size_t(kYears) - given);
            row.line = model.line;
        }
    }
    return MergeCsvRows(image, rows, counts, faults);
}

std::vector<CsvMaker> MakersOf(const CsvRows& rows) {
    std::vector<CsvMaker> makers;
    makers.reserve(rows.makers.size());
    for (const CsvRows::Maker& m : rows.makers) {
        CsvMaker& maker = makers.emplace_back(CsvMaker{m.name, m.line, {}});
        size_t count = 0;
        for (auto [first, end] : m.runs) count += end - first;
        maker.models.reserve(count);
        // A maker may have several runs; taking them in order keeps its models in the order of the
        // runs.
        for (auto [first, end] : m.runs) {
            for (size_t k = first; k < end; ++k) {
                const CsvRows::Model& r = rows.models[k];
                maker.models.push_back(CsvModel{std::string(r.name), std::string(r.symbols, kYears), r.line});
            }
        }
    }
    return makers;
}

bool ParseCsv(const std::string& text, std::vector<CsvMaker>& makers, std::vector<std::string>& faults) {
    CsvRows rows;
    bool ok = ReadCsv(text, rows, faults);
    // Done even when ReadCsv fails, so the caller gets the rows read so far along with the faults.
    makers = MakersOf(rows);
    return ok;
}
