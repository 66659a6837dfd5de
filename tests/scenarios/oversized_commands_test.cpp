// Files larger than any the formats allow, met by the commands and by the
// quote converter: each is refused on its size before a byte of it is read,
// in words that name it and its size, and nothing is changed. The files
// are sparse terabytes, and every program runs as a child held to an
// address space of a gigabyte (large_files.h), so that one that read such a
// file whole would end by the limit instead of saying why it stops.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/quotecnv.h"
#include "tests/support/large_files.h"
#include "tests/support/scenario.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/vehcodes_command.h"

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

// vehcodes ARGS, started in `where`, under the address space of the tests.
Ran Vehcodes(const std::string& where, std::vector<std::string> args) {
    char pattern[] = "/tmp/autorate-big-XXXXXX";
    std::string io = mkdtemp(pattern);
    Ran ran;
    ran.status = RunVehcodesIn(where, std::move(args), io + "/out", io + "/err", io + "/none", kTestAddressSpace);
    ran.out = FileBytes(io + "/out");
    ran.err = FileBytes(io + "/err");
    std::filesystem::remove_all(io);
    return ran;
}

const std::string kSound = SymbolFileBytes({{"AUDI", {"A4", "A6"}}, {"BMW", {}}, {"FORD", {"KA"}}});
const std::string kSoundIndex = IndexFileBytes({{"AUDI", 2}, {"BMW", 0}, {"FORD", 1}});
// A row that changes the symbols of a model already there: the import then
// leaves the index as it is, and so reads it.
const std::string kChange = std::string(kCsvHeader) + "AUDI,A4,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5,5\n";
const std::string kCut = "cut";  // a cut-short last record, for SYMBOLS.BAD

const std::string kTooLargeData =
    "SYMBOLS.AUT is 1099511627776 bytes, larger than any symbol file can be (at most 246415360 bytes): not read\n";
const std::string kTooLargeIndex =
    "SYMBOLS.KWX is 1099511627776 bytes, larger than any index can be (at most 2240 bytes): not read\n";

TEST(OversizedFiles, TheCommandsRefuseThemUnreadAndChangeNothing) {
    struct Case {
        const char* what;
        const char* large;              // the file made a terabyte; null for none
        std::vector<std::string> args;  // DIR: the data directory, for -C
        int status;
        std::string err;                // DIR as above
    };
    const Case cases[] = {
        {"nothing large (the limit itself hinders nothing)", nullptr, {"--check"}, 0, ""},
        {"SYMBOLS.AUT, --check", "SYMBOLS.AUT", {"--check"}, 2, "vehcodes: " + kTooLargeData},
        {"SYMBOLS.AUT, --check -C", "SYMBOLS.AUT", {"-C", "DIR", "--check"}, 2, "vehcodes: DIR/" + kTooLargeData},
        {"SYMBOLS.AUT, --export FILE", "SYMBOLS.AUT", {"--export", "out.csv"}, 2, "vehcodes: " + kTooLargeData},
        {"SYMBOLS.AUT, --export", "SYMBOLS.AUT", {"--export"}, 2, "vehcodes: " + kTooLargeData},
        {"SYMBOLS.AUT, --import", "SYMBOLS.AUT", {"--import", "change.csv"}, 2, "vehcodes: " + kTooLargeData},
        {"SYMBOLS.AUT, --repair", "SYMBOLS.AUT", {"--repair"}, 2, "vehcodes: " + kTooLargeData},
        {"SYMBOLS.AUT, --repair -C", "SYMBOLS.AUT", {"-C", "DIR", "--repair"}, 2, "vehcodes: DIR/" + kTooLargeData},
        {"SYMBOLS.KWX, --check", "SYMBOLS.KWX", {"--check"}, 2, "vehcodes: " + kTooLargeIndex},
        {"SYMBOLS.KWX, --import", "SYMBOLS.KWX", {"--import", "change.csv"}, 2, "vehcodes: " + kTooLargeIndex},
        {"SYMBOLS.KWX, --repair", "SYMBOLS.KWX", {"--repair"}, 2, "vehcodes: " + kTooLargeIndex},
        {"SYMBOLS.BAD, --repair with a record to keep", "SYMBOLS.BAD", {"--repair"}, 2,
         "vehcodes: SYMBOLS.BAD is 1099511627776 bytes, too full to keep 3 bytes more (it may hold at most "
         "246415360): move it aside; nothing was changed\n"},
        {"the CSV text, --import", "big.csv", {"--import", "big.csv"}, 2,
         "vehcodes: big.csv is 1099511627776 bytes, larger than any CSV text of a symbol file can be (at most "
         "5368710144 bytes): not read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir office, elsewhere;
        const std::string large = c.large ? c.large : "";
        const std::string data = large == "SYMBOLS.BAD" ? kSound + kCut : kSound;
        office.Put("SYMBOLS.AUT", data);
        office.Put("SYMBOLS.KWX", kSoundIndex);
        office.Put("change.csv", kChange);
        if (c.large) {
            ASSERT_TRUE(SetFileSize(office.Path(large), kTebibyte));
        }
        std::vector<std::string> args = c.args;
        bool fromElsewhere = false;
        for (std::string& a : args)
            if (a == "DIR") a = office.path, fromElsewhere = true;
        Ran ran = Vehcodes(fromElsewhere ? elsewhere.path : office.path, args);
        std::string err = c.err;
        if (size_t at = err.find("DIR"); at != std::string::npos) err.replace(at, 3, office.path);
        EXPECT_EQ(ran.status, c.status) << ran.err;
        EXPECT_EQ(ran.err, err);
        if (large != "SYMBOLS.BAD") {
            EXPECT_EQ(ran.out.size(), 0u) << ran.out.substr(0, 200);
        }
        // Nothing changed, nothing made: no export, no scratch file.
        if (c.large) {
            EXPECT_EQ(FileSizeAt(office.Path(large)), int64_t(kTebibyte));
        }
        if (large != "SYMBOLS.AUT") {
            EXPECT_EQ(office.Read("SYMBOLS.AUT"), data);
        }
        if (large != "SYMBOLS.KWX") {
            EXPECT_EQ(office.Read("SYMBOLS.KWX"), kSoundIndex);
        }
        EXPECT_FALSE(office.Exists("out.csv"));
        for (const std::string& name : office.List()) EXPECT_NE(name[0], '.') << name;
    }
}

// The quotes file: the converter says so in its own words, as it says that
// a file has the wrong size, and converts nothing. A file of 4 GiB less one
// byte, the largest a 32-bit size can count, still passes the bound (and
// then fails the size check, as a size that is no whole number of old
// records does).
TEST(OversizedFiles, TheConverterRefusesALargerQuotesFileInItsOwnWords) {
    struct Case {
        uint64_t size;
        bool refused;
    };
    const Case cases[] = {{kTebibyte, true}, {uint64_t(1) << 32, true}, {kMaxQuoteFileBytes, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Scenario s;
        s.addressSpace = kTestAddressSpace;
        s.Put("QUOTES-2.AUT", "");
        ASSERT_TRUE(SetFileSize(s.dir + "/QUOTES-2.AUT", c.size));
        s.Keys('Y');
        RunResult r = s.Run(QuotecnvMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.Row(13), Pad("DO YOU WISH TO CONTINUE Y/N ?   Y"));
        EXPECT_EQ(r.Row(14), Pad(""));
        if (c.refused) {
            EXPECT_EQ(r.Row(15),
                      Pad("QUOTES-2.AUT IS " + std::to_string(c.size) + " BYTES, LARGER THAN ANY QUOTES FILE CAN BE."));
            EXPECT_EQ(r.Row(16), Pad(""));
            EXPECT_EQ(r.Row(17), Pad("NOTHING WAS CONVERTED."));
            EXPECT_EQ(s.List(), std::vector<std::string>{"QUOTES-2.AUT"});
        } else {
            EXPECT_EQ(r.Row(15), Pad("OLD QUOTE FILE IS NOT THE PROPER SIZE."));
            EXPECT_EQ(r.Row(17), Pad("THIS FILE APPEARS TO HAVE ALREADY BEEN CONVERTED."));
        }
        EXPECT_EQ(r.Last().bells, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(FileSizeAt(s.dir + "/QUOTES-2.AUT"), int64_t(c.size));
    }
}

}  // namespace
