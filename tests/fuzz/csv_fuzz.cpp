// Fuzz target: the CSV import. The input is the CSV text and, after
// "\n@@\n", the SYMBOLS.AUT it is merged into (the demo-sized file of the
// seeds when absent). Expectations: ParseCsv and ReadCsv agree on the
// faults and the rows, and so does the reading of the text in pieces; the
// two merges give the same file; a merge into a sound file gives a sound
// file; the export names exactly the names that the text cannot carry
// (NameFacts, harness.h), and an export that names none reads back
// without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "symbols/commands/csv.h"
#include "symbols/commands/csv_merge.h"
#include "symbols/commands/csv_read.h"
#include "symbols/data/check.h"
#include "symbols/data/layout.h"
#include "tests/fuzz/harness.h"
#include "tests/support/csv_whole.h"

namespace {

SymbolFileImage Image(const std::string& bytes) { return {bytes, bytes.size() / kSymbolRecordSize}; }

bool Same(const std::vector<CsvMaker>& a, const std::vector<CsvMaker>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].line != b[i].line || a[i].models.size() != b[i].models.size())
            return false;
        for (size_t j = 0; j < a[i].models.size(); ++j) {
            const CsvModel &x = a[i].models[j], &y = b[i].models[j];
            if (x.name != y.name || x.symbols != y.symbols || x.line != y.line) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto parts = SplitParts(data, size, 2);
    std::string text(parts[0]), file(parts[1]);
    std::vector<CsvMaker> makers;
    std::vector<std::string> faults, readFaults;
    bool parsed = ParseCsv(text, makers, faults);
    CsvRows rows;
    bool read = ReadCsv(text, rows, readFaults);
    if (parsed != read || faults != readFaults) Broken("ParseCsv and ReadCsv find different faults");
    {
        // The text in pieces of a size the input picks, as the import reads a file.
        CsvRows pieceRows;
        std::vector<std::string> pieceFaults;
        CsvReading reader = StartCsvRead(pieceRows, pieceFaults, text.size());
        const size_t step = 1 + size % 61;
        for (size_t at = 0; at < text.size(); at += step) ReadCsvPiece(*reader, std::string_view(text).substr(at, step));
        bool piecesRead = FinishCsvRead(*reader);
        if (piecesRead != read || pieceFaults != readFaults || !Same(MakersOf(rows), MakersOf(pieceRows)))
            Broken("the text read in pieces is not the text read whole");
    }
    if (!parsed) return 0;
    if (!Same(makers, MakersOf(rows))) Broken("ParseCsv and ReadCsv read different rows");

    SymbolFileImage image = Image(file);
    if (!CheckSymbolFile(image).empty()) return 0;  // the import refuses an unsound file first
    MergeCounts counts, rowCounts;
    std::vector<std::string> mergeFaults, rowFaults;
    std::string merged = MergeCsv(image, makers, counts, mergeFaults);
    std::string rowMerged = MergeCsvRows(image, rows, rowCounts, rowFaults);
    if (merged != rowMerged || mergeFaults != rowFaults || counts.makersAdded != rowCounts.makersAdded ||
        counts.modelsAdded != rowCounts.modelsAdded || counts.modelsChanged != rowCounts.modelsChanged)
        Broken("MergeCsv and MergeCsvRows differ");
    if (!mergeFaults.empty()) return 0;
    SymbolFileImage result = Image(merged);
    if (!CheckSymbolFile(result).empty()) Broken("a merge into a sound file gave an unsound one");

    std::vector<std::string> skipped, again, altered;
    std::string csv = ExportCsv(result, skipped, &altered);
    if (FactsOf(merged).Any() != !altered.empty()) Broken("the export's names that cannot come back are not those");
    if (!altered.empty()) return 0;
    std::vector<CsvMaker> back;
    if (!skipped.empty() || !ParseCsv(csv, back, again)) Broken("an exported file does not read back");
    return 0;
}
