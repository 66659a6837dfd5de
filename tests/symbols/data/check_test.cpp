// SYMBOLS.AUT checked and repaired as a whole: a table of damaged files, one
// for each kind of departure, with the lines the check reports, the file
// the repair makes of it and what it keeps in SYMBOLS.BAD; a sound file
// that neither reports nor changes; the index checked against the data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbols/data/check.h"
#include "symbols/data/repair.h"
#include "tests/support/damaged_files.h"
#include "tests/support/symbols_fixture.h"

namespace {

using namespace damaged;

SymbolFileImage Image(const std::string& bytes) {
    SymbolFileImage image;
    image.bytes = bytes;
    image.records = bytes.size() / 47;
    return image;
}

std::vector<std::string> Lines(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& f : findings) out.push_back(FindingLine(f));
    return out;
}

TEST(SymbolFileCheck, EveryDepartureReportedAndRepaired) {
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.what);
        SymbolFileImage image = Image(d.file);
        std::vector<Finding> found = CheckSymbolFile(image);
        EXPECT_EQ(Lines(found), d.check);
        bool unsafe = false;
        for (const Finding& f : found) unsafe = unsafe || f.unsafe;
        EXPECT_EQ(unsafe, d.unsafe);

        Repair repair = RepairSymbolFile(image);
        EXPECT_EQ(Describe(repair.data), Describe(d.repaired));
        EXPECT_EQ(repair.data, d.repaired);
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
    std::string file = kSoundFile;
    file[20] = 'q';
    file[47 + 10] = 'q';
    for (const std::string& bytes : {std::string(), kSoundFile, file}) {
        EXPECT_TRUE(CheckSymbolFile(Image(bytes)).empty());
        Repair repair = RepairSymbolFile(Image(bytes));
        EXPECT_EQ(repair.data, bytes);
        EXPECT_EQ(repair.bad, "");
        EXPECT_TRUE(repair.changes.empty());
    }
}

TEST(SymbolFileCheck, LimitsThatNoRepairCanMend) {
    std::vector<Group> groups;
    for (int i = 0; i < 81; ++i) groups.push_back({"MAKE " + std::to_string(100 + i), {}});
    std::vector<std::string> lines = Lines(CheckSymbolFile(Image(SymbolFileBytes(groups))));
    EXPECT_EQ(lines, std::vector<std::string>{"SYMBOLS.AUT: record 80: manufacturer number 81, over 80"});

    Group big{"BIG", {}};
    for (int i = 0; i < 65536; ++i) big.models.push_back("M" + std::to_string(1000000 + i));
    lines = Lines(CheckSymbolFile(Image(SymbolFileBytes({big}))));
    EXPECT_EQ(lines, std::vector<std::string>{"SYMBOLS.AUT: record 65536: model number 65,536 of BIG, over 65,535"});
}

TEST(SymbolFileCheck, TheIndexAgainstTheData) {
    SymbolFileImage image = Image(kSoundFile);
    const std::string right = IndexFileBytes({{"AUDI", 2}, {"BMW", 0}, {"FORD", 1}});
    EXPECT_EQ(IndexBytesFor(image), right);
    struct Case {
        const char* what;
        bool found;
        std::string index;
        std::vector<std::string> lines;
    };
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
