// The work of vehcodes --check, --export and --import in memory, without
// the start of a process or the disk: what bench/commands_vs_cp.sh times
// as whole commands, taken apart, so that a change to one of them shows
// here before it drowns in a command's start and its files.
//
// The file is the one commands_vs_cp.sh makes: 80 manufacturers, the
// models shared among them, every year's symbol set. Each runs at 60,000
// and 120,000 records; twice the records should take twice the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "symbols/commands/csv.h"
#include "symbols/commands/csv_merge.h"
#include "symbols/commands/csv_read.h"
#include "symbols/commands/csv_write.h"
#include "symbols/data/check.h"
#include "symbols/data/codes.h"
#include "symbols/data/records.h"

namespace {

std::string Record(const std::string& name, const std::string& symbols) {
    uint8_t raw[kSymbolRecordSize];
    EncodeSymbolRecord(SymbolRecord{name, symbols}, raw);
    return std::string(reinterpret_cast<const char*>(raw), kSymbolRecordSize);
}

// As the CSV of commands_vs_cp.sh is stored: the codes of 1 2 3 4 5 6 7 8
// 9 F G H J K 11 12 20 9A 5* 13*, each row starting one further on.
SymbolFileImage MakeFile(long records) {
    const std::string texts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "F",
                                 "G", "H", "J", "K", "11", "12", "20", "9A", "5*", "13*"};
    std::vector<char> codes;
    for (const std::string& t : texts) codes.push_back(char(SymbolCode(t)));
    std::string bytes;
    bytes.reserve(size_t(records) * 47);
    long models = records - 80;
    for (int m = 0; m < 80; ++m) {
        bytes += Record("MAKE " + std::to_string(100 + m), "");
        long n = models / 80 + (m < models % 80 ? 1 : 0);
        for (long i = 0; i < n; ++i) {
            std::string symbols;
            for (long y = 1; y <= 20; ++y) symbols += codes[size_t((i + y) % 20)];
            bytes += Record("MODEL " + std::to_string(1000000 + i), symbols);
        }
    }
    return SymbolFileImage{bytes, bytes.size() / 47};
}

const SymbolFileImage& FileOf(long records) {
    static SymbolFileImage small = MakeFile(60000), large = MakeFile(120000);
    return records == 60000 ? small : large;
}

void BM_CheckInMemory(benchmark::State& state) {
    const SymbolFileImage& image = FileOf(state.range(0));
    for (auto _ : state) {
        std::vector<Finding> findings = CheckSymbolFile(image);
        std::string index = IndexBytesFor(image);
        if (!findings.empty()) state.SkipWithError("the file has faults");
        benchmark::DoNotOptimize(index.data());
    }
}

void BM_ExportInMemory(benchmark::State& state) {
    const SymbolFileImage& image = FileOf(state.range(0));
    const size_t whole = image.bytes.size();
    for (auto _ : state) {
        // In pieces, each thrown away, as the command hands them to the file.
        std::vector<std::string> skipped, altered;
        size_t written = 0;
        CsvExport e;
        StartCsvExport(e, skipped, &altered, [](void* to, std::string_view piece) {
            *static_cast<size_t*>(to) += piece.size();
        }, &written);
        for (size_t at = 0; at < whole; at += 2788 * 47)
            ExportRecords(e, std::string_view(image.bytes).substr(at, std::min<size_t>(2788 * 47, whole - at)));
        FinishCsvExport(e, 0);
        if (!skipped.empty() || !altered.empty()) state.SkipWithError("records left out");
        benchmark::DoNotOptimize(written);
    }
}

void BM_ImportInMemory(benchmark::State& state) {
    const SymbolFileImage& image = FileOf(state.range(0));
    std::vector<std::string> skipped;
    std::string text;
    CsvExport e;
    StartCsvExport(e, skipped, nullptr, [](void* to, std::string_view piece) {
        static_cast<std::string*>(to)->append(piece);
    }, &text);
    ExportRecords(e, image.bytes);
    FinishCsvExport(e, 0);
    const SymbolFileImage empty;
    for (auto _ : state) {
        CsvRows rows;
        std::vector<std::string> faults;
        if (!ReadCsv(text, rows, faults)) state.SkipWithError("the text has faults");
        MergeCounts counts;
        std::string merged = MergeCsvRows(empty, rows, counts, faults);
        if (merged.size() != image.bytes.size()) state.SkipWithError("the merge lost records");
        benchmark::DoNotOptimize(merged.data());
    }
}

#define SIZES ->Arg(60000)->Arg(120000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_CheckInMemory) SIZES;
BENCHMARK(BM_ExportInMemory) SIZES;
BENCHMARK(BM_ImportInMemory) SIZES;

}  // namespace

BENCHMARK_MAIN();
