// SYMBOLS.AUT as CSV: the export byte for byte against text written out by
// hand, the way back (text read and merged into an empty file gives the
// file again), the faults of a text with their lines, the merge into a file
// that has records already, and random inputs that must not crash.
//
// Files are built with the fixture's byte builders or, where the unused
// bytes of a record matter, byte by byte here; never with the program's own
// encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "symbols/commands/csv.h"
#include "symbols/commands/csv_merge.h"
#include "symbols/commands/csv_read.h"
#include "symbols/commands/csv_write.h"
#include "tests/support/csv_whole.h"
#include "tests/support/symbols_fixture.h"

namespace {

SymbolFileImage Image(const std::string& bytes) { return SymbolFileImage{bytes, bytes.size() / 47}; }

// Every symbol code: the plain ones in the order codes.h lists them, then
// each of them marked high performance.
std::vector<uint8_t> AllCodes() {
    std::vector<uint8_t> plain = {45};
    for (uint8_t c = '1'; c <= '9'; ++c) plain.push_back(c);
    for (uint8_t c = 'F'; c <= 'Z'; ++c)
        if (c != 'I') plain.push_back(c);
    for (uint8_t c = 1; c <= 19; ++c) plain.push_back(c);
    for (uint8_t c = 58; c <= 62; ++c) plain.push_back(c);
    std::vector<uint8_t> all = plain;
    for (uint8_t c : plain) all.push_back(uint8_t(c + 127));
    return all;
}

// The k-th run of 20 codes of AllCodes, the last one filled with no symbol.
std::string Codes(size_t k) {
    std::vector<uint8_t> all = AllCodes();
    std::string out;
    for (size_t i = k * 20; i < k * 20 + 20; ++i) out += char(i < all.size() ? all[i] : 45);
    return out;
}

// One record with the bytes past each string set to `fill`.
std::string Padded(std::string_view name, std::string_view symbols, char fill) {
    std::string out(47, fill);
    out[0] = char(name.size());
    out.replace(1, name.size(), name);
    out[26] = char(symbols.size());
    out.replace(27, symbols.size(), symbols);
    return out;
}

// Blanks at both ends, a comma, a double quote, code page 437 letters (an
// upper-case E acute, 0x90, and a lower-case one, 0x82), a manufacturer
// without models, and every symbol code.
std::string SampleFile() {
    return HeaderBytes(" AMC ") + RecordBytes("EAGLE, 4WD", Codes(0)) + RecordBytes("PACER \"X\"", Codes(1)) +
           HeaderBytes("CITRO\x90N") + RecordBytes("2CV", Codes(2)) + RecordBytes("CAF\x82 RACER", Codes(3)) +
           HeaderBytes("FORD") + HeaderBytes("SAAB") + RecordBytes(" 900 ", Codes(4)) +
           RecordBytes("9000", Codes(5));
}

const char kSampleCsv[] =
    "manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,"
    "1991,1992,1993,1994\r\n"
    "\" AMC \",\"EAGLE, 4WD\",,1,2,3,4,5,6,7,8,9,F,G,H,J,K,L,M,N,O,P\r\n"
    "\" AMC \",\"PACER \"\"X\"\"\",Q,R,S,T,U,V,W,X,Y,Z,11,12,13,14,15,16,17,18,19,20\r\n"
    "CITRO\xC3\x89N,2CV,21,22,23,24,25,26,27,28,29,9A,9B,9C,9D,9E,*,1*,2*,3*,4*,5*\r\n"
    "CITRO\xC3\x89N,CAF\xC3\xA9 RACER,6*,7*,8*,9*,F*,G*,H*,J*,K*,L*,M*,N*,O*,P*,Q*,R*,S*,T*,U*,V*\r\n"
    "FORD,,,,,,,,,,,,,,,,,,,,,\r\n"
    "SAAB,\" 900 \",W*,X*,Y*,Z*,11*,12*,13*,14*,15*,16*,17*,18*,19*,20*,21*,22*,23*,24*,25*,26*\r\n"
    "SAAB,9000,27*,28*,29*,9A*,9B*,9C*,9D*,9E*,,,,,,,,,,,,\r\n";

const std::string kHeader =
    "manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,"
    "1991,1992,1993,1994\r\n";

// A row of the given names with twenty "5" symbols, or the given ones.
std::string Row(const std::string& maker, const std::string& model,
                const std::string& symbols = "5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5") {
    return maker + "," + model + "," + symbols + "\r\n";
}
const std::string kFives(20, '5');
const std::string kNoSymbols = ",,,,,,,,,,,,,,,,,,,";

std::string Merged(const std::string& file, const std::vector<CsvMaker>& makers, MergeCounts& counts,
                   std::vector<std::string>& faults) {
    return MergeCsv(Image(file), makers, counts, faults);
}

TEST(CsvExport, WritesEveryCodeAndQuotesWhatSpreadsheetsWouldChange) {
    std::vector<std::string> skipped;
    EXPECT_EQ(ExportCsv(Image(SampleFile()), skipped), kSampleCsv);
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(AllCodes().size(), 108u);  // so that Codes(5) holds the last eight
}

TEST(CsvExport, EmptyFileIsTheHeaderRowAlone) {
    std::vector<std::string> skipped;
    EXPECT_EQ(ExportCsv(Image(""), skipped), kHeader);
    EXPECT_TRUE(skipped.empty());
}

TEST(CsvExport, RecordsThatAreNoRowAreLeftOutAndNamed) {
    std::string badCode = Codes(0);
    badCode[3] = char(200);
    struct Case {
        const char* what;
        std::string file;
        std::string csv;
        std::vector<std::string> skipped;
    };
    const std::vector<Case> cases = {
        {"model before the first manufacturer",
         ModelBytes("T") + HeaderBytes("FORD"),
         kHeader + "FORD,,,,,,,,,,,,,,,,,,,,,\r\n",
         {"record 0: model before the first manufacturer"}},
        {"symbols length neither 0 nor 20",
         HeaderBytes("FORD") + RecordBytes("T", "12345"),
         kHeader + "FORD,,,,,,,,,,,,,,,,,,,,,\r\n",
         {"record 1: symbols length 5, neither 0 (manufacturer) nor 20 (model)"}},
        {"name length over 25",
         HeaderBytes("FORD") + std::string(1, char(30)) + RecordBytes("", kFives).substr(1),
         kHeader + "FORD,,,,,,,,,,,,,,,,,,,,,\r\n",
         {"record 1: name length 30, over 25"}},
        {"a manufacturer's name length over 25: its models go with it",
         HeaderBytes("FORD") + RecordBytes("T", kFives) + std::string(1, char(30)) +
             HeaderBytes("").substr(1) + RecordBytes("U", kFives) + HeaderBytes("SAAB"),
         kHeader + Row("FORD", "T") + "SAAB,,,,,,,,,,,,,,,,,,,,,\r\n",
         {"record 2: name length 30, over 25", "record 3: model of the manufacturer at record 2, left out"}},
        {"a byte that is no code",
         HeaderBytes("FORD") + RecordBytes("T", badCode) + RecordBytes("U", "123456789-123456789-"),
         kHeader + Row("FORD", "U", "1,2,3,4,5,6,7,8,9,,1,2,3,4,5,6,7,8,9,"),
         {"record 1: symbol for 1978 is byte 200, not a symbol code"}},
        {"cut short",
         HeaderBytes("FORD") + RecordBytes("T", kFives) + "abc",
         kHeader + Row("FORD", "T"),
         {"record 2: cut short, 3 of 47 bytes"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> skipped;
        EXPECT_EQ(ExportCsv(Image(c.file), skipped), c.csv) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
}

TEST(CsvRoundTrip, SampleTextMergedIntoNothingIsTheFile) {
    std::vector<CsvMaker> makers;
    std::vector<std::string> faults;
    ASSERT_TRUE(ParseCsv(kSampleCsv, makers, faults)) << ::testing::PrintToString(faults);
    MergeCounts counts;
    EXPECT_EQ(Describe(Merged("", makers, counts, faults)), Describe(SampleFile()));
    EXPECT_EQ(Merged("", makers, counts, faults), SampleFile());
    EXPECT_TRUE(faults.empty());
    EXPECT_EQ(counts.makersAdded, 4u);
    EXPECT_EQ(counts.modelsAdded, 6u);
    EXPECT_EQ(counts.modelsChanged, 0u);
}

// A sound file as the screens would write it: upper-case names (code page
// 437 letters left as they are), blanks anywhere, no name beginning above
// 127 and no byte 0, which shows as a blank.
std::string RandomFile(std::mt19937& random, size_t makers, size_t mostModels) {
    std::vector<uint8_t> chars;
    for (int b = 1; b < 256; ++b)
        if (b < 'a' || b > 'z') chars.push_back(uint8_t(b));
    std::vector<uint8_t> codes = AllCodes();
    auto pick = [&](size_t n) { return size_t(random() % n); };
    auto name = [&](size_t longest) {
        std::string s;
        size_t length = 1 + pick(longest);
        while (s.size() < length) {
            uint8_t c = chars[pick(chars.size())];
            if (s.empty() && c > 127) continue;
            s += char(c);
        }
        return s;
    };
    std::set<std::string> groups;
    while (groups.size() < makers) groups.insert(name(15));
    std::string out;
    for (const std::string& g : groups) {
        out += HeaderBytes(g);
        std::set<std::string> models;
        size_t count = pick(mostModels + 1);
        for (size_t k = 0; k < count; ++k) models.insert(name(25));
        for (const std::string& m : models) {
            std::string symbols;
            for (int y = 0; y < 20; ++y) symbols += char(codes[pick(codes.size())]);
            out += RecordBytes(m, symbols);
        }
    }
    return out;
}

// The export as the command makes it, the records given a run at a time
// and the text handed on in pieces: wherever the runs end (inside a group,
// between a left-out header and its models, just before a cut-short tail),
// the text and the faults are those of the whole file at once.
TEST(CsvExport, RecordsGivenInRunsExportAsTheWholeFile) {
    std::string badCode = Codes(0);
    badCode[7] = char(200);
    std::string lower = RecordBytes("t", kFives);
    const std::string faulty = ModelBytes("T") + HeaderBytes("FORD") + RecordBytes("T", kFives) +
                               RecordBytes("U", badCode) + HeaderBytes("LONE") + std::string(1, char(30)) +
                               HeaderBytes("").substr(1) + RecordBytes("V", kFives) + HeaderBytes("SAAB") + lower +
                               RecordBytes("W", "12345") + "abc";
    std::mt19937 random(7);
    const std::string files[] = {faulty, SampleFile(), RandomFile(random, 12, 60), RandomFile(random, 80, 3) + "x"};
    for (const std::string& file : files) {
        std::vector<std::string> wholeSkipped, wholeAltered;
        const std::string whole = ExportCsv(Image(file), wholeSkipped, &wholeAltered);
        if (&file == &files[0]) {  // every kind of record left out, and a name named
            EXPECT_EQ(wholeSkipped.size(), 6u) << ::testing::PrintToString(wholeSkipped);
            EXPECT_EQ(wholeAltered.size(), 1u) << ::testing::PrintToString(wholeAltered);
        }
        const size_t records = file.size() / 47, tail = file.size() % 47;
        for (int round = 0; round < 40; ++round) {
            std::vector<std::string> skipped, altered;
            std::string text;
            CsvExport e;
            // Pieces far smaller than the command's.
            StartCsvExport(e, skipped, &altered, [](void* to, std::string_view piece) {
                static_cast<std::string*>(to)->append(piece);
            }, &text, 1 + random() % 600);
            for (size_t at = 0; at < records;) {
                size_t run = std::min<size_t>(records - at, random() % 4 == 0 ? 0 : 1 + random() % 9);
                ExportRecords(e, std::string_view(file).substr(at * 47, run * 47));
                at += run;
            }
            FinishCsvExport(e, tail);
            ASSERT_EQ(text, whole) << round;
            EXPECT_EQ(e.held, 0u) << round;
            ASSERT_EQ(skipped, wholeSkipped) << round;
            ASSERT_EQ(altered, wholeAltered) << round;
        }
    }
}

TEST(CsvRoundTrip, RandomFilesComeBackByteForByte) {
    struct Case {
        unsigned seed;
        size_t makers, mostModels;
    };
    const Case cases[] = {{1, 1, 0}, {2, 1, 40}, {3, 80, 3}, {4, 12, 60}, {5, 80, 30}};
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        std::string file = RandomFile(random, c.makers, c.mostModels);
        std::vector<std::string> skipped, faults, altered;
        std::string csv = ExportCsv(Image(file), skipped, &altered);
        EXPECT_TRUE(skipped.empty()) << c.seed;
        EXPECT_TRUE(altered.empty()) << c.seed << ": " << ::testing::PrintToString(altered);
        std::vector<CsvMaker> makers;
        EXPECT_TRUE(ParseCsv(csv, makers, faults)) << c.seed << ": " << ::testing::PrintToString(faults);
        MergeCounts counts;
        std::string back = Merged("", makers, counts, faults);
        EXPECT_TRUE(back == file) << c.seed << ": " << Describe(back) << " / " << Describe(file);
        EXPECT_EQ(counts.makersAdded, c.makers) << c.seed;
        // Merged into itself nothing changes.
        EXPECT_TRUE(Merged(file, makers, counts, faults) == file) << c.seed;
        EXPECT_EQ(counts.makersAdded + counts.modelsAdded + counts.modelsChanged, 0u) << c.seed;
        EXPECT_TRUE(faults.empty()) << c.seed;
    }
}

// Sound files that a program other than the screens wrote: every name is
// exported, and each that the import would store otherwise or refuse is
// named, since that text then does not give the file back.
TEST(CsvExport, NamesThatAnImportWouldNotGiveBackAreNamed) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> altered;
    };
    const std::vector<Case> cases = {
        {"byte 0 in a name", HeaderBytes(std::string("AB\0C", 4)) + RecordBytes("X1", kFives),
         {"record 0: name \"AB C\" holds byte 0, exported as a blank"}},
        {"lower case", HeaderBytes("Ford") + RecordBytes("Fiesta", kFives) + RecordBytes("KA", kFives),
         {"record 0: name \"Ford\" has lower-case letters", "record 1: name \"Fiesta\" has lower-case letters"}},
        {"a model without a name", HeaderBytes("FORD") + RecordBytes("", kFives),
         {"record 1: empty model name"}},
        {"a manufacturer without a name", HeaderBytes("") + HeaderBytes("AUDI"),
         {"record 0: empty manufacturer name"}},
        {"a manufacturer over 15", HeaderBytes("ABCDEFGHIJKLMNOPQRST") + HeaderBytes("ABCDEFGHIJKLMNO"),
         {"record 0: manufacturer name of 20 characters, over 15"}},
        {"a first character above 127", HeaderBytes("FORD") + RecordBytes("\x80X", kFives),
         {"record 1: name \"\u00c7X\" begins with a character above 127"}},
        {"a model of 25 and code page 437 letters are taken back",
         HeaderBytes("CITRO\x90N") + RecordBytes("CAF\x82 " + std::string(20, 'Z'), kFives), {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> skipped, altered, faults;
        std::string csv = ExportCsv(Image(c.file), skipped, &altered);
        EXPECT_TRUE(skipped.empty()) << c.what;
        EXPECT_EQ(altered, c.altered) << c.what;
        // What is named is exactly what does not come back.
        std::vector<CsvMaker> makers;
        MergeCounts counts;
        bool back = ParseCsv(csv, makers, faults) && Merged("", makers, counts, faults) == c.file;
        EXPECT_EQ(back, c.altered.empty()) << c.what;
    }
}

// What a reading gave: its result, its faults and its rows, as one text.
std::string Outcome(bool ok, const CsvRows& rows, const std::vector<std::string>& faults) {
    std::string out = ok ? "ok\n" : "faults\n";
    for (const std::string& f : faults) out += f + "\n";
    for (const CsvRows::Maker& m : rows.makers) {
        out += "maker " + m.name + " " + std::to_string(m.line) + "\n";
        for (auto [first, end] : m.runs)
            for (size_t k = first; k < end; ++k)
                out += "  " + std::string(rows.models[k].name) + " " + std::string(rows.models[k].symbols, 20) +
                       " " + std::to_string(rows.models[k].line) + "\n";
    }
    return out;
}

// The text read as it comes from a file, in pieces ending at `ends`.
std::string InPieces(std::string text, const std::vector<size_t>& ends) {
    CsvRows rows;
    std::vector<std::string> faults;
    CsvReading reader = StartCsvRead(rows, faults, text.size());
    size_t from = 0;
    for (size_t end : ends) {
        ReadCsvPiece(*reader, std::string_view(text).substr(from, end - from));
        from = end;
    }
    ReadCsvPiece(*reader, std::string_view(text).substr(from));
    bool ok = FinishCsvRead(*reader);
    reader.reset();
    // The rows hold their names themselves: the text can go.
    std::fill(text.begin(), text.end(), '#');
    return Outcome(ok, rows, faults);
}

// Read in pieces that end anywhere (in a row, a quoted field, a character,
// the byte order mark, a CR before its LF), a text gives what it gives
// read whole.
void ExpectSameInPieces(const std::string& what, const std::string& text) {
    CsvRows rows;
    std::vector<std::string> faults;
    bool ok = ReadCsv(text, rows, faults);
    const std::string whole = Outcome(ok, rows, faults);
    for (size_t end = 0; end <= text.size(); ++end) {
        ASSERT_EQ(InPieces(text, {end}), whole) << what << ", split at " << end;
    }
    std::mt19937 random(unsigned(text.size()));
    for (int round = 0; round < 20; ++round) {
        std::vector<size_t> ends;
        for (size_t at = 0; at < text.size(); at += 1 + random() % (round % 2 ? 3 : 40)) ends.push_back(at);
        ASSERT_EQ(InPieces(text, ends), whole) << what << ", round " << round;
    }
}

TEST(CsvParse, TakesWhatSpreadsheetsAndEditorsWrite) {
    // A byte order mark, LF line ends, the header in other cases, lower-case
    // names (only a to z raised), symbols in lower case and with blanks, a
    // line end inside quotes that is only quoting, an empty line, one maker's
    // rows apart, a row that only names a maker, the longest names, and a
    // last line without a line end.
    const std::string text =
        "\xEF\xBB\xBF"
        "Manufacturer,MODEL,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,"
        "1988,1989,1990,1991,1992,1993,1994\n"
        "citro\xC3\xA9n,ds \xC3\xA9lys\xC3\xA9"
        "e,9a,9e*, 5 ,*,,,,,,,,,,,,,,,,f\n"
        "\n"
        "FORD,,,,,,,,,,,,,,,,,,,,,\n"
        "\"citro\xC3\xA9n\",\"2cv \"\"six\"\"\",1,2,3,4,5,6,7,8,9,11,12,13,14,15,16,17,18,19,20,21\n"
        "FIFTEEN LETTERS,TWENTY-FIVE CHARACTERS...,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z,Z";
    std::vector<CsvMaker> makers;
    std::vector<std::string> faults;
    ASSERT_TRUE(ParseCsv(text, makers, faults)) << ::testing::PrintToString(faults);
    ASSERT_EQ(makers.size(), 3u);
    EXPECT_EQ(makers[0].name, "CITRO\x82N");
    EXPECT_EQ(makers[0].line, 2u);
    ASSERT_EQ(makers[0].models.size(), 2u);
    EXPECT_EQ(makers[0].models[0].name,
              "DS \x82LYS\x82"
              "E");
    EXPECT_EQ(makers[0].models[0].symbols, std::string("\x3A\xBD\x35\xAC", 4) + std::string(15, '-') + "F");
    EXPECT_EQ(makers[0].models[0].line, 2u);
    EXPECT_EQ(makers[0].models[1].name, "2CV \"SIX\"");
    EXPECT_EQ(makers[0].models[1].symbols,
              "123456789" + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B", 11));
    EXPECT_EQ(makers[0].models[1].line, 5u);
    EXPECT_EQ(makers[1].name, "FORD");
    EXPECT_EQ(makers[1].line, 4u);
    EXPECT_TRUE(makers[1].models.empty());
    EXPECT_EQ(makers[2].name, "FIFTEEN LETTERS");
    ASSERT_EQ(makers[2].models.size(), 1u);
    EXPECT_EQ(makers[2].models[0].name, "TWENTY-FIVE CHARACTERS...");
    EXPECT_EQ(makers[2].models[0].symbols, std::string(20, 'Z'));
    EXPECT_EQ(makers[2].models[0].line, 6u);
    ExpectSameInPieces("what spreadsheets and editors write", text);
    ExpectSameInPieces("the sample text", kSampleCsv);
    ExpectSameInPieces("a line end that is CR alone", kHeader + "FORD,T\r" + Row("FORD", "U"));
}

// Rows as an export writes them are cut a faster way than any other row;
// each way a row can differ from them must read as it does in small
// pieces, where no row is cut that way. Each case stands between rows of
// the usual shape, before and after.
TEST(CsvParse, RowsOfTheUsualShapeReadAsAnyOther) {
    const std::string codes = "1,2,3,4,5,6,7,8,9,F,G,H,J,K,11,12,20,9A,5*,13*";
    struct Case {
        const char* what;
        std::string rows;
    };
    const Case cases[] = {
        {"rows of the usual shape", Row("FORD", "MUSTANG", codes) + Row("FORD", "PINTO", codes)},
        {"LF alone", "FORD,MUSTANG," + codes + "\n" + "FORD,PINTO," + codes + "\n"},
        {"a model to convert", Row("FORD", "mustang", codes)},
        {"a manufacturer to convert", Row("ford", "MUSTANG", codes)},
        {"a model out of order", Row("FORD", "A", codes) + Row("FORD", "ZZ", codes)},
        {"a model again", Row("FORD", "MODEL 1", codes)},
        {"a model again, out of order", Row("FORD", "A", codes) + Row("FORD", "MODEL 1", codes)},
        {"a manufacturer between", Row("CHEVROLET", "NOVA", codes) + Row("FORD", "MODEL 1", codes)},
        {"a quoted field", Row("FORD", "\"MUSTANG\"", codes) + Row("FORD", "\"PINTO, 2\"", codes)},
        {"a quoted field in order", Row("GMC", " A", codes) + Row("GMC", "\"MODEL 2\"", codes)},
        {"a line end inside quotes", Row("FORD", "\"MODEL\r\n2\"", codes) + Row("FORD", "\"MODEL\n3\"", codes)},
        {"a CR inside a field", Row("FORD", "MUS\rTANG", codes)},
        {"a field too few", Row("FORD", "MUSTANG", "1,2,3,4,5,6,7,8,9,F,G,H,J,K,11,12,20,9A,5*")},
        {"a field too many", Row("FORD", "MUSTANG", codes + ",5")},
        {"no code", Row("FORD", "MUSTANG", "1,2,3,4,5,6,7,8,9,F,G,H,J,K,11,12,20,9A,5*,ZZ")},
        {"codes with blanks and small letters", Row("FORD", "MUSTANG", " 1,2 ,3,4,5,6,7,8,9,f,g,h,j,k,11,12,20,9a,5*, 13*")},
        {"no symbols", Row("FORD", "MUSTANG", kNoSymbols)},
        {"a model of 25 and of 26", Row("FORD", "MUSTANG ABCDEFGHIJKLMNOPQR", codes) +
                                        Row("FORD", "MUSTANG ABCDEFGHIJKLMNOPQRS", codes)},
        {"a manufacturer of 16", Row("FORD ABCDEFGHIJK", "MUSTANG", codes)},
        {"an empty model with symbols", Row("FORD", "", codes)},
        {"an empty model without", Row("FORD", "", kNoSymbols)},
        {"an empty manufacturer", Row("", "MUSTANG", codes)},
        {"a name in UTF-8", Row("FORD", "M\xC3\x9cSTANG", codes)},
        {"bytes not UTF-8", Row("FORD", "M\xDCSTANG", codes)},
        {"a control character", Row("FORD", "MUS\x01TANG", codes)},
        {"an empty line", std::string("\r\n")},
    };
    for (const Case& c : cases) {
        std::string text = kHeader + Row("FORD", "MODEL 1", codes) + c.rows + Row("FORD", "MODEL 9", codes) +
                           Row("FORD", "MODEL 99", codes);
        ExpectSameInPieces(c.what, text);
        // and with the case as the last row, its line end the text's end
        ExpectSameInPieces(c.what, kHeader + Row("FORD", "MODEL 1", codes) + c.rows);
    }
}

struct Expected {
    uint64_t line;
    const char* has;  // a part of the fault's text
};

void ExpectFaults(const std::string& what, const std::string& text, const std::vector<Expected>& expected) {
    std::vector<CsvMaker> makers;
    std::vector<std::string> faults = {"kept"};
    EXPECT_EQ(ParseCsv(text, makers, faults), expected.empty()) << what;
    ASSERT_EQ(faults.size(), expected.size() + 1) << what << ": " << ::testing::PrintToString(faults);
    EXPECT_EQ(faults[0], "kept") << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& f = faults[i + 1];
        std::string line = std::to_string(expected[i].line) + ": ";
        EXPECT_EQ(f.substr(0, line.size()), line) << what << ": " << f;
        EXPECT_NE(f.find(expected[i].has), std::string::npos) << what << ": " << f;
    }
}

TEST(CsvParse, EachFaultOnItsLine) {
    const std::string ok = Row("FORD", "T"), ok2 = Row("FORD", "U");
    struct Case {
        const char* what;
        std::string text;
        std::vector<Expected> faults;
    };
    const std::vector<Case> cases = {
        {"a symbol that is no code",
         kHeader + ok + Row("FORD", "A", "5,10,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,I"),
         {{3, "1976: \"10\" is no symbol code"}, {3, "1994: \"I\""}}},
        {"a symbol with control characters, shown without them",
         kHeader + Row("FORD", "A", "\x1B]2;x\x07,\xC2\x9B" "31m,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5"),
         {{2, "1975: \"?]2;x?\" is no symbol code"}, {2, "1976: \"?31m\" is no symbol code"}}},
        {"a high mark on its own twice",
         kHeader + Row("FORD", "A", "**,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5"),
         {{2, "1975"}}},
        {"a manufacturer of 16 characters", kHeader + Row("SIXTEEN LETTERS!", "T"), {{2, "over 15"}}},
        {"a model of 26 characters",
         kHeader + ok + Row("FORD", "TWENTY-SIX CHARACTERS LONG"),
         {{3, "over 25"}}},
        {"a character outside code page 437",
         kHeader + Row("FORD", "\xE4\xB8\xAD") + ok,
         {{2, "model: character \xE4\xB8\xAD (U+4E2D) not in code page 437"}}},
        {"a euro sign in a maker",
         kHeader + Row("\xE2\x82\xAC"
                       "CAR",
                       "T"),
         {{2, "U+20AC"}}},
        {"bytes that are not UTF-8",
         kHeader + Row("FORD", "T\xFF") + Row("FORD\xC0\xAF", "U") + Row("FORD", "\xED\xA0\x80") +
             Row("FORD", "V\xC3"),
         {{2, "not UTF-8"}, {3, "not UTF-8"}, {4, "not UTF-8"}, {5, "not UTF-8"}}},
        {"a symbol that is not UTF-8",
         kHeader + Row("FORD", "T", "\xFF,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5"),
         {{2, "1975: bytes that are not UTF-8"}}},
        {"a short row and a long one",
         kHeader + "FORD,T,5\r\n" + ok + Row("FORD", "U", kNoSymbols + ",5"),
         {{2, "3 fields, 22 expected"}, {4, "23 fields"}}},
        {"a quote left open",
         kHeader + ok + ok2 + "FORD,\"V\r\n" + Row("FORD", "W"),
         {{4, "quote left open"}}},
        {"a quote left open after a good quoted line end",
         kHeader + "FORD,\"T\r\nU\",,,,,,,,,,,,,,,,,,,,\r\n" + "FORD,\"T,5",
         {{2, "not in code page 437"}, {4, "quote left open"}}},
        {"text after a closing quote",
         kHeader + "FORD,\"T\"X," + kNoSymbols + "\r\n",
         {{2, "after a closing quote"}}},
        {"no header row", ok + ok2, {{1, "header row"}}},
        {"no header row, a faulty first row",
         Row("FORD", "T", kNoSymbols + ",5") + ok,
         {{1, "header row"}, {1, "23 fields"}}},
        {"a wrong header row",
         "manufacturer,model,1974" + std::string(kHeader).substr(23) + ok,
         {{1, "header row"}}},
        {"a header row a year short",
         "manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,"
         "1991,1992,1993\r\n" +
             ok,
         {{1, "header row"}}},
        {"nothing at all", "", {{1, "header row"}}},
        {"the byte order mark alone", "\xEF\xBB\xBF", {{1, "header row"}}},
        {"an empty manufacturer", kHeader + ok + Row("", "T"), {{3, "empty manufacturer"}}},
        {"a name beginning above 127",
         kHeader + Row("\xC3\x89LAN", "T") +
             Row("FORD",
                 "\xC3\xBC"
                 "BER"),
         {{2, "above 127"}, {3, "above 127"}}},
        {"a model row twice",
         kHeader + ok + Row("SAAB", "T") + Row("ford", "t"),
         {{4, "model T of FORD again, first on line 2"}}},
        {"symbols on a row without a model",
         kHeader + Row("FORD", "", "5" + kNoSymbols),
         {{2, "without a model"}}},
        {"all of one file's faults",
         kHeader + Row("FORD", "T") + "SAAB,900\r\n" +
             Row("FORD", "T", "5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,AA") + "\r\n" + Row("", "\xE4\xB8\xAD") +
             Row("SAAB", "9000", "0" + kNoSymbols) + "FORD,\"U",
         {{3, "2 fields"},
          {4, "1994"},
          {4, "again, first on line 2"},
          {6, "empty manufacturer"},
          {6, "U+4E2D"},
          {7, "1975"},
          {8, "quote left open"}}},
    };
    for (const Case& c : cases) {
        ExpectFaults(c.what, c.text, c.faults);
        ExpectSameInPieces(c.what, c.text);
    }
}

// --- the merge into a file that has records ------------------------------------

CsvModel Model(const std::string& name, const std::string& symbols, uint64_t line) {
    return CsvModel{name, symbols, line};
}

TEST(CsvMerge, AddsInPlaceReplacesSymbolsAndKeepsTheRest) {
    // Every record of the old file has 'x' past its strings: kept ones must
    // keep them, new ones have zero bytes there.
    const std::string m3Old(20, '5'), m3New = "6789F6789F6789F6789F";
    const std::string old = Padded("AUDI", "", 'x') + Padded("A4", kFives, 'x') + Padded("BMW", "", 'x') +
                            Padded("M3", m3Old, 'x') + Padded("M5", kFives, 'x') + Padded("Z3", kFives, 'x') +
                            Padded("SAAB", "", 'x') + Padded("900", kFives, 'x');
    struct Case {
        const char* what;
        std::vector<CsvMaker> makers;
        std::string merged;
        MergeCounts counts;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, old, {0, 0, 0}},
        {"a maker between two, with models out of order",
         {{"CITROEN", 2, {Model("DS", kFives, 2), Model("2CV", m3New, 3)}}},
         old.substr(0, 6 * 47) + HeaderBytes("CITROEN") + RecordBytes("2CV", m3New) +
             RecordBytes("DS", kFives) + old.substr(6 * 47),
         {1, 2, 0}},
        {"a maker first and one last, without models",
         {{"VOLVO", 2, {}}, {"ALFA", 3, {}}},
         HeaderBytes("ALFA") + old + HeaderBytes("VOLVO"),
         {2, 0, 0}},
        {"models among others and after the last",
         {{"BMW", 2, {Model("X5", m3New, 2), Model("ZZ", m3New, 3), Model("M1", m3New, 4)}}},
         old.substr(0, 3 * 47) + RecordBytes("M1", m3New) + old.substr(3 * 47, 2 * 47) +
             RecordBytes("X5", m3New) + old.substr(5 * 47, 47) + RecordBytes("ZZ", m3New) +
             old.substr(6 * 47),
         {0, 3, 0}},
        {"a model's symbols changed, another's the same",
         {{"BMW", 2, {Model("M3", m3New, 2), Model("M5", kFives, 3)}}},
         old.substr(0, 3 * 47) + Padded("M3", m3New, 'x') + old.substr(4 * 47),
         {0, 0, 1}},
        {"a maker named twice: its rows together, the later row of a model wins",
         {{"SAAB", 2, {Model("900", m3New, 2)}}, {"AUDI", 3, {}}, {"SAAB", 4, {Model("900", kFives, 4)}}},
         old,
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        MergeCounts counts{9, 9, 9};
        std::vector<std::string> faults;
        std::string merged = MergeCsv(Image(old), c.makers, counts, faults);
        EXPECT_TRUE(merged == c.merged) << c.what << ": " << Describe(merged);
        EXPECT_EQ(counts.makersAdded, c.counts.makersAdded) << c.what;
        EXPECT_EQ(counts.modelsAdded, c.counts.modelsAdded) << c.what;
        EXPECT_EQ(counts.modelsChanged, c.counts.modelsChanged) << c.what;
        EXPECT_TRUE(faults.empty()) << c.what;
    }
}

TEST(CsvMerge, EightyManufacturersAtMost) {
    std::vector<Group> groups;
    for (int i = 0; i < 79; ++i) groups.push_back({"M" + std::to_string(100 + i), {}});
    const std::string file = SymbolFileBytes(groups);
    struct Case {
        std::vector<CsvMaker> makers;
        std::vector<std::string> faults;
    };
    const std::vector<Case> cases = {
        {{{"M100", 2, {}}, {"NEW1", 3, {}}, {"M101", 4, {}}}, {}},
        {{{"NEW1", 2, {}}, {"M100", 3, {}}, {"AAA", 5, {}}, {"ZZZ", 9, {}}},
         {"5: manufacturer AAA would be number 81, over 80"}},
    };
    for (const Case& c : cases) {
        MergeCounts counts;
        std::vector<std::string> faults;
        std::string merged = MergeCsv(Image(file), c.makers, counts, faults);
        EXPECT_EQ(faults, c.faults);
        EXPECT_EQ(merged.empty(), !c.faults.empty());
        EXPECT_EQ(counts.makersAdded, c.faults.empty() ? 1u : 0u);
    }
}

TEST(CsvMerge, SixtyFiveThousandFiveHundredThirtyFiveModelsAtMost) {
    std::string file = HeaderBytes("BIG");
    for (int i = 0; i < 65534; ++i) file += RecordBytes("M" + std::to_string(100000 + i), kFives);
    file += HeaderBytes("SMALL");
    std::vector<CsvMaker> makers = {{"BIG",
                                     2,
                                     {Model("M100000", kFives, 2), Model("N1", kFives, 3),
                                      Model("N1", kFives, 4), Model("N2", kFives, 5)}},
                                    {"SMALL", 6, {Model("S", kFives, 6)}}};
    MergeCounts counts;
    std::vector<std::string> faults;
    EXPECT_EQ(MergeCsv(Image(file), makers, counts, faults), "");
    EXPECT_EQ(faults, std::vector<std::string>{"5: model N2 of BIG would be number 65,536, over 65,535"});
    makers[0].models.pop_back();
    faults.clear();
    EXPECT_EQ(MergeCsv(Image(file), makers, counts, faults).size(), file.size() + 2 * 47);
    EXPECT_TRUE(faults.empty());
    EXPECT_EQ(counts.modelsAdded, 2u);
}

// --- random inputs ---------------------------------------------------------------

TEST(CsvRandom, ManyRandomInputsDoNotCrash) {
    // Bytes drawn mostly from those that steer the reading: quotes, commas,
    // line ends, UTF-8 leads and continuations, symbol letters.
    const std::string steer = "\",\r\n \xC3\xA9\xE4\xB8\xAD\x80\xBF\xFF*59AZ";
    for (unsigned seed = 0; seed < 1000; ++seed) {
        std::mt19937 random(seed);
        std::string text = seed % 2 ? kHeader : "";
        size_t length = random() % 400;
        for (size_t i = 0; i < length; ++i)
            text += random() % 3 ? steer[random() % steer.size()] : char(random() % 256);
        std::vector<CsvMaker> makers;
        std::vector<std::string> faults;
        bool ok = ParseCsv(text, makers, faults);
        EXPECT_EQ(ok, faults.empty()) << seed;

        std::string bytes;
        size_t size = random() % 600;
        for (size_t i = 0; i < size; ++i) bytes += char(random() % 4 ? random() % 32 : random() % 256);
        std::vector<std::string> skipped;
        ExportCsv(Image(bytes), skipped);
        MergeCounts counts;
        std::vector<CsvMaker> given = {
            {std::string(random() % 40, 'A'), 1, {Model(std::string(random() % 40, 'B'), "12", 2)}}};
        MergeCsv(Image(bytes), given, counts, faults);
        MergeCsv(Image(bytes), makers, counts, faults);

        // The sample text with a few bytes changed: what reads cleanly must
        // merge and export again.
        std::string changed = kSampleCsv;
        for (unsigned k = 0; k <= seed % 5; ++k) {
            size_t where = random() % changed.size();
            char by = random() % 2 ? steer[random() % steer.size()] : char(random() % 256);
            if (random() % 2)
                changed[where] = by;
            else
                changed.insert(where, 1, by);
        }
        faults.clear();
        if (ParseCsv(changed, makers, faults)) {
            std::string file = MergeCsv(Image(""), makers, counts, faults);
            EXPECT_EQ(file.size() % 47, 0u) << seed;
            std::vector<std::string> none;
            ExportCsv(Image(file), none);
            EXPECT_TRUE(none.empty()) << seed;
        }
    }
}

}  // namespace
