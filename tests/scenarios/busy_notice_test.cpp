// The car symbol utility's busy notices reach the terminal before the long
// work they announce, not at the next key wait (by when they are gone): the
// scripted console keeps every screen presented, and at each presentation
// notes whether SYMBOLS.AUT and SYMBOLS.KWX are still as they were or
// already as the work leaves them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/vehcodes_screens.h"

namespace {

const std::vector<Make> kFord = {{"FORD", {M("ESCORT"), M("TAURUS")}}, {"OPEL", {M("ASTRA")}}};

// The files before and after the run; the forked program reads them as the
// test set them.
std::string oldData, newData, oldIndex, newIndex;

std::string ReadFileText(const char* name) {
    std::string text;
    if (FILE* f = std::fopen(name, "rb")) {
        char block[4096];
        for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
        std::fclose(f);
    }
    return text;
}

std::string Which(const std::string& now, const std::string& before, const std::string& after) {
    return now == before ? "old" : now == after ? "new" : "other";
}

// In the program, in its working directory.
std::string FilesNote() {
    return "data " + Which(ReadFileText("SYMBOLS.AUT"), oldData, newData) + ", index " +
           Which(ReadFileText("SYMBOLS.KWX"), oldIndex, newIndex);
}

bool IsNotice(const ScreenShot& shot, const std::string& title) {
    return Shows(shot, title) && ShotText(shot, 35, 12, 11) == "PLEASE WAIT" && (shot.attr[11][34] & 0x80);
}

bool IsReindexBox(const ScreenShot& shot) {
    return ShotText(shot, 33, 11, 13) == " RE-INDEXING " && ShotText(shot, 29, 12, 13) == "Manufacturer:";
}

std::string Seen(const Presentation& p) {
    std::string what = "other";
    if (Shows(p.shot, " PLEASE WAIT. ")) what = "please wait";
    if (IsNotice(p.shot, "Loading")) what = "loading";
    if (IsNotice(p.shot, "Adding")) what = "adding";
    if (IsReindexBox(p.shot)) what = "re-indexing";
    return what + ": " + p.note;
}

// What was presented while the program worked on the key-th key of the
// script (from 1): after the wait that read it, up to the next wait.
std::vector<std::string> WhileWorkingOn(const RunResult& r, int key) {
    std::vector<std::string> between;
    int waits = 0;
    for (const Presentation& p : r.presented) {
        if (waits == key) {
            if (p.keyWait) break;
            between.push_back(Seen(p));
        }
        waits += p.keyWait;
    }
    return between;
}

// The presentation at the wait that read the key-th key.
const Presentation* AtWaitFor(const RunResult& r, int key) {
    int waits = 0;
    for (const Presentation& p : r.presented)
        if (p.keyWait && ++waits == key) return &p;
    return nullptr;
}

using Seq = std::vector<std::string>;

RunResult RunRecorded(Scenario& s) {
    s.recordPresentations = true;
    s.presentationNote = FilesNote;
    s.Keys('B', "1", Enter, "fiesta", Down, Down, Enter, 'Z');
    return s.Run(VehcodesMain);
}

const int kKeyB = 1, kKeyManufacturer = 3, kKeySave = 12;

// A B that adds one model: the manufacturer's models load under the notice,
// and the save shows "Adding" before either file changes; the data file and
// its index change together, and the re-index box with its names follows.
TEST(BusyNotices, TheSaveShowsAddingBeforeEitherFileChanges) {
    std::vector<Make> want = kFord;
    want[0].models.insert(want[0].models.begin() + 1, M("FIESTA", std::string(20, '-')));
    oldData = DataFile(kFord), newData = DataFile(want);
    oldIndex = IndexFile(kFord), newIndex = IndexFile(want);
    Scenario s;
    s.Put("SYMBOLS.AUT", oldData);
    s.Put("SYMBOLS.KWX", oldIndex);
    RunResult r = RunRecorded(s);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(s.File("SYMBOLS.AUT"), newData);

    EXPECT_EQ(WhileWorkingOn(r, kKeyB), Seq{"please wait: data old, index old"});
    EXPECT_EQ(WhileWorkingOn(r, kKeyManufacturer), Seq{"loading: data old, index old"});
    EXPECT_EQ(WhileWorkingOn(r, kKeySave),
              (Seq{"adding: data old, index old", "re-indexing: data new, index new"}));
    // At the menu that follows both are done.
    const Presentation* menu = AtWaitFor(r, kKeySave + 1);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(Shows(menu->shot, "ENTER ONE OF THE SELECTIONS LISTED ABOVE"));
    EXPECT_EQ(menu->note, "data new, index new");
}

// An index out of step is rebuilt first thing in a selection: the please-
// wait box is presented before the check, the re-index box before the
// rebuild, and the choice of manufacturer then stands on the new index.
TEST(BusyNotices, AStaleIndexIsRebuiltUnderTheNotices) {
    std::vector<Make> stale = kFord;
    stale[1].models.push_back(M("CORSA"));
    std::vector<Make> want = kFord;
    want[0].models.insert(want[0].models.begin() + 1, M("FIESTA", std::string(20, '-')));
    oldData = DataFile(kFord), newData = DataFile(want);
    oldIndex = IndexFile(stale), newIndex = IndexFile(kFord);
    Scenario s;
    s.Put("SYMBOLS.AUT", oldData);
    s.Put("SYMBOLS.KWX", oldIndex);
    RunResult r = RunRecorded(s);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    EXPECT_EQ(WhileWorkingOn(r, kKeyB),
              (Seq{"please wait: data old, index old", "re-indexing: data old, index old"}));
    const Presentation* choice = AtWaitFor(r, kKeyB + 1);
    ASSERT_TRUE(choice);
    EXPECT_TRUE(Shows(choice->shot, "ENTER NUMBER OF MANUFACTURER"));
    EXPECT_EQ(choice->note, "data old, index new");
}

}  // namespace
