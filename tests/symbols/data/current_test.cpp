// Whether a read is the version the last save recorded, case by case, and
// the versions a save records after it.
#include <gtest/gtest.h>

#include "symbols/data/current.h"
#include "toolkit/storage/version.h"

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

// The versions as the saves left them: contents, inode, time of change
// (seconds). A client that lags shows an older one exactly so.
constexpr int64_t kS = 1000000000;
const SavedVersion::Kept kLast{100, 1, 11, 300 * kS}, kBefore{90, 2, 12, 200 * kS}, kOlder{80, 3, 13, 100 * kS};

SeenVersion Seen(const SavedVersion::Kept& as, uint64_t inode, int64_t changedNs) {
    return {true, as.size, as.sum, inode, changedNs};
}
SeenVersion AsLeft(const SavedVersion::Kept& as) { return Seen(as, as.inode, as.changedNs); }

TEST(Current, EachReadAgainstTheRecord) {
    const SavedVersion::Kept other{70, 4};
    const SeenVersion none{};
    struct Case {
        const char* what;
        SavedVersion saved;
        SeenVersion seen;
        Agreement local, network;  // on a local disk, where clients cache
    };
    const SavedVersion three = Recorded(false, {kLast, kBefore, kOlder});
    const Case cases[] = {
        {"nothing recorded", SavedVersion{}, Seen(other, 5, 0), Agreement::Current, Agreement::Current},
        {"nothing recorded, no file", SavedVersion{}, none, Agreement::Current, Agreement::Current},
        {"the last save", three, AsLeft(kLast), Agreement::Current, Agreement::Current},
        {"the last save's contents, another file", three, Seen(kLast, 99, 400 * kS), Agreement::Current,
         Agreement::Current},
        {"the one before it, as it was left", three, AsLeft(kBefore), Agreement::Outside, Agreement::Behind},
        {"an older one, as it was left", three, AsLeft(kOlder), Agreement::Outside, Agreement::Behind},
        {"a client's view that refreshed the unlinked file's time", three, Seen(kBefore, 12, 300 * kS + 1),
         Agreement::Outside, Agreement::Behind},
        // A restore: the contents of an older save in another file, or in
        // the last save's own file (cp onto it), or in a new file that got
        // the old inode number back (tar -x), changed after the last save.
        {"restored into a new file", three, Seen(kBefore, 77, 500 * kS), Agreement::Outside, Agreement::Outside},
        {"restored onto the last save's file", three, Seen(kBefore, 11, 500 * kS), Agreement::Outside,
         Agreement::Outside},
        {"restored into the old inode number", three, Seen(kBefore, 12, 500 * kS), Agreement::Outside,
         Agreement::Outside},
        {"no file where a save left one", three, none, Agreement::Outside, Agreement::MaybeBehind},
        {"one no save left", three, Seen(other, 5, 400 * kS), Agreement::Outside, Agreement::Outside},
        {"the same size, another sum", Recorded(false, {kLast}), Seen({100, 7}, 11, 300 * kS), Agreement::Outside,
         Agreement::Outside},
        // An earlier release kept no identity.
        {"an older one, not known as it was left", Recorded(false, {{100, 1}, {90, 2}}), Seen({90, 2}, 12, 0),
         Agreement::Outside, Agreement::MaybeBehind},
        {"a forged record", Recorded(false, {{47, 0}}), AsLeft(kLast), Agreement::Outside, Agreement::Outside},
        {"pending, renamed", Recorded(true, {kLast, kBefore, kOlder}), AsLeft(kLast), Agreement::Current,
         Agreement::Current},
        {"pending, not renamed", Recorded(true, {kLast, kBefore, kOlder}), AsLeft(kBefore), Agreement::BeforePending,
         Agreement::BeforePending},
        {"pending, an older one", Recorded(true, {kLast, kBefore, kOlder}), AsLeft(kOlder), Agreement::Outside,
         Agreement::Behind},
        {"pending, to make the file anew", Recorded(true, {kLast}), none, Agreement::BeforePending,
         Agreement::BeforePending},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareWithSaved(c.saved, c.seen, false), c.local) << c.what << ", on a local disk";
        EXPECT_EQ(CompareWithSaved(c.saved, c.seen, true), c.network) << c.what << ", where clients cache";
    }
}

// The wait: none on a local disk; on a network file system a view that
// lags is waited for and then refused, one that may lag is waited for and
// then taken.
TEST(Current, TheWaitIsForANetworkFileSystemOnly) {
    int looks = 0;
    auto always = [&](Agreement a) {
        return [&looks, a] {
            ++looks;
            return a;
        };
    };
    EXPECT_EQ(AwaitCurrent(false, always(Agreement::Outside)), Settled::Outside);
    EXPECT_EQ(looks, 1);
    looks = 0;
    EXPECT_EQ(AwaitCurrent(false, always(Agreement::BeforePending)), Settled::AsItStands);
    EXPECT_EQ(looks, 1);
    looks = 0;
    SetSettleWait(300);
    int64_t started = SettleClockMs();
    EXPECT_EQ(AwaitCurrent(true, always(Agreement::Behind)), Settled::Refused);
    EXPECT_GT(looks, 1);
    EXPECT_TRUE(SettlingOver(started));
    int caughtUp = 0;
    EXPECT_EQ(AwaitCurrent(true, [&] { return ++caughtUp < 3 ? Agreement::Behind : Agreement::Current; }),
              Settled::Current);
    SetSettleWait(-1);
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
