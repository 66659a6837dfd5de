// SYMBOLS.AUT checked and repaired as a whole: a table of damaged files, one
// for each kind of departure, with the lines the check reports, the file
// the repair makes of it and what it keeps in SYMBOLS.BAD; a sound file
// that neither reports nor changes; the index checked against the data.
#include "symbols/symfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/symbols_fixture.h"

namespace {

// Stands in for loading SYMBOLS.AUT, so the checks run on bytes in memory and no case needs a file
// on disk.
SymbolFileImage Image(const std::string& bytes) {
    SymbolFileImage image;
    image.bytes = bytes;
    // Whole records only: the division drops a torn tail, which stays in the bytes alone. The six
    // records of kSound plus 10 stray bytes are 292 bytes, so records is 6 and the tail is
    // reported as record 6, one past the last whole one.
    image.records = bytes.size() / 47;
    return image;
}

// Keeps the order of the findings, so each expected list fixes the order of the report as well as
// its wording.
std::vector<std::string> Lines(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings) out.push_back(FindingLine(f));
    return out;
}

std::string H(const char* name) { return HeaderBytes(name); }
std::string M(const char* name) { return ModelBytes(name); }
std::string MWith(const char* name, std::string symbols) { return RecordBytes(name, symbols); }

// A record whose bytes break a rule the encoder would never break.
std::string Poked(std::string record, size_t at, char value) {
    // The record came in by value, so the caller's copy stays whole: a4 still serves as a sound
    // record after Poked(a4, 0, 30). The position must lie inside the 47 bytes, as nothing here
    // checks it.
    record[at] = value;
    return record;
}

// Names ascend at both levels, and BMW shows that a manufacturer without models is sound. Its
// records are 0 AUDI, 1 A4, 2 A6, 3 BMW, 4 FORD and 5 KA; the expected record numbers and the
// pokes into a copy of it count on this layout.
const std::string kSound = SymbolFileBytes({{"AUDI", {"A4", "A6"}}, {"BMW", {}}, {"FORD", {"KA"}}});

// The rows are filled by position, so a field added or moved here means changing each row of the
// table.
struct Damage {
    const char* what;
    std::string file;
    std::vector<std::string> check;        // the lines of the check
    bool unsafe;                           // one of them would make a save lose or duplicate data
    std::string repaired;
    // The removed bytes exactly as they stood in the damaged file, with nothing added between or
    // around them.
    std::string bad;
    std::vector<std::string> repair;       // the lines of the repair
};

// Record numbers in both lists count from 0 in the damaged file, also after the repair has removed
// or moved records. Each row's repaired file must itself pass the check, because the test feeds it
// back in.
std::vector<Damage> Damages() {
    const std::string a4 = M("A4"), a6 = M("A6"), ka = M("KA");
    std::string badCode = M("A6");
    // The symbols start at byte 27, after the name's length byte, 25 name bytes and the symbols'
    // length byte; the first is for 1975, so index 8 is 1983. Byte 200 would be a high-performance
    // 'I' (73 + 127), and 'I' is no symbol.
    badCode[27 + 8] = char(200);  // 1983
    std::string highName = M("A6");
    // Byte 0 holds the name's length, so the first letter is at 1. The report gives the value in
    // decimal: 0x8E is 142.
    highName[1] = char(0x8E);  // Ä
    std::string highMaker = H("BMW");
    // 0x90 is 144 and sorts after the 'F' of FORD, so the check also finds FORD out of order. Once
    // this group has gone to SYMBOLS.BAD, FORD follows AUDI correctly, and the repair has no line
    // for it.
    highMaker[1] = char(0x90);  // É
    // For a manufacturer met twice the two lists run in opposite order: the check names the repeat
    // before the wrong place, while the repair first puts the group in its place and then merges
    // its models into the earlier one.
    return {
        {"cut short",
         kSound + std::string(10, 'x'),
         {"SYMBOLS.AUT: record 6: cut short, 10 of 47 bytes"},
         true,
         kSound,
         std::string(10, 'x'),
         {"SYMBOLS.AUT: record 6: cut short, 10 of 47 bytes: to SYMBOLS.BAD"}},
        {"a model first",
         M("X1") + kSound,
         {"SYMBOLS.AUT: record 0: the first record is a model, not a manufacturer"},
         false,
         kSound,
         M("X1"),
         {"SYMBOLS.AUT: record 0: model before the first manufacturer: to SYMBOLS.BAD"}},
        {"a symbols length of neither",
         H("AUDI") + a4 + Poked(M("A5"), 26, 7) + a6,
         {"SYMBOLS.AUT: record 2: symbols length 7, neither 0 (manufacturer) nor 20 (model)"},
         false,
         H("AUDI") + a4 + a6,
         Poked(M("A5"), 26, 7),
         {"SYMBOLS.AUT: record 2: symbols length 7, neither 0 (manufacturer) nor 20 (model): to SYMBOLS.BAD"}},
        {"a name length over 25",
         H("AUDI") + Poked(a4, 0, 30) + a6,
         {"SYMBOLS.AUT: record 1: name length 30, over 25"},
         false,
         H("AUDI") + a6,
         Poked(a4, 0, 30),
         {"SYMBOLS.AUT: record 1: name length 30, over 25: to SYMBOLS.BAD"}},
        {"a symbol byte that is no code",
         H("AUDI") + a4 + badCode,
         {"SYMBOLS.AUT: record 2: symbol for 1983 is byte 200, not a symbol code"},
         false,
         H("AUDI") + a4,
         badCode,
         {"SYMBOLS.AUT: record 2: symbol for 1983 is byte 200, not a symbol code: to SYMBOLS.BAD"}},
        {"a model name above 127",
         H("AUDI") + a4 + highName,
         {"SYMBOLS.AUT: record 2: name begins with byte 142, above 127"},
         true,
         H("AUDI") + a4,
         highName,
         {"SYMBOLS.AUT: record 2: name begins with byte 142, above 127: to SYMBOLS.BAD"}},
        {"a manufacturer name above 127, with its models",
         H("AUDI") + a4 + highMaker + M("M3") + H("FORD") + ka,
         {"SYMBOLS.AUT: record 2: name begins with byte 144, above 127",
          "SYMBOLS.AUT: record 4: manufacturer FORD out of order, after \u00c9MW"},
         true,
         H("AUDI") + a4 + H("FORD") + ka,
         highMaker + M("M3"),
         {"SYMBOLS.AUT: record 2: name begins with byte 144, above 127: the manufacturer and its models to "
          "SYMBOLS.BAD",
          "SYMBOLS.AUT: record 3: model of that manufacturer: to SYMBOLS.BAD"}},
        {"groups out of order",
         H("ZED") + M("Z1") + H("ABC") + M("A1"),
         {"SYMBOLS.AUT: record 2: manufacturer ABC out of order, after ZED"},
         true,
         H("ABC") + M("A1") + H("ZED") + M("Z1"),
         "",
         {"SYMBOLS.AUT: record 2: manufacturer ABC out of order, after ZED: put in its place"}},
        {"models out of order",
         H("AUDI") + a6 + a4,
         {"SYMBOLS.AUT: record 2: model A4 out of order in AUDI, after A6"},
         false,
         H("AUDI") + a4 + a6,
         "",
         {"SYMBOLS.AUT: record 2: model A4 out of order in AUDI: put in its place"}},
        {"a manufacturer twice",
         H("AUDI") + a4 + H("BMW") + H("AUDI") + a6,
         {"SYMBOLS.AUT: record 3: manufacturer AUDI again, first at record 0",
          "SYMBOLS.AUT: record 3: manufacturer AUDI out of order, after BMW"},
         true,
         H("AUDI") + a4 + a6 + H("BMW"),
         "",
         {"SYMBOLS.AUT: record 3: manufacturer AUDI out of order, after BMW: put in its place",
          "SYMBOLS.AUT: record 3: manufacturer AUDI again, first at record 0: its models merged there"}},
        {"a model twice, same symbols",
         H("AUDI") + a4 + a4 + a6,
         {"SYMBOLS.AUT: record 2: model A4 again in AUDI, first at record 1"},
         true,
         H("AUDI") + a4 + a6,
         "",
         {"SYMBOLS.AUT: record 2: model A4 again in AUDI, first at record 1, same symbols: dropped"}},
        {"a model twice, other symbols",
         H("AUDI") + a4 + MWith("A4", std::string(20, '5')),
         {"SYMBOLS.AUT: record 2: model A4 again in AUDI, first at record 1, other symbols"},
         true,
         H("AUDI") + a4,
         MWith("A4", std::string(20, '5')),
         {"SYMBOLS.AUT: record 2: model A4 again in AUDI, first at record 1, other symbols: the first kept, this "
          "one to SYMBOLS.BAD"}},
    };
}

TEST(SymbolFileCheck, EveryDepartureReportedAndRepaired) {
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.what);
        SymbolFileImage image = Image(d.file);
        std::vector<Finding> found = CheckSymbolFile(image);
        EXPECT_EQ(Lines(found), d.check);
        // One marked finding is enough to mark the whole file, so the row's flag is compared with
        // all findings joined by "or".
        bool unsafe = false;
        for (const Finding& f : found) unsafe = unsafe || f.unsafe;
        EXPECT_EQ(unsafe, d.unsafe);

        Repair repair = RepairSymbolFile(image);
        EXPECT_EQ(Describe(repair.data), Describe(d.repaired));
        EXPECT_EQ(repair.data, d.repaired);
        // Data and bad together may be shorter than the file in two rows: the exact copy of A4 is
        // dropped, and so is the second AUDI header, whose model moves under the first.
        EXPECT_EQ(repair.bad, d.bad);
        EXPECT_EQ(Lines(repair.changes), d.repair);
        // What the repair makes passes the check, and a second repair changes nothing.
        EXPECT_EQ(Lines(CheckSymbolFile(Image(repair.data))), std::vector<std::string>{});
        Repair again = RepairSymbolFile(Image(repair.data));
        EXPECT_EQ(again.data, repair.data);
        EXPECT_TRUE(again.changes.empty());
        // Every byte is somewhere: kept, dropped as an exact copy, or in SYMBOLS.BAD.
        EXPECT_LE(repair.data.size() + repair.bad.size(), d.file.size());
    }
}

TEST(SymbolFileCheck, ASoundFileReportsNothingAndIsKeptByteForByte) {
    // Bytes past the strings' lengths carry no meaning and pass through.
    std::string file = kSound;
    // AUDI fills bytes 1 to 4 of the header, so byte 20 is in the unused part of its name field.
    file[20] = 'q';
    // The same in record 1, where A4 ends at byte 2.
    file[47 + 10] = 'q';
    for (const std::string& bytes : {std::string(), kSound, file}) {
        EXPECT_TRUE(CheckSymbolFile(Image(bytes)).empty());
        Repair repair = RepairSymbolFile(Image(bytes));
        EXPECT_EQ(repair.data, bytes);
        EXPECT_EQ(repair.bad, "");
        EXPECT_TRUE(repair.changes.empty());
    }
}

TEST(SymbolFileCheck, LimitsThatNoRepairCanMend) {
    std::vector<Group> groups;
    // Numbers from 100 to 180 keep three digits, so the names ascend as text and the limit is the
    // only finding. With headers alone, manufacturer 81 is record 80.
    for (int i = 0; i < 81; ++i) groups.push_back({"MAKE " + std::to_string(100 + i), {}});
    std::vector<std::string> lines = Lines(CheckSymbolFile(Image(SymbolFileBytes(groups))));
    EXPECT_EQ(lines, std::vector<std::string>{"SYMBOLS.AUT: record 80: manufacturer number 81, over 80"});

    Group big{"BIG", {}};
    // Seven digits throughout keep these names ascending too. The header is record 0, so model
    // number n is record n, and only the last, 65,536, is one more than a 16-bit count can hold.
    for (int i = 0; i < 65536; ++i) big.models.push_back("M" + std::to_string(1000000 + i));
    lines = Lines(CheckSymbolFile(Image(SymbolFileBytes({big}))));
    EXPECT_EQ(lines, std::vector<std::string>{"SYMBOLS.AUT: record 65536: model number 65,536 of BIG, over 65,535"});
}

TEST(SymbolFileCheck, TheIndexAgainstTheData) {
    SymbolFileImage image = Image(kSound);
    // Checked first against what is built from the data, then used as the sound index that two of
    // the damaged ones extend.
    const std::string right = IndexFileBytes({{"AUDI", 2}, {"BMW", 0}, {"FORD", 1}});
    EXPECT_EQ(IndexBytesFor(image), right);
    struct Case {
        const char* what;
        // Tells a missing index from one that is there but empty.
        bool found;
        std::string index;
        std::vector<std::string> lines;
    };
    // An entry takes 28 bytes, so the three right ones end at byte 84, and whatever is appended,
    // whole or torn, is reported as record 3.
    const Case cases[] = {
        {"right", true, right, {}},
        {"missing", false, "", {"SYMBOLS.KWX: missing"}},
        {"a count wrong", true, IndexFileBytes({{"AUDI", 2}, {"BMW", 1}, {"FORD", 1}}),
         {"SYMBOLS.KWX: record 1: BMW with 1 models, SYMBOLS.AUT has BMW with 0"}},
        {"an entry short", true, IndexFileBytes({{"AUDI", 2}, {"BMW", 0}}),
         {"SYMBOLS.KWX: record 2: missing, SYMBOLS.AUT has FORD with 1 models"}},
        {"an entry more", true, right + IndexFileBytes({{"KIA", 0}}), {"SYMBOLS.KWX: record 3: KIA is not in SYMBOLS.AUT"}},
        {"cut short", true, right + "xx", {"SYMBOLS.KWX: record 3: cut short, 2 of 28 bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(CheckIndexFile(image, c.found, c.index)), c.lines);
    }
    // No data, no index needed.
    EXPECT_TRUE(CheckIndexFile(Image(""), false, "").empty());
}

}  // namespace
