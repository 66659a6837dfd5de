// The CSV of the car symbol data whole, in memory, as the reference that the
// streaming export, reading and merge of symbols/commands/ (csv_write.h,
// csv_read.h, csv_merge.h) are checked against: the whole file exported in
// one run, a whole text read into one string per name, and such rows merged. Each is the streaming routine
// given everything at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "symbols/commands/csv.h"
#include "symbols/commands/csv_merge.h"

struct CsvModel {
    std::string name;
    std::string symbols;  // 20 code bytes
    uint64_t line;
};
struct CsvMaker {
    std::string name;
    uint64_t line;
    std::vector<CsvModel> models;
};

// The whole file as CSV (StartCsvExport, given the file in one run).
std::string ExportCsv(const SymbolFileImage& image, std::vector<std::string>& skipped,
                      std::vector<std::string>* altered = nullptr);
// A CSV read whole (ReadCsv): the manufacturers in the order first met,
// each with its models in row order, each name a string of its own.
bool ParseCsv(const std::string& text, std::vector<CsvMaker>& makers, std::vector<std::string>& faults);
// The rows ReadCsv read, as ParseCsv gives them.
std::vector<CsvMaker> MakersOf(const CsvRows& rows);
// Such makers merged into the file (MergeCsvRows).
std::string MergeCsv(const SymbolFileImage& image, const std::vector<CsvMaker>& makers, MergeCounts& counts,
                     std::vector<std::string>& faults);
