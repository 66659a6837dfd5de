// Whether a read is the version the last save recorded, case by case, and
// the versions a save records after it.
#include "symbols/data/current.h"

#include <gtest/gtest.h>

namespace {

// The generation is fixed at 9, which the save test relies on when it expects 10. The versions go
// in newest first, and read keeps its default, so a test that calls NextVersion sets it
// afterwards.
SavedVersion Recorded(bool pending, std::vector<SavedVersion::Kept> versions) {
    SavedVersion v;
    v.known = true;
    v.generation = 9;
    v.pending = pending;
    v.versions = std::move(versions);
    return v;
}

TEST(Current, EachReadAgainstTheRecord) {
    // The first three are used as list entries, newest to oldest. The fourth is never put in a
    // list, so it stands for a file that no save left.
    const SavedVersion::Kept last{100, 1}, before{90, 2}, older{80, 3}, other{70, 4};
    struct Case {
        const char* what;
        SavedVersion saved;
        bool exists;
        SavedVersion::Kept read;
        Agreement want;
    };
    // The pending flag changes what a match with the second entry means: {90, 2} gives NotYet
    // without it and BeforePending with it, while the third entry gives NotYet either way. Size
    // and sum must both match, so {100, 7} is not taken for {100, 1}.
    const Case cases[] = {
        {"nothing recorded", SavedVersion{}, true, other, Agreement::Current},
        {"nothing recorded, no file", SavedVersion{}, false, {}, Agreement::Current},
        {"the last save", Recorded(false, {last, before, older}), true, last, Agreement::Current},
        {"the one before it", Recorded(false, {last, before, older}), true, before, Agreement::NotYet},
        {"an older one", Recorded(false, {last, before, older}), true, older, Agreement::NotYet},
        {"no file where a save left one", Recorded(false, {last, before}), false, {}, Agreement::NotYet},
        {"one no save left", Recorded(false, {last, before}), true, other, Agreement::Unrecorded},
        {"the same size, another sum", Recorded(false, {last}), true, {100, 7}, Agreement::Unrecorded},
        {"pending, renamed", Recorded(true, {last, before, older}), true, last, Agreement::Current},
        {"pending, not renamed", Recorded(true, {last, before, older}), true, before, Agreement::BeforePending},
        {"pending, an older one", Recorded(true, {last, before, older}), true, older, Agreement::NotYet},
        {"pending, to make the file anew", Recorded(true, {last}), false, {}, Agreement::BeforePending},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareWithSaved(c.saved, c.exists, c.read.size, c.read.sum), c.want) << c.what;
}

TEST(Current, ASaveRecordsWhatItWroteThenWhatItWasBuiltOn) {
    SavedVersion started = Recorded(false, {{100, 1}, {90, 2}, {80, 3}, {70, 4}, {60, 5}, {50, 6}});
    // The file read is already the newest entry, so it must not be listed twice: {110, 9} goes in
    // front, {100, 1} moves to second, and {50, 6} drops off to keep six entries.
    started.read = {100, 1};
    SavedVersion next = NextVersion(started, 110, 9);
    EXPECT_TRUE(next.known);
    EXPECT_FALSE(next.pending);
    EXPECT_EQ(next.generation, 10u);
    EXPECT_EQ(next.versions, (std::vector<SavedVersion::Kept>{{110, 9}, {100, 1}, {90, 2}, {80, 3}, {70, 4}, {60, 5}}));

    // Built on a file no save left (taken as it stands): that comes next.
    started.read = {75, 8};
    // Here two entries go in front, so both {60, 5} and {50, 6} drop off.
    next = NextVersion(started, 110, 9);
    EXPECT_EQ(next.versions, (std::vector<SavedVersion::Kept>{{110, 9}, {75, 8}, {100, 1}, {90, 2}, {80, 3}, {70, 4}}));

    // The first save that records anything.
    SavedVersion none;
    none.read = {47, 5};
    next = NextVersion(none, 94, 6);
    EXPECT_EQ(next.generation, 1u);
    EXPECT_EQ(next.versions, (std::vector<SavedVersion::Kept>{{94, 6}, {47, 5}}));
}

}  // namespace
