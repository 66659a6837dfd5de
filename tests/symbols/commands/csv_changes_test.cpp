// What changed between two versions of SYMBOLS.AUT, as CSV: each kind of
// change against rows written out by hand, in the file's order, quoted as
// the export quotes, and nothing at all where nothing changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbols/commands/csv.h"
#include "symbols/commands/csv_changes.h"
#include "tests/support/symbols_fixture.h"

namespace {

SymbolFileImage Image(const std::string& bytes) { return SymbolFileImage{bytes, bytes.size() / 47}; }

const std::string kHead =
    "change,manufacturer,model,1975,1976,1977,1978,1979,1980,1981,1982,1983,1984,1985,1986,1987,1988,1989,1990,"
    "1991,1992,1993,1994\r\n";

// A model's row with twenty symbols "-" but the 1994 one.
std::string Row(const std::string& how, const std::string& maker, const std::string& model, const std::string& last) {
    return how + "," + maker + "," + model + std::string(19, ',') + "," + last + "\r\n";
}

std::string Model(const std::string& name, char last) { return RecordBytes(name, std::string(19, '-') + last); }

TEST(ChangesCsv, EachChangeIsARowInTheFilesOrder) {
    const std::string before = HeaderBytes("AUDI") + Model("A4", '5') + Model("A6", '6') + HeaderBytes("BMW") +
                               HeaderBytes("FORD") + Model("KA", '1');
    const std::string after = HeaderBytes("AUDI") + Model("A4", '7') + Model("A8", '8') + HeaderBytes("FORD") +
                              Model("KA", '1') + HeaderBytes("KIA, THE") + Model("RIO", '2');
    EXPECT_EQ(ChangesCsv(Image(before), Image(after)),
              kHead + Row("changed", "AUDI", "A4", "7") + Row("removed", "AUDI", "A6", "6") +
                  Row("added", "AUDI", "A8", "8") + "removed,BMW" + std::string(21, ',') + "\r\n" +
                  "added,\"KIA, THE\"" + std::string(21, ',') + "\r\n" + Row("added", "\"KIA, THE\"", "RIO", "2"));
    // The other way round, every change the other way.
    std::string back = ChangesCsv(Image(after), Image(before));
    EXPECT_NE(back.find(Row("added", "AUDI", "A6", "6")), std::string::npos) << back;
    EXPECT_NE(back.find(Row("changed", "AUDI", "A4", "5")), std::string::npos) << back;
}

TEST(ChangesCsv, NothingForNoChange) {
    const std::string file = HeaderBytes("AUDI") + Model("A4", '5') + HeaderBytes("BMW");
    EXPECT_EQ(ChangesCsv(Image(file), Image(file)), "");
    EXPECT_EQ(ChangesCsv(Image(""), Image("")), "");
    // The bytes past a name's length mean nothing: no change either.
    std::string padded = file;
    padded[20] = 'x';
    EXPECT_EQ(ChangesCsv(Image(file), Image(padded)), "");
    // From no file at all, everything is added.
    EXPECT_EQ(ChangesCsv(Image(""), Image(file)), kHead + "added,AUDI" + std::string(21, ',') + "\r\n" +
                                                       Row("added", "AUDI", "A4", "5") + "added,BMW" +
                                                       std::string(21, ',') + "\r\n");
}

}  // namespace
