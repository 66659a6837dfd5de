// The three write-backs on real files, byte for byte: the list built as the
// screens leave it, the routine run, the file compared with the one wanted,
// and the index saved with it (all but the edit, C) compared with the index
// of the file wanted; then the rebuild that follows, as the selection runs
// it, which must leave that index.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "symbols/data/lists.h"
#include "symbols/data/loaders.h"
#include "symbols/data/operation.h"
#include "symbols/data/records.h"
#include "symbols/data/writeback.h"
#include "symbols/screens/screens.h"
#include "tests/support/script.h"
#include "tests/support/symbols_fixture.h"
#include "tests/support/tempdir.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/history.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/seam.h"
#include "toolkit/storage/version.h"
#include "toolkit/storage/whole.h"

namespace {

const std::string kNewSymbols = "9999999999999999999\x8A";  // edited: last year 11, high performance

struct WriteBackTest : ::testing::Test {
    TempDir dir;
    SymbolList list;
    // On its own in a scratch directory: no station lock, so the saves
    // record no version and keep no history, and the directory holds only
    // what the write-backs make.
    OpenOperation operation{kUnguardedSave};
    void SetUp() override { StartScript({}); }
    void TearDown() override {
        if (IsOpen(symbolFile)) CloseFile(symbolFile);
    }
    void Open(const std::string& bytes) {
        dir.Put("SYMBOLS.AUT", bytes);
        ASSERT_EQ(OpenSymbolFile(operation), kIoOk);
        NewList(list);
    }
    SymbolNode* Entry(const std::string& name) {
        for (SymbolNode* n = list.head->next; n; n = n->next)
            if (DisplayName(n->record.name) == name) return n;
        ADD_FAILURE() << "no entry " << name;
        return list.head;
    }
    void Mark(const std::vector<std::string>& names) {
        for (const std::string& name : names) ToggleMark(Entry(name)->record.name);
    }
    std::string Result() const { return dir.Read("SYMBOLS.AUT"); }
    // The files a write-back leaves: the data file and, saved with it, the
    // index; no scratch file.
    void ExpectSaved(const std::string& index) {
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.KWX"}));
        EXPECT_EQ(dir.Read("SYMBOLS.KWX"), index);
    }
    // The rebuild that follows the write-back in the selection.
    std::string IndexAfter() {
        if (IsOpen(symbolFile)) CloseFile(symbolFile);
        RebuildIndex();
        std::string index = dir.Read("SYMBOLS.KWX");
        std::filesystem::remove(dir.Path("SYMBOLS.KWX"));
        return index;
    }
};

// Derives the wanted index from the wanted groups, one entry per manufacturer with the number of
// its models: AUDI with A4 and A6 and BMW with none give AUDI 2 and BMW 0.
std::string IndexOf(const std::vector<Group>& groups) {
    std::vector<std::pair<std::string, int>> entries;
    for (const Group& g : groups) entries.emplace_back(g.name, int(g.models.size()));
    return IndexFileBytes(entries);
}

// --- MergeManufacturers -------------------------------------------------------

struct ManufacturerCase {
    const char* what;
    std::vector<Group> file;
    // No row fills both lists. The test takes the selection letter from add: 'D' if it is empty,
    // 'A' if not.
    std::vector<std::string> add, remove;
    std::vector<Group> want;
};

// The rows vary where the change falls and whether a bare header ends the file. For "delete before
// a last manufacturer without models" the records are AUDI 0, A4 1, BMW 2, M3 3, M5 4 and FORD 5.
// Deleting BMW drops records 2 to 4, so FORD becomes record 2 and must still be written although
// no model follows it.
const ManufacturerCase kManufacturerCases[] = {
    {"add after all",
     {{"AUDI", {"A4"}}, {"BMW", {"M3"}}},
     {"VOLVO"},
     {},
     {{"AUDI", {"A4"}}, {"BMW", {"M3"}}, {"VOLVO", {}}}},
    {"add before all",
     {{"BMW", {"M3"}}, {"FORD", {}}},
     {"ALFA"},
     {},
     {{"ALFA", {}}, {"BMW", {"M3"}}, {"FORD", {}}}},
    {"add two between the same groups",
     {{"AUDI", {"A4", "A6"}}, {"SAAB", {"900"}}},
     {"FORD", "BMW"},
     {},
     {{"AUDI", {"A4", "A6"}}, {"BMW", {}}, {"FORD", {}}, {"SAAB", {"900"}}}},
    {"add to an empty file", {}, {"FORD", "AUDI"}, {}, {{"AUDI", {}}, {"FORD", {}}}},
    {"delete the first", {{"AUDI", {"A4"}}, {"BMW", {"M3"}}}, {}, {"AUDI"}, {{"BMW", {"M3"}}}},
    {"delete a middle group with its models",
     {{"AUDI", {"A4"}}, {"BMW", {"M3", "M5", "Z3"}}, {"FORD", {"KA"}}},
     {},
     {"BMW"},
     {{"AUDI", {"A4"}}, {"FORD", {"KA"}}}},
    {"delete the last, with models",
     {{"AUDI", {"A4"}}, {"BMW", {"M3", "M5"}}},
     {},
     {"BMW"},
     {{"AUDI", {"A4"}}}},
    {"delete the last, without models", {{"AUDI", {"A4"}}, {"BMW", {}}}, {}, {"BMW"}, {{"AUDI", {"A4"}}}},
    {"delete before a last manufacturer without models",
     {{"AUDI", {"A4"}}, {"BMW", {"M3", "M5"}}, {"FORD", {}}},
     {},
     {"BMW"},
     {{"AUDI", {"A4"}}, {"FORD", {}}}},
    {"delete the two before a last manufacturer without models",
     {{"AUDI", {}}, {"BMW", {"M3"}}, {"FIAT", {"UNO"}}, {"FORD", {}}},
     {},
     {"BMW", "FIAT"},
     {{"AUDI", {}}, {"FORD", {}}}},
    {"delete a group and the header closing the file",
     {{"AUDI", {}}, {"BMW", {"M3"}}, {"FORD", {}}},
     {},
     {"BMW", "FORD"},
     {{"AUDI", {}}}},
    {"delete every manufacturer", {{"AUDI", {"A4"}}, {"BMW", {}}}, {}, {"AUDI", "BMW"}, {}},
    {"a model named like a manufacturer",
     {{"AUDI", {"BMW"}}, {"BMW", {"M3"}}, {"FORD", {}}},
     {},
     {"BMW"},
     {{"AUDI", {"BMW"}}, {"FORD", {}}}},
};

TEST_F(WriteBackTest, MergeManufacturers) {
    for (const ManufacturerCase& c : kManufacturerCases) {
        SCOPED_TRACE(c.what);
        Open(SymbolFileBytes(c.file));
        LoadManufacturers(list);
        for (const std::string& name : c.add) InsertSorted(list, {name, ""});
        Mark(c.remove);
        MergeManufacturers(operation, list.head->next, c.add.empty() ? 'D' : 'A');
        EXPECT_EQ(Describe(Result()), Describe(SymbolFileBytes(c.want)));
        EXPECT_EQ(Result(), SymbolFileBytes(c.want));
        ExpectSaved(IndexOf(c.want));
        EXPECT_FALSE(IsOpen(symbolFile));
        EXPECT_EQ(ScriptBells(), 0);
        EXPECT_EQ(IndexAfter(), IndexOf(c.want));
    }
}

// --- MergeNewModels -------------------------------------------------------------

struct ModelCase {
    const char* what;
    std::vector<Group> file;
    std::string manufacturer;
    std::vector<std::string> add;
    std::vector<Group> want;
};

// Here the records behind the group have to make room. In "a manufacturer that had none" BMW is
// record 2 and FORD record 3. M3 and Z3 take places 3 and 4, and FORD with its KA moves to 5 and
// 6.
const ModelCase kModelCases[] = {
    {"before a last manufacturer without models",
     {{"AUDI", {"A4"}}, {"BMW", {}}},
     "AUDI",
     {"A6", "A3"},
     {{"AUDI", {"A3", "A4", "A6"}}, {"BMW", {}}}},
    {"a manufacturer that had none",
     {{"AUDI", {"A4"}}, {"BMW", {}}, {"FORD", {"KA"}}},
     "BMW",
     {"Z3", "M3"},
     {{"AUDI", {"A4"}}, {"BMW", {"M3", "Z3"}}, {"FORD", {"KA"}}}},
    {"the last manufacturer",
     {{"AUDI", {"A4"}}, {"BMW", {"M5"}}},
     "BMW",
     {"M3"},
     {{"AUDI", {"A4"}}, {"BMW", {"M3", "M5"}}}},
    {"the only manufacturer, no models yet", {{"AUDI", {}}}, "AUDI", {"A4"}, {{"AUDI", {"A4"}}}},
    {"old models out of order come out sorted",
     {{"AUDI", {"A8", "A4"}}, {"BMW", {}}},
     "AUDI",
     {"A6"},
     {{"AUDI", {"A4", "A6", "A8"}}, {"BMW", {}}}},
    {"a model named like the manufacturer",
     {{"AUDI", {"BMW"}}, {"BMW", {"M5"}}, {"FORD", {}}},
     "BMW",
     {"M3"},
     {{"AUDI", {"BMW"}}, {"BMW", {"M3", "M5"}}, {"FORD", {}}}},
};

TEST_F(WriteBackTest, MergeNewModels) {
    for (const ModelCase& c : kModelCases) {
        SCOPED_TRACE(c.what);
        Open(SymbolFileBytes(c.file));
        LoadModels(list, c.manufacturer);
        for (const std::string& name : c.add) InsertSorted(list, {name, ModelSymbols(name)});
        MergeNewModels(operation, list.head->next, c.manufacturer);
        EXPECT_EQ(Describe(Result()), Describe(SymbolFileBytes(c.want)));
        EXPECT_EQ(Result(), SymbolFileBytes(c.want));
        ExpectSaved(IndexOf(c.want));
        EXPECT_FALSE(IsOpen(symbolFile));
        EXPECT_EQ(IndexAfter(), IndexOf(c.want));
    }
}

// --- RewriteModelsInPlace -------------------------------------------------------

struct RewriteCase {
    const char* what;
    std::vector<Group> file;
    std::string manufacturer;
    // No row fills both. With remove empty the routine is run as an edit, 'C', and this includes
    // the row that changes nothing.
    std::vector<std::string> remove, edit;
    std::vector<Group> want;  // models in want that were edited carry kNewSymbols
};

// In "delete 3 models" BMW is record 2 and its models are 3 to 7. M3 and X5 refill places 3 and 4,
// FORD moves from 8 to 5, and the file shrinks from 12 records to 9.
const RewriteCase kRewriteCases[] = {
    {"delete 3 models",
     {{"AUDI", {"A4"}}, {"BMW", {"M1", "M3", "M5", "X5", "Z3"}}, {"FORD", {"KA", "PUMA"}}, {"SAAB", {}}},
     "BMW",
     {"M1", "M5", "Z3"},
     {},
     {{"AUDI", {"A4"}}, {"BMW", {"M3", "X5"}}, {"FORD", {"KA", "PUMA"}}, {"SAAB", {}}}},
    {"delete none",
     {{"AUDI", {"A4", "A6"}}, {"BMW", {"M3"}}},
     "AUDI",
     {},
     {},
     {{"AUDI", {"A4", "A6"}}, {"BMW", {"M3"}}}},
    {"delete every model of the last group",
     {{"AUDI", {"A4"}}, {"BMW", {"M3", "M5"}}},
     "BMW",
     {"M3", "M5"},
     {},
     {{"AUDI", {"A4"}}, {"BMW", {}}}},
    {"edit a group stored out of order",
     {{"AUDI", {"A8", "A4", "A6"}}, {"BMW", {"M3"}}},
     "AUDI",
     {},
     {"A6"},
     {{"AUDI", {"A4", "A6", "A8"}}, {"BMW", {"M3"}}}},
    {"a model named like the manufacturer",
     {{"AUDI", {"BMW"}}, {"BMW", {"M3", "M5"}}, {"FORD", {}}},
     "BMW",
     {"M3"},
     {},
     {{"AUDI", {"BMW"}}, {"BMW", {"M5"}}, {"FORD", {}}}},
};

TEST_F(WriteBackTest, RewriteModelsInPlace) {
    for (const RewriteCase& c : kRewriteCases) {
        SCOPED_TRACE(c.what);
        uint64_t before = SymbolFileBytes(c.file).size() / 47;
        Open(SymbolFileBytes(c.file));
        LoadModels(list, c.manufacturer);
        Mark(c.remove);
        for (const std::string& name : c.edit) Entry(name)->record.symbols = kNewSymbols;
        RewriteModelsInPlace(operation, list.head->next, c.manufacturer, c.remove.empty() ? 'C' : 'E');
        std::string want = SymbolFileBytes(c.want);
        for (const std::string& name : c.edit) {
            size_t at = want.find(ModelBytes(name));
            ASSERT_NE(at, std::string::npos);
            want.replace(at, 47, RecordBytes(name, kNewSymbols));
        }
        EXPECT_EQ(Describe(Result()), Describe(want));
        EXPECT_EQ(Result(), want);
        EXPECT_EQ(Result().size() / 47, before - c.remove.size());
        if (c.remove.empty())  // an edit changes no name or count: the index is not touched
            EXPECT_EQ(dir.List(), std::vector<std::string>{"SYMBOLS.AUT"});
        else
            ExpectSaved(IndexOf(c.want));
        EXPECT_EQ(IndexAfter(), IndexOf(c.want));
    }
}

// The rewrite in place exactly as the steps go, on the file's records: the
// unmarked entries refill the group from its first place, then every record
// from (the write position + the number deleted) moves up and the file is
// cut behind the last one moved.
std::string RewriteInPlaceReference(std::string file, size_t headerRecord, SymbolNode* first) {
    // Once the list is used up, pos + deleted is the record just behind the old group, as the list
    // has one entry for each stored model. With the header at record 2, five models and three of
    // them marked, pos ends at 5 and the reading starts at 8.
    size_t pos = headerRecord + 1, deleted = 0;
    for (SymbolNode* p = first; p; p = p->next) {
        if (IsMarked(p->record.name)) {
            ++deleted;
            continue;
        }
        std::string rec = RecordBytes(p->record.name, p->record.symbols);
        // A place at or past the end gets a zero-filled record first, so that the replace has 47
        // bytes to overwrite.
        if (pos * 47 >= file.size()) file.resize((pos + 1) * 47);
        file.replace(pos * 47, 47, rec);
        ++pos;
    }
    // With nothing deleted the read and write positions are equal and nothing has to move.
    if (deleted == 0) return file;
    size_t writePos = pos, readPos = pos + deleted;
    while (readPos * 47 < file.size()) {
        // Moving upwards in the file is sound because the read position stays ahead of the write
        // position by the number deleted, so each record is read before its place is overwritten.
        file.replace(writePos * 47, 47, file.substr(readPos * 47, 47));
        ++writePos;
        ++readPos;
    }
    file.resize(writePos * 47);
    return file;
}

// Bytes past a string's length, as an old writer may have left them.
std::string Soiled(std::string file) {
    for (size_t at = 0; at + 47 <= file.size(); at += 47) {
        // The name's length is at byte 0 and its characters are at 1 to 25; the symbols' length is
        // at byte 26 and their characters are at 27 to 46. FORD has length 4, so bytes 5 to 25 are
        // filled. In a header record the symbols' length is 0 and bytes 27 to 46 are all filled,
        // so a reader has to go by the length to recognise a header.
        for (size_t i = 1 + uint8_t(file[at]); i < 26; ++i) file[at + i] = char(0xEE);
        for (size_t i = 27 + uint8_t(file[at + 26]); i < 47; ++i) file[at + i] = char(0xDD);
    }
    return file;
}

TEST_F(WriteBackTest, RewriteGivesTheInPlaceFileForEveryGroupAndMarking) {
    const std::vector<Group> groups = {{"ALFA", {"A3", "A1", "A2"}},
                                       {"BMW", {}},
                                       {"FIAT", {"F1", "F2", "F3", "F4"}},
                                       {"FORD", {"K"}},
                                       {"SAAB", {"9", "8"}}};
    const std::string file = Soiled(SymbolFileBytes(groups));
    std::mt19937 random(11);
    size_t header = 0;
    for (const Group& g : groups) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(g.name + " round " + std::to_string(round));
            Open(file);
            LoadModels(list, g.name);
            for (SymbolNode* p = list.head->next; p; p = p->next) {
                if (random() % 2) ToggleMark(p->record.name);
                if (random() % 3 == 0) p->record.symbols = kNewSymbols;
            }
            char selection = AnyMarked(list.head) ? 'E' : 'C';
            const std::string want = RewriteInPlaceReference(file, header, list.head->next);
            RewriteModelsInPlace(operation, list.head->next, g.name, selection);
            EXPECT_EQ(Describe(Result()), Describe(want));
            EXPECT_EQ(Result(), want);
        }
        header += 1 + g.models.size();
    }
}

// Records the write-back does not make anew are copied as they were read.
TEST_F(WriteBackTest, UntouchedRecordsKeepTheirBytes) {
    const std::vector<Group> groups = {{"AUDI", {"A4"}}, {"BMW", {"M3"}}, {"FORD", {}}};
    const std::string file = Soiled(SymbolFileBytes(groups));

    Open(file);
    LoadManufacturers(list);
    InsertSorted(list, {"CITROEN", ""});
    MergeManufacturers(operation, list.head->next, 'A');
    EXPECT_EQ(Result(), file.substr(0, 4 * 47) + HeaderBytes("CITROEN") + file.substr(4 * 47));

    Open(file);
    LoadModels(list, "BMW");
    InsertSorted(list, {"Z3", ModelSymbols("Z3")});
    MergeNewModels(operation, list.head->next, "BMW");
    EXPECT_EQ(Result(), file.substr(0, 3 * 47) + ModelBytes("M3") + ModelBytes("Z3") + file.substr(4 * 47));
}

// More than 65,535 records: positions past 16 bits are written where they belong.
TEST_F(WriteBackTest, RewriteBeyondSixteenBitPositions) {
    Group big{"AUDI", {}};
    for (int i = 0; i < 65600; ++i) big.models.push_back("M" + std::to_string(100000 + i));
    const std::vector<Group> groups = {big, {"BMW", {"M1", "M3", "M5"}}, {"FORD", {"KA"}}};
    Open(SymbolFileBytes(groups));
    LoadModels(list, "BMW");
    Mark({"M3"});
    RewriteModelsInPlace(operation, list.head->next, "BMW", 'E');
    EXPECT_EQ(Result(), SymbolFileBytes({big, {"BMW", {"M1", "M5"}}, {"FORD", {"KA"}}}));
}

// The rebuild after a write-back takes the index from what it wrote, and
// reads no block of the data file for it; once the data file is another
// one, it reads that.
TEST_F(WriteBackTest, TheIndexAfterAWriteBackIsTheWrittenFilesOwn) {
    Group big{"AUDI", {}};
    for (int i = 0; i < 70000; ++i) big.models.push_back("M" + std::to_string(100000 + i));
    const std::vector<Group> groups = {big, {"BMW", {"M1"}}, {"FORD", {}}};
    const std::vector<Group> want = {big, {"BMW", {"M1", "M3"}}, {"FORD", {}}};
    dir.Put("SYMBOLS.AUT", SymbolFileBytes(want));
    DisarmFault();
    RebuildIndex();
    const long readingIt = FileCallCount();
    EXPECT_EQ(dir.Read("SYMBOLS.KWX"), IndexOf(want));

    Open(SymbolFileBytes(groups));
    LoadModels(list, "BMW");
    InsertSorted(list, {"M3", ModelSymbols("M3")});
    MergeNewModels(operation, list.head->next, "BMW");
    DisarmFault();
    EXPECT_EQ(IndexAfter(), IndexOf(want));
    EXPECT_LT(FileCallCount(), readingIt - 2) << "the blocks of the data file were read again";

    // Used once: the next rebuild reads the file, whatever it holds now.
    const std::vector<Group> other = {{"SAAB", {"900", "9000"}}};
    dir.Put("SYMBOLS.AUT", SymbolFileBytes(other));
    EXPECT_EQ(IndexAfter(), IndexOf(other));

    // A data file changed between the write-back and the rebuild is read.
    Open(SymbolFileBytes(groups));
    LoadModels(list, "BMW");
    InsertSorted(list, {"M3", ModelSymbols("M3")});
    MergeNewModels(operation, list.head->next, "BMW");
    dir.Put("SYMBOLS.AUT", SymbolFileBytes(other));
    EXPECT_EQ(IndexAfter(), IndexOf(other));
}

// --- the operation: no save without its lock by mistake -----------------------

// Made on a station lock, or by the explicit choice of kUnguardedSave, and
// in no other way; its lock is never changed after. A write-back takes the
// operation: there is no call without it.
static_assert(!std::is_default_constructible_v<OpenOperation>);
static_assert(!std::is_constructible_v<OpenOperation, std::nullptr_t>);
static_assert(!std::is_constructible_v<OpenOperation, const StationLock*>);
static_assert(!std::is_constructible_v<OpenOperation, StationLock>, "a lock that ends with the statement");
static_assert(!std::is_convertible_v<const StationLock&, OpenOperation>);
static_assert(!std::is_convertible_v<UnguardedSave, OpenOperation>);
static_assert(!std::is_copy_assignable_v<OpenOperation>);
static_assert(std::is_constructible_v<OpenOperation, const StationLock&> &&
              std::is_constructible_v<OpenOperation, UnguardedSave>);
template <typename... Args>
constexpr bool kMergesWith = requires(Args... args) { MergeManufacturers(args...); };
static_assert(!kMergesWith<SymbolNode*, char> && kMergesWith<const OpenOperation&, SymbolNode*, char>);

// A write-back under its station lock records the version it writes there,
// the next generation after the one it read, and keeps the file it replaces
// with the words of the operation; each write-back, in turn, on one file.
TEST_F(WriteBackTest, ASaveUnderItsLockRecordsItsVersionAndKeepsTheOldFile) {
    dir.Put("SYMBOLS.AUT", SymbolFileBytes({{"AUDI", {"A4"}}, {"BMW", {"M3", "M5"}}}));
    struct Step {
        const char* words;
        WriteBackResult (*run)(const OpenOperation& operation, SymbolList& list);
    };
    const Step steps[] = {
        {"A add", [](const OpenOperation& operation, SymbolList& list) {
             LoadManufacturers(list);
             InsertSorted(list, {"FORD", ""});
             return MergeManufacturers(operation, list.head->next, 'A');
         }},
        {"B add models", [](const OpenOperation& operation, SymbolList& list) {
             LoadModels(list, "BMW");
             InsertSorted(list, {"Z3", ModelSymbols("Z3")});
             return MergeNewModels(operation, list.head->next, "BMW");
         }},
        {"C edit", [](const OpenOperation& operation, SymbolList& list) {
             LoadModels(list, "BMW");
             list.head->next->record.symbols = kNewSymbols;
             return RewriteModelsInPlace(operation, list.head->next, "BMW", 'C');
         }},
        {"E delete models", [](const OpenOperation& operation, SymbolList& list) {
             LoadModels(list, "BMW");
             ToggleMark(list.head->next->record.name);
             return RewriteModelsInPlace(operation, list.head->next, "BMW", 'E');
         }},
        {"D delete", [](const OpenOperation& operation, SymbolList& list) {
             LoadManufacturers(list);
             ToggleMark(list.head->next->record.name);
             return MergeManufacturers(operation, list.head->next, 'D');
         }},
    };
    uint64_t generation = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.words);
        const std::string before = Result();
        StationLock lock;
        LockHolder holder;
        ASSERT_EQ(TryLockDataFile(lock, "SYMBOLS.AUT", holder), kIoOk);
        OpenOperation locked(lock);
        ASSERT_EQ(ReadSavedVersion(lock, locked.saved), kIoOk);
        ASSERT_EQ(OpenSymbolFile(locked), kIoOk);
        // As the dispatcher has it: what was read, by its contents too.
        locked.read.summed = true;
        locked.read.sum = SumOf(before);
        locked.saved.read = KeptOf(locked.read, before.size(), locked.read.sum);
        locked.words = step.words;
        NewList(list);
        EXPECT_EQ(step.run(locked, list).end, SaveEnd::Saved);
        if (IsOpen(symbolFile)) CloseFile(symbolFile);
        SavedVersion recorded;
        ASSERT_EQ(ReadSavedVersion(lock, recorded), kIoOk);
        UnlockDataFile(lock);
        EXPECT_TRUE(recorded.known);
        EXPECT_FALSE(recorded.pending);
        EXPECT_EQ(recorded.generation, ++generation);
        ASSERT_FALSE(recorded.versions.empty());
        EXPECT_EQ(recorded.versions[0].size, Result().size());
        EXPECT_EQ(recorded.versions[0].sum, SumOf(Result()));
        std::vector<HistoryVersion> kept;
        ASSERT_EQ(ListHistory("SYMBOLS.AUT", kept, "SYMBOLS.KWX"), kIoOk);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept.back().what, step.words);
        std::string keptBytes;
        EXPECT_EQ(ReadWholeFile(kept.back().dataDos, keptBytes), kIoOk);
        EXPECT_EQ(keptBytes, before);
    }
    EXPECT_EQ(Result(), SymbolFileBytes({{"BMW", {"M5", "Z3"}}, {"FORD", {}}}));
}

}  // namespace
