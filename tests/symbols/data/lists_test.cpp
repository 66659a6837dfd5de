// The list routines, the record formats and the two loaders.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "symbols/data/lists.h"
#include "symbols/data/loaders.h"
#include "symbols/data/operation.h"
#include "symbols/data/records.h"
#include "tests/support/script.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

namespace {

std::vector<std::string> Names(const SymbolList& list) {
    std::vector<std::string> names;
    for (SymbolNode* n = list.head->next; n; n = n->next) names.push_back(n->record.name);
    return names;
}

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
    EXPECT_EQ(FindByName(list.head->next, "FOR"), nullptr);
    ASSERT_NE(FindByName(list.head->next, "FORD"), nullptr);
    EXPECT_EQ(FindByName(list.head->next, "FORD")->record.name, "FORD");
    // The name is taken as 25 characters.
    SymbolList longNames = ListOf({"ABCDEFGHIJKLMNOPQRSTUVWXYZ"});
    ASSERT_NE(FindByName(longNames.head->next, "ABCDEFGHIJKLMNOPQRSTUVWXY-ignored"), nullptr);
}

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
        int n = int(random() % 40);
        for (int i = 0; i < n; ++i)
            names.push_back(std::string(1, char('A' + random() % 6)) + char('0' + random() % 3));
        if (round % 3 == 0) std::sort(names.begin(), names.end());
        SymbolList list;
        NewList(list);
        std::vector<std::pair<std::string, int>> want;  // the walk, on a plain vector
        for (int i = 0; i < n; ++i) {
            InsertSorted(list, {names[size_t(i)], std::string(20, char('0' + i % 10))});
            size_t at = 0;
            while (at < want.size() && want[at].first < names[size_t(i)]) ++at;
            want.insert(want.begin() + long(at), {names[size_t(i)], i % 10});
        }
        size_t k = 0;
        SymbolNode* last = list.head;
        for (SymbolNode* node = list.head->next; node; node = node->next, ++k) {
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
    ToggleMark(list.head->next->next->next->record.name);
    EXPECT_TRUE(AnyMarked(list.head));
    ClearAllMarks(list.head);
    EXPECT_FALSE(AnyMarked(list.head));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(RecordFormat, EncodesAsTheRatingProgramsReadIt) {
    uint8_t raw[kSymbolRecordSize];
    EncodeSymbolRecord({"FORD", ModelSymbols("FORD")}, raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), sizeof raw),
              RecordBytes("FORD", ModelSymbols("FORD")));
    EncodeSymbolRecord({"FORD", ""}, raw);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), sizeof raw), HeaderBytes("FORD"));

    // Bytes past the length mean nothing; a length above the capacity is clamped.
    std::string bytes = RecordBytes("AB", "");
    bytes[3] = 'X';
    bytes[0] = char(200);
    bytes[26] = char(99);
    SymbolRecord r = DecodeSymbolRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(r.name.size(), 25u);
    EXPECT_EQ(r.symbols.size(), 20u);
    EXPECT_FALSE(IsHeaderRecord(r));

    uint8_t index[kIndexRecordSize];
    EncodeIndexRecord({"ALPHA", 0x1234}, index);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(index), sizeof index), IndexFileBytes({{"ALPHA", 0x1234}}));
    EXPECT_EQ(DecodeIndexRecord(index).modelCount, 0x1234);
    EXPECT_EQ(DecodeIndexRecord(index).name, "ALPHA");
}

// The loaders on a real file.
struct LoadTest : ::testing::Test {
    TempDir dir;
    SymbolList list;
    OpenOperation operation{kUnguardedSave};  // only read: nothing is saved
    void SetUp() override { StartScript({}); }
    void Open(const std::string& bytes) {
        dir.Put("SYMBOLS.AUT", bytes);
        ASSERT_EQ(OpenSymbolFile(operation), kIoOk);
        NewList(list);
    }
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
    const Case cases[] = {
        {"ALPHA", {"A1", "A2"}, 4},
        {"BRAVO", {}, 5},  // the next header record is read
        {"CHARLIE", {"C1", "C2", "C3"}, 9},
        {"DELTA", {"D1"}, 10},  // stops at the end of the file
    };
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
    EXPECT_EQ(list.head->next->next->record.symbols, std::string(20, '2'));
}

TEST_F(LoadTest, ManufacturerNotInTheFileIsFatal) {
    Open(SymbolFileBytes({{"ALPHA", {"A1"}}}));
    int status = RunInChild([&] {
        if (!std::freopen("/dev/null", "w", stderr)) return 98;
        LoadModels(list, "ZULU");
        return 0;
    });
    EXPECT_EQ(status, 100);
}

// --- loading in any order of the file ---------------------------------------
//
// The loaders must give exactly the list that one InsertSorted per record, in
// file order, gives: the same entries in the same order (among equal names
// the later record first), the same count, the same record left in the
// buffer and the same file position. Every model carries its file index as
// its symbols, so a record that lands in the wrong place among equal names
// shows.

std::string IndexSymbols(int index) {
    std::string digits = std::to_string(index);
    return std::string(kSymbolsCapacity - digits.size(), '0') + digits;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries EntriesOf(const SymbolList& list) {
    Entries entries;
    for (SymbolNode* n = list.head->next; n; n = n->next)
        entries.push_back({n->record.name, n->record.symbols});
    return entries;
}

bool TailIsLast(const SymbolList& list) {
    SymbolNode* last = list.head;
    while (last->next) last = last->next;
    return list.tail == last;
}

// What a load left behind, for the comparison with the plain inserts.
struct Loaded {
    Entries entries;
    bool tailIsLast = false;
    int count = 0;
    uint64_t position = 0;
    SymbolRecord buffer;
};

const SymbolRecord kUntouched = {"untouched", "untouched"};

// What any load leaves: the list and where the file stands.
Loaded LeftBy(SymbolList& list, int count, const SymbolRecord& buffer) {
    Loaded out;
    out.entries = EntriesOf(list);
    out.tailIsLast = TailIsLast(list);
    out.count = count;
    out.position = FilePosition(symbolFile);
    out.buffer = buffer;
    return out;
}

// One InsertSorted per record, as the loaders did before they sorted.
Loaded ReferenceModels(SymbolList& list, std::string_view manufacturer) {
    Loaded out;
    out.buffer = kUntouched;
    uint8_t raw[kSymbolRecordSize];
    EXPECT_EQ(SeekRecord(symbolFile, 0), kIoOk);
    do {
        if (ReadRecord(symbolFile, raw) != kIoOk) {
            ADD_FAILURE() << "no group " << manufacturer;
            return out;
        }
    } while (!IsGroupHeader(raw, manufacturer));
    uint16_t count = 0;
    while (!AtEnd(symbolFile)) {
        EXPECT_EQ(ReadRecord(symbolFile, raw), kIoOk);
        out.buffer = DecodeSymbolRecord(raw);
        if (IsHeaderRecord(out.buffer)) break;
        InsertSorted(list, out.buffer);
        ++count;
    }
    return LeftBy(list, count, out.buffer);
}

Loaded ReferenceManufacturers(SymbolList& list) {
    Loaded out;
    out.buffer = kUntouched;
    uint8_t raw[kSymbolRecordSize];
    EXPECT_EQ(SeekRecord(symbolFile, 0), kIoOk);
    uint8_t count = 0;
    while (!AtEnd(symbolFile)) {
        EXPECT_EQ(ReadRecord(symbolFile, raw), kIoOk);
        if (!IsHeaderBytes(raw)) continue;
        out.buffer = DecodeSymbolRecord(raw);
        InsertSorted(list, out.buffer);
        ++count;
    }
    return LeftBy(list, count, out.buffer);
}

Loaded FastModels(SymbolList& list, std::string_view manufacturer) {
    symbolBuffer = kUntouched;
    int count = LoadModels(list, manufacturer);
    return LeftBy(list, count, symbolBuffer);
}

Loaded FastManufacturers(SymbolList& list) {
    symbolBuffer = kUntouched;
    int count = LoadManufacturers(list);
    return LeftBy(list, count, symbolBuffer);
}

void ExpectSameLoad(const Loaded& got, const Loaded& want, const std::string& what) {
    EXPECT_EQ(got.entries, want.entries) << what;
    EXPECT_TRUE(got.tailIsLast) << what;
    EXPECT_EQ(want.tailIsLast, got.tailIsLast) << what;
    EXPECT_EQ(got.count, want.count) << what;
    EXPECT_EQ(got.position, want.position) << what;
    EXPECT_EQ(got.buffer.name, want.buffer.name) << what;
    EXPECT_EQ(got.buffer.symbols, want.buffer.symbols) << what;
}

// The group's models with their file index as symbols.
std::string GroupBytes(std::string_view header, const std::vector<std::string>& models, int& index) {
    std::string bytes = HeaderBytes(header);
    for (const std::string& m : models) bytes += RecordBytes(m, IndexSymbols(index++));
    return bytes;
}

// Names from a few bytes, many of them equal or prefixes of one another:
// cut from one of a few fixed strings, now and then with one byte changed.
struct NameMaker {
    std::mt19937 random;
    std::vector<std::string> stems;
    explicit NameMaker(unsigned seed) : random(seed) {
        for (int i = 0; i < 3; ++i) {
            std::string stem;
            for (size_t k = 0; k < kNameCapacity; ++k) stem += Byte();
            stems.push_back(stem);
        }
    }
    char Byte() {
        static const char kBytes[] = {'A', 'B', ' ', '\0', char(0x7F), char(0x80), char(0xC1), char(0xFF)};
        return kBytes[random() % sizeof kBytes];
    }
    std::string Name() {
        std::string name = stems[random() % stems.size()].substr(0, random() % (kNameCapacity + 1));
        if (!name.empty() && random() % 4 == 0) name[random() % name.size()] = Byte();
        return name;
    }
    std::vector<std::string> Names(size_t n) {
        std::vector<std::string> names;
        for (size_t i = 0; i < n; ++i) names.push_back(Name());
        return names;
    }
};

// The models' file indexes in the order the list must hold them.
TEST_F(LoadTest, ModelsInAnyOrderAsThePlainInsertsGiveThem) {
    struct Case {
        const char* what;
        std::vector<std::string> models;
        bool last;              // the group ends the file
        std::vector<int> want;  // file indexes (0 = the group's first model) in list order
    };
    const std::string z(kNameCapacity, 'Z');
    // Names alike but for their last two bytes, in more runs up and down
    // than are merged, with repeats: sorted by the bytes where they differ,
    // or, where one name differs from the first byte on, by whole names.
    const std::string P = "ALL ALIKE UP TO HERE ";
    const Case cases[] = {
        {"many runs, a long common part and repeats",
         {P + "19", P + "03", P + "17", P + "01", P + "03", P + "18", P + "02", P + "16", P + "00", P + "15",
          P + "04", P + "03", P + "14", P + "05", P + "13", P + "06", P + "03", P + "12", P + "07", P + "11"},
         false,
         {8, 3, 6, 16, 11, 4, 1, 10, 13, 15, 18, 19, 17, 14, 12, 9, 7, 2, 5, 0}},
        {"many runs differing past the short key",
         {P + "1B", P + "1A", P + "1B", P + "0A", P + "1A", P + "0B", P + "0A", P + "1B", P + "0B", P + "0A",
          P + "1B", P + "0A", P + "1A", P + "0B", P + "0A", P + "1B", P + "1A", P + "0B", P + "1B", P + "0A", "B"},
         true,
         {19, 14, 11, 9, 6, 3, 17, 13, 8, 5, 16, 12, 4, 1, 18, 15, 10, 7, 2, 0, 20}},
        {"empty group, another header after", {}, false, {}},
        {"empty group at the end of the file", {}, true, {}},
        {"one model", {"A1"}, false, {0}},
        {"one model, last group", {"A1"}, true, {0}},
        {"all equal names", {"SAME", "SAME", "SAME", "SAME"}, false, {3, 2, 1, 0}},
        {"all names empty", {"", "", ""}, true, {2, 1, 0}},
        {"already in order", {"A", "B", "C", "D"}, false, {0, 1, 2, 3}},
        {"in order with repeats", {"A", "B", "B", "C", "C", "C"}, true, {0, 2, 1, 5, 4, 3}},
        {"reverse order", {"D", "C", "B", "A"}, false, {3, 2, 1, 0}},
        {"reverse order with repeats", {"C", "C", "B", "A", "A"}, true, {4, 3, 2, 1, 0}},
        {"the last name first", {z, "A", "B", "C"}, false, {1, 2, 3, 0}},
        {"the first name last", {"B", "C", "D", "A"}, true, {3, 0, 1, 2}},
        {"prefixes", {"AB", "A", "ABC", "", "A"}, false, {3, 4, 1, 0, 2}},
        {"zero bytes after a prefix",
         {std::string("A\0", 2), "A", std::string("A\0\0", 3), "A"},
         true,
         {3, 1, 0, 2}},
        {"marked names above letters",
         {"\xC1"
          "CURA",
          "ZETA", "\xFF", "ACURA"},
         true,
         {3, 1, 0, 2}},
        {"runs up and down", {"B", "A", "B", "A", "C", "D", "C"}, false, {3, 1, 2, 0, 6, 4, 5}},
    };
    for (const Case& c : cases) {
        int index = 0;
        std::string bytes = GroupBytes("AAA", {"X1", "X2"}, index);
        int first = index;
        bytes += GroupBytes("BRAVO", c.models, index);
        if (!c.last) bytes += GroupBytes("CHARLIE", {"Y1"}, index);
        Open(bytes);
        SymbolList reference;
        NewList(reference);
        Loaded want = ReferenceModels(reference, "BRAVO");
        Loaded got = FastModels(list, "BRAVO");
        ExpectSameLoad(got, want, c.what);
        std::vector<int> order;
        for (const auto& [name, symbols] : got.entries) order.push_back(std::stoi(symbols) - first);
        EXPECT_EQ(order, c.want) << c.what;
        CloseFile(symbolFile);
    }
}

TEST_F(LoadTest, RandomGroupsAsThePlainInsertsGiveThem) {
    NameMaker names(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> models = names.Names(names.random() % 400);
        switch (round % 5) {
        case 1: std::sort(models.begin(), models.end()); break;
        case 2: std::sort(models.rbegin(), models.rend()); break;
        case 3:  // in order but for a few moved to the front
            std::sort(models.begin(), models.end());
            if (models.size() > 3) std::rotate(models.begin(), models.end() - 3, models.end());
            break;
        default: break;
        }
        int index = 0;
        std::string bytes;
        int before = int(names.random() % 3), after = int(names.random() % 3);
        for (int g = 0; g < before; ++g)
            bytes += GroupBytes("BEFORE" + std::to_string(g), names.Names(5), index);
        bytes += GroupBytes("TARGET", models, index);
        for (int g = 0; g < after; ++g)
            bytes += GroupBytes("AFTER" + std::to_string(g), names.Names(5), index);
        Open(bytes);
        // Now and then the list already holds entries: the group joins them.
        SymbolList reference;
        NewList(reference);
        if (round % 7 == 0) {
            for (const std::string& name : names.Names(10)) {
                InsertSorted(reference, {name, "held"});
                InsertSorted(list, {name, "held"});
            }
        }
        std::string what =
            "round " + std::to_string(round) + ", " + std::to_string(models.size()) + " models";
        ExpectSameLoad(FastModels(list, "TARGET"), ReferenceModels(reference, "TARGET"), what);
        CloseFile(symbolFile);
        if (HasFailure()) break;
    }
}

TEST_F(LoadTest, RandomManufacturersAsThePlainInsertsGiveThem) {
    NameMaker names(23);
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        int index = 0;
        size_t groups = names.random() % 120;  // past 80 headers: a damaged file, the count wraps at 256 only
        for (size_t g = 0; g < groups; ++g)
            bytes += GroupBytes(names.Name(), names.Names(names.random() % 3), index);
        Open(bytes);
        SymbolList reference;
        NewList(reference);
        std::string what = "round " + std::to_string(round) + ", " + std::to_string(groups) + " headers";
        ExpectSameLoad(FastManufacturers(list), ReferenceManufacturers(reference), what);
        CloseFile(symbolFile);
        if (HasFailure()) break;
    }
}

// Lists no loader is given today: one linked out of order by hand, and one
// without a head. Into the first the group goes in one walk from the head,
// each record before the first entry not smaller from where the one before
// it went (where the list is in order, that is where InsertSorted puts it);
// the second is given nothing. Either way the records are read and counted
// as for any list.
TEST_F(LoadTest, ListsNotAsInsertSortedGetOneWalkFromTheHead) {
    int index = 0;
    std::string bytes = GroupBytes("ALPHA", {"D", "B", "A", "C"}, index);
    bytes += GroupBytes("BRAVO", {}, index);
    auto outOfOrder = [](SymbolList& l) {
        NewList(l);
        InsertSorted(l, {"A", "held"});
        InsertSorted(l, {"C", "held"});
        l.head->next->record.name = "C";
        l.head->next->next->record.name = "A";  // C, A: the tail A is last, but sorts first
    };
    const SymbolRecord bravo = {"BRAVO", ""};
    Open(bytes);
    outOfOrder(list);
    Loaded models;
    models.entries = {{"A", IndexSymbols(2)}, {"B", IndexSymbols(1)}, {"C", IndexSymbols(3)},
                      {"C", "held"},          {"A", "held"},          {"D", IndexSymbols(0)}};
    models.tailIsLast = true;
    models.count = 4;
    models.position = 6;  // past BRAVO's header, which ends the group
    models.buffer = bravo;
    ExpectSameLoad(FastModels(list, "ALPHA"), models, "out of order, models");
    outOfOrder(list);
    Loaded headers;
    headers.entries = {{"ALPHA", ""}, {"BRAVO", ""}, {"C", "held"}, {"A", "held"}};
    headers.tailIsLast = true;
    headers.count = 2;
    headers.position = 6;  // the end of the file
    headers.buffer = bravo;
    ExpectSameLoad(FastManufacturers(list), headers, "out of order, headers");

    FreeList(list);
    symbolBuffer = kUntouched;
    EXPECT_EQ(LoadModels(list, "ALPHA"), 4);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(FilePosition(symbolFile), 6u);
    EXPECT_EQ(LoadManufacturers(list), 2);
    EXPECT_EQ(list.nodes.size(), 0u);
    EXPECT_EQ(FilePosition(symbolFile), 6u);
}

TEST_F(LoadTest, ReadPastTheEndNamesTheLoader) {
    // A partial record at the end is not read; the search for a missing
    // group still runs past the last whole one.
    Open(SymbolFileBytes({{"ALPHA", {"A2", "A1"}}}) + std::string(20, 'x'));
    std::string err = dir.Path("stderr");
    int status = RunInChild([&] {
        if (!std::freopen(err.c_str(), "w", stderr)) return 1;
        LoadModels(list, "ZULU");
        return 0;
    });
    EXPECT_EQ(status, 100);
    EXPECT_NE(dir.Read("stderr").find("Runtime error 100 at LoadModels."), std::string::npos)
        << dir.Read("stderr");
    NewList(list);
    EXPECT_EQ(LoadModels(list, "ALPHA"), 2);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_TRUE(AtEnd(symbolFile));
}

}  // namespace
