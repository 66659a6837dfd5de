// The car symbol utility on a damaged SYMBOLS.AUT: at start the agent is
// told of what a save would lose or duplicate, once, and the program works
// as ever; a save never loses a cut-short last record without keeping it
// in SYMBOLS.BAD; and G reads the data file for the index whatever the
// selection before it found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "symbols/vehcodes.h"
#include "tests/support/scenario.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/vehcodes_screens.h"
#include "toolkit/screen/terminal.h"

namespace {

const char* const kWarning = "SYMBOLS.AUT IS DAMAGED: A SAVE COULD LOSE DATA.  RUN vehcodes --repair";

TEST(DamagedFile, TheAgentIsToldOnceAtStartAndTheProgramGoesOn) {
    const std::string sound = SymbolFileBytes({{"AUDI", {"A4"}}, {"BMW", {}}});
    struct Case {
        const char* what;
        std::string file;
        bool warned;
    };
    const Case cases[] = {
        {"sound", sound, false},
        {"groups out of order", SymbolFileBytes({{"BMW", {}}, {"AUDI", {"A4"}}}), true},
        {"a model twice", SymbolFileBytes({{"AUDI", {"A4", "A4"}}}), true},
        {"cut short", sound + "abc", true},
        // Models out of order are sorted by every load: nothing to fear.
        {"models out of order", SymbolFileBytes({{"AUDI", {"A6", "A4"}}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", c.file);
        s.Keys(Shot, ' ', Shot, 'G', Shot, 'Z');
        RunResult r = s.Run(VehcodesMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.shots.size(), 4u);
        EXPECT_EQ(Shows(r.shots[0], kWarning), c.warned);
        EXPECT_TRUE(Shows(r.shots[0], "CAR SYMBOL MAINTENANCE UTILITY PROGRAM"));
        for (size_t i = 1; i < 3; ++i) EXPECT_FALSE(Shows(r.shots[i], kWarning)) << i;
        EXPECT_EQ(s.File("SYMBOLS.AUT"), c.file);
    }
}

TEST(DamagedFile, ASaveKeepsACutShortLastRecordInTheBadFile) {
    const std::string whole = DataFile(WithModels(5));
    const std::string tail = "a cut-short last record";
    struct Case {
        const char* what;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"A", {'A', 'k', 'i', 'a', Enter, Enter, 'Z'}},
        {"B", {'B', '2', Enter, 'z', 'z', Enter, Down, Enter, 'Z'}},
        {"C", {'C', '2', Enter, '2', Enter, '1', '9', Enter, Up, Enter, 'Z'}},
        {"D", {'D', '2', Enter, Enter, 'Y', 'Z'}},
        {"E", {'E', '2', Enter, '4', Enter, Enter, 'Z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", whole + tail);
        s.Put("SYMBOLS.BAD", "kept before");
        s.Key(' ');  // the warning at start
        for (int key : c.keys) s.Key(key);
        RunResult r = s.Run(VehcodesMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string saved = s.File("SYMBOLS.AUT");
        EXPECT_NE(saved.substr(0, whole.size()), whole) << "the keys saved nothing";
        EXPECT_EQ(saved.size() % 47, 0u);
        // Whatever was in the bad file stays; the tail is added once.
        EXPECT_EQ(s.File("SYMBOLS.BAD"), "kept before" + tail);
    }
}

// A model whose stored name begins above 127 reads as marked in memory; an
// add or an edit of its group, which mark nothing, writes it back as it was.
TEST(DamagedFile, AddAndEditKeepAModelWhoseNameBeginsAbove127) {
    std::string odd = "\x8E" "RO";  // ÄRO, as another program may have stored it
    std::vector<Make> makes = {{"AUDI", {M("A4")}}, {"FORD", {M("FIESTA"), M("KA"), M(odd)}}, {"SAAB", {M("900")}}};
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::vector<Make> want;
    };
    std::vector<Make> added = makes, edited = makes;
    added[1].models.insert(added[1].models.begin() + 2, {"ZZ", std::string(20, '-')});
    edited[1].models[0].symbols[0] = 9;
    const Case cases[] = {
        {"B", {' ', 'B', '2', Enter, 'z', 'z', Enter, Down, Enter, 'Z'}, added},
        {"C", {' ', 'C', '2', Enter, '1', Enter, '1', '9', Enter, Up, Enter, 'Z'}, edited},
    };
    // And a manufacturer whose name begins above 127 survives an addition of
    // manufacturers, with its models.
    std::vector<Make> oddMaker = makes;
    oddMaker.push_back({odd, {M("X1")}});
    std::vector<Make> oddAdded = oddMaker;
    oddAdded.insert(oddAdded.begin() + 2, {"KIA", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(makes));
        s.keys = c.keys;  // a key for the warning at start first
        RunResult r = s.Run(VehcodesMain);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Describe(s.File("SYMBOLS.AUT")), Describe(DataFile(c.want)));
        EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(c.want));
    }
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(oddMaker));
    s.Keys(' ', 'A', "kia", Enter, Enter, 'Z');
    RunResult r = s.Run(VehcodesMain);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Describe(s.File("SYMBOLS.AUT")), Describe(DataFile(oddAdded)));
    EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(oddAdded));
}

// The selection before found the index in step; someone damages it after
// that selection, and G, asked for by the agent, reads the data file.
TEST(DamagedFile, GRebuildsAnIndexDamagedAfterTheSelectionBefore) {
    const std::vector<Make> makes = {{"AUDI", {M("A4")}}, {"FORD", {M("KA")}}};
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(makes));
    s.Put("SYMBOLS.KWX", IndexFile(makes));
    Station station = s.Start(VehcodesMain, KeyList('C', "0", Enter, Gate));
    ASSERT_TRUE(station.AwaitGate());
    s.Put("SYMBOLS.KWX", IndexFile({{"AUDI", {}}}));
    ASSERT_TRUE(station.Continue(KeyList('G', 'Z')));
    RunResult r = station.Finish();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(makes));
}

// A named pipe or a device at SYMBOLS.AUT is no data file: said in words at
// the start and at a selection, never shown as an empty list, and never
// waited on.
TEST(DamagedFile, ANamedPipeOrADeviceIsRefusedInWords) {
    const std::vector<Make> makes = {{"AUDI", {M("A4")}}, {"FORD", {M("KA")}}};
    for (const char* kind : {"named pipe", "device"}) {
        SCOPED_TRACE(kind);
        const std::string kNotRegular = std::string(kind) == "named pipe" ? "SYMBOLS.AUT IS A NAMED PIPE, NOT A FILE."
                                                                          : "SYMBOLS.AUT IS A DEVICE, NOT A FILE.";
        auto plant = [&](Scenario& s) {
            std::filesystem::remove(s.dir + "/SYMBOLS.AUT");
            if (std::string(kind) == "named pipe")
                ASSERT_EQ(mkfifo((s.dir + "/SYMBOLS.AUT").c_str(), 0666), 0);
            else
                std::filesystem::create_symlink("/dev/null", s.dir + "/SYMBOLS.AUT");
        };
        // At the start: the words, then the drive prompt as for a missing file.
        Scenario atStart;
        plant(atStart);
        atStart.Keys(Shot, Esc);
        RunResult r = atStart.Run(VehcodesMain);
        ASSERT_EQ(r.shots.size(), 2u) << r.err;
        EXPECT_TRUE(Shows(r.shots[0], kNotRegular));
        EXPECT_TRUE(Shows(r.shots[0], "INSERT DISK IN DRIVE & ENTER DRIVE LETTER:"));

        // Put there while the program runs: B says so and lists nothing.
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(makes));
        Station station = s.Start(VehcodesMain, KeyList(Gate));
        ASSERT_TRUE(station.AwaitGate());
        plant(s);
        ASSERT_TRUE(station.Continue(KeyList('B', Shot, ' ', 'Z')));
        RunResult b = station.Finish();
        ASSERT_EQ(b.exitCode, 0) << b.err;
        ASSERT_EQ(b.shots.size(), 2u);
        EXPECT_TRUE(Shows(b.shots[0], kNotRegular));
        EXPECT_FALSE(Shows(b.shots[0], "ENTER NUMBER OF MANUFACTURER"));
    }
}

}  // namespace
