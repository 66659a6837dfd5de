// The list routines, the record formats and the two loaders.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "symbols/records.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "toolkit/script.h"

namespace {

// Gives the names as stored, not as displayed, so a mark left on an entry makes a comparison fail.
std::vector<std::string> Names(const SymbolList& list) {
    std::vector<std::string> names;
    for (SymbolNode* n = list.head->next; n; n = n->next) names.push_back(n->record.name);
    return names;
}

// The entries go through InsertSorted, so the list is sorted whatever the order of the arguments.
// Their symbols are empty.
SymbolList ListOf(std::initializer_list<const char*> names) {
    SymbolList list;
    NewList(list);
    for (const char* name : names) InsertSorted(list, {name, ""});
    return list;
}

TEST(CompareNames, BytewiseShorterPrefixFirst) {
    struct Case {
        std::string a, b;
        int want;
    };
    // The results must be exactly -1, 0 or 1, not just of the right sign. Bytes count as unsigned:
    // \xC1 is 193 and sorts above Z, which is 90, whereas a signed comparison would put it below.
    // A space is 32, so "A B" comes before "AB".
    const Case cases[] = {
        {"AB", "ABC", -1}, {"AB", "AA", 1},       {"ab", "ZZZ", 1}, {"AB", "AB", 0},
        {"", "A", -1},     {"", "", 0},           {"\xC1", "Z", 1},  // a marked name sorts above every letter
        {"A B", "AB", -1}, {"FORD", "FORD ", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareNames(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(FindByName, StopsWhereTheSortedListRulesTheNameOut) {
    SymbolList list = ListOf({"BMW", "FORD", "SAAB"});
    SymbolList empty;
    NewList(empty);
    EXPECT_EQ(FindByName(empty.head->next, "FORD"), nullptr);
    EXPECT_EQ(FindByName(list.head->next, "AUDI"), nullptr);
    EXPECT_EQ(FindByName(list.head->next, "ZZZ"), nullptr);
    // FOR is a prefix of FORD and sorts just before it, so the search must end with null instead
    // of taking the partial match.
    EXPECT_EQ(FindByName(list.head->next, "FOR"), nullptr);
    ASSERT_NE(FindByName(list.head->next, "FORD"), nullptr);
    EXPECT_EQ(FindByName(list.head->next, "FORD")->record.name, "FORD");
    // The name is taken as 25 characters.
    SymbolList longNames = ListOf({"ABCDEFGHIJKLMNOPQRSTUVWXYZ"});
    // The stored name was cut after the Y, and the name searched for is cut at the same place, so
    // the two are equal although they differ from the 26th character on.
    ASSERT_NE(FindByName(longNames.head->next, "ABCDEFGHIJKLMNOPQRSTUVWXY-ignored"), nullptr);
}

// The result is the node to insert behind, so the head is passed in and comes back when the first
// entry is not smaller. For an equal name it is the node before that entry, which puts a newer
// entry ahead of an older one of the same name.
TEST(FindInsertPoint, BeforeTheFirstNameNotSmaller) {
    SymbolList list = ListOf({"A", "C"});
    EXPECT_EQ(FindInsertPoint(nullptr, "B"), nullptr);
    EXPECT_EQ(FindInsertPoint(list.head, "0"), list.head);
    EXPECT_EQ(FindInsertPoint(list.head, "A"), list.head);
    EXPECT_EQ(FindInsertPoint(list.head, "B")->record.name, "A");
    EXPECT_EQ(FindInsertPoint(list.head, "C")->record.name, "A");
    EXPECT_EQ(FindInsertPoint(list.head, "D")->record.name, "C");
}

TEST(InsertSorted, EqualNamesMostRecentFirst) {
    SymbolList list;
    NewList(list);
    InsertSorted(list, {"A", "1"});
    InsertSorted(list, {"C", "1"});
    InsertSorted(list, {"B", "old"});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "C"}));
    SymbolNode* fresh = InsertSorted(list, {"B", "new"});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "B", "C"}));
    // The head is not an entry itself: its next is A, and the one after that must be the B
    // inserted last.
    EXPECT_EQ(list.head->next->next, fresh);
    EXPECT_EQ(fresh->next->record.symbols, "old");
    // Names are cut to 25 and symbols to 20.
    SymbolNode* cut = InsertSorted(list, {std::string(30, 'Z'), std::string(24, '1')});
    EXPECT_EQ(cut->record.name, std::string(25, 'Z'));
    EXPECT_EQ(cut->record.symbols, std::string(20, '1'));
}

// The tail shortcut must give exactly the order of the walk from the head,
// whatever the input order and however many names repeat.
TEST(InsertSorted, SameOrderAsTheWalkForAnyInput) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> names;
        // Lengths run from 0 to 39, so empty lists are tried too. Six letters and three digits
        // make only 18 different names, which gives many repeats.
        int n = int(random() % 40);
        for (int i = 0; i < n; ++i)
            names.push_back(std::string(1, char('A' + random() % 6)) + char('0' + random() % 3));
        // Every third round feeds the names in ascending order, the order in which new entries
        // keep landing at the end of the list.
        if (round % 3 == 0) std::sort(names.begin(), names.end());
        SymbolList list;
        NewList(list);
        std::vector<std::pair<std::string, int>> want;  // the walk, on a plain vector
        for (int i = 0; i < n; ++i) {
            // The digit records which insertion an entry came from, so the order among equal names
            // can be checked as well.
            InsertSorted(list, {names[size_t(i)], std::string(20, char('0' + i % 10))});
            // The plain walk stops at the first name that is not smaller. A second B1 going into
            // A0, B1, C2 stops at place 1 and is put before the older B1.
            size_t at = 0;
            while (at < want.size() && want[at].first < names[size_t(i)]) ++at;
            want.insert(want.begin() + long(at), {names[size_t(i)], i % 10});
        }
        size_t k = 0;
        // Starts at the head because the tail of an empty list must be the head itself.
        SymbolNode* last = list.head;
        for (SymbolNode* node = list.head->next; node; node = node->next, ++k) {
            // Ends the test before want is read out of range if the list is too long. The count
            // after the loop catches one that is too short.
            ASSERT_LT(k, want.size());
            EXPECT_EQ(node->record.name, want[k].first) << "round " << round << " place " << k;
            EXPECT_EQ(node->record.symbols[0], char('0' + want[k].second))
                << "round " << round << " place " << k;
            last = node;
        }
        EXPECT_EQ(k, want.size());
        EXPECT_EQ(list.tail, last);
    }
}

TEST(Marks, ToggleClearDisplayAny) {
    std::string name = "ACURA";
    EXPECT_FALSE(IsMarked(name));
    ToggleMark(name);
    // The mark is kept in the first character of the name itself: A is 65 and is stored as 192.
    // This is why names are shown through DisplayName.
    EXPECT_EQ(uint8_t(name[0]), 192);
    EXPECT_TRUE(IsMarked(name));
    EXPECT_EQ(DisplayName(name), "ACURA");
    ToggleMark(name);
    EXPECT_EQ(name, "ACURA");
    ToggleMark(name);
    ClearMark(name);
    EXPECT_EQ(name, "ACURA");
    ClearMark(name);
    EXPECT_EQ(name, "ACURA");

    SymbolList none;
    NewList(none);
    EXPECT_FALSE(AnyMarked(none.head));
    SymbolList list = ListOf({"A", "B", "C"});
    EXPECT_FALSE(AnyMarked(list.head));
    // The last entry is marked, so AnyMarked has to go through the whole list to find it.
    ToggleMark(list.head->next->next->next->record.name);
    EXPECT_TRUE(AnyMarked(list.head));
    ClearAllMarks(list.head);
    EXPECT_FALSE(AnyMarked(list.head));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(RecordFormat, EncodesAsTheRatingProgramsReadIt) {
    uint8_t raw[kSymbolRecordSize];
    EncodeSymbolRecord({"FORD", ModelSymbols("FORD")}, raw);
    // The length is passed explicitly because the record holds zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), sizeof raw),
              RecordBytes("FORD", ModelSymbols("FORD")));
    EncodeSymbolRecord({"FORD", ""}, raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), sizeof raw), HeaderBytes("FORD"));

    // Bytes past the length mean nothing; a length above the capacity is clamped.
    std::string bytes = RecordBytes("AB", "");
    bytes[3] = 'X';
    // Both lengths are set beyond their fields, 200 for a name of at most 25 and 99 for symbols of
    // at most 20. Decoding must cut them to 25 and 20 so that it does not read past the field.
    bytes[0] = char(200);
    bytes[26] = char(99);
    SymbolRecord r = DecodeSymbolRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(r.name.size(), 25u);
    EXPECT_EQ(r.symbols.size(), 20u);
    EXPECT_FALSE(IsHeaderRecord(r));

    uint8_t index[kIndexRecordSize];
    // The two bytes of 0x1234 differ, so a count stored in the wrong byte order would not match.
    EncodeIndexRecord({"ALPHA", 0x1234}, index);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(index), sizeof index), IndexFileBytes({{"ALPHA", 0x1234}}));
    EXPECT_EQ(DecodeIndexRecord(index).modelCount, 0x1234);
    EXPECT_EQ(DecodeIndexRecord(index).name, "ALPHA");
}

// The loaders on a real file.
struct LoadTest : ::testing::Test {
    TempDir dir;
    SymbolList list;
    void SetUp() override { StartScript({}); }
    void Open(const std::string& bytes) {
        dir.Put("SYMBOLS.AUT", bytes);
        ASSERT_EQ(OpenExisting(symbolFile, "SYMBOLS.AUT", kSymbolRecordSize), kIoOk);
        NewList(list);
    }
    // Closes without asking whether the file is open, so each test of this fixture has to call
    // Open.
    void TearDown() override { CloseFile(symbolFile); }
};

TEST_F(LoadTest, ManufacturersOneEntryPerHeader) {
    Open(SymbolFileBytes(
        {{"ALPHA", {"A1", "A2", "A3", "A4", "A5"}}, {"BRAVO", {}}, {"CHARLIE", {"C1", "C2"}}}));
    EXPECT_EQ(LoadManufacturers(list), 3);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
    EXPECT_TRUE(list.head->next->record.symbols.empty());
    EXPECT_TRUE(AtEnd(symbolFile));
}

TEST_F(LoadTest, EmptyFileGivesNoManufacturers) {
    Open("");
    EXPECT_EQ(LoadManufacturers(list), 0);
    EXPECT_EQ(list.head->next, nullptr);
}

TEST_F(LoadTest, ModelsOfOneGroup) {
    struct Case {
        const char* manufacturer;
        std::vector<std::string> want;
        uint64_t positionAfter;  // the record after the last one read
    };
    // CHARLIE's models are stored out of order; BRAVO has none; DELTA is last.
    const std::string file = SymbolFileBytes(
        {{"ALPHA", {"A1", "A2"}}, {"BRAVO", {}}, {"CHARLIE", {"C3", "C1", "C2"}}, {"DELTA", {"D1"}}});
    // The records are ALPHA 0, BRAVO 3, CHARLIE 4 and DELTA 8, with D1 at 9. A group's end is
    // noticed by reading the next header, so after ALPHA the position is 4, one past BRAVO's
    // header.
    const Case cases[] = {
        {"ALPHA", {"A1", "A2"}, 4},
        {"BRAVO", {}, 5},  // the next header record is read
        {"CHARLIE", {"C1", "C2", "C3"}, 9},
        {"DELTA", {"D1"}, 10},  // stops at the end of the file
    };
    // Opened once for all cases, so each load starts where the last one stopped. BRAVO's header,
    // record 3, then lies behind the position 4 left by ALPHA, and the loader must find it all the
    // same.
    Open(file);
    for (const Case& c : cases) {
        NewList(list);
        EXPECT_EQ(LoadModels(list, c.manufacturer), c.want.size()) << c.manufacturer;
        EXPECT_EQ(Names(list), c.want) << c.manufacturer;
        EXPECT_EQ(FilePosition(symbolFile), c.positionAfter) << c.manufacturer;
        for (SymbolNode* n = list.head->next; n; n = n->next)
            EXPECT_EQ(n->record.symbols, ModelSymbols(n->record.name));
    }
}

// A model of an earlier group that carries a later manufacturer's name is
// not that manufacturer's header record.
TEST_F(LoadTest, GroupFoundByItsHeaderRecordOnly) {
    Open(SymbolFileBytes({{"ALPHA", {"BRAVO", "CAB"}}, {"BRAVO", {"B1"}}}));
    // Taking record 1, the model BRAVO, for the header would load CAB instead of B1.
    EXPECT_EQ(LoadModels(list, "BRAVO"), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"B1"}));
}

TEST_F(LoadTest, SortedGroupKeepsEqualNamesMostRecentFirst) {
    // A damaged file with a repeated model: the later record comes first.
    std::string file = HeaderBytes("ALPHA") + ModelBytes("A1") + RecordBytes("A2", std::string(20, '1')) +
                       RecordBytes("A2", std::string(20, '2')) + ModelBytes("A3");
    Open(file);
    EXPECT_EQ(LoadModels(list, "ALPHA"), 4);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A1", "A2", "A2", "A3"}));
    // The first of the two A2 entries must be the one stored later, as InsertSorted puts an equal
    // name before the older one.
    EXPECT_EQ(list.head->next->next->record.symbols, std::string(20, '2'));
}

TEST_F(LoadTest, BusyNoticeWhileLoading) {
    Open(SymbolFileBytes({{"ALPHA", {"A1"}}}));
    LoadModels(list, "ALPHA");
    ScreenShot shot = TakeScreenShot();
    // The shot is indexed from 0 and the screen positions count from 1, so row 11, column 33 is
    // text[10][32].
    EXPECT_EQ(uint8_t(shot.text[10][32]), 201);  // (33, 11)
    EXPECT_EQ(uint8_t(shot.text[12][46]), 188);  // (47, 13)
    EXPECT_EQ(uint8_t(shot.text[10][35]), 190);  // (80 - 7) div 2 = 36
    EXPECT_EQ(shot.text[10].substr(36, 7), "Loading");
    EXPECT_EQ(uint8_t(shot.text[10][43]), 212);
    EXPECT_EQ(shot.text[11].substr(33, 13), " PLEASE WAIT ");
    // The P of PLEASE has the blink bit 0x80 added to 0x70, while the space before it does not
    // blink.
    EXPECT_EQ(shot.attr[11][34], 0xF0);  // blinking black on light grey
    EXPECT_EQ(shot.attr[11][33], 0x70);
    EXPECT_EQ(shot.attr[10][32], 0x70);
}

TEST_F(LoadTest, ManufacturerNotInTheFileIsFatal) {
    Open(SymbolFileBytes({{"ALPHA", {"A1"}}}));
    // Run in a child because the error ends the process, with its number as the exit status. A
    // status of 0 would mean that LoadModels had returned.
    int status = RunInChild([&] {
        std::freopen("/dev/null", "w", stderr);
        LoadModels(list, "ZULU");
        return 0;
    });
    EXPECT_EQ(status, 100);
}

}  // namespace
