// Whether a read is of the current version, and the wait (see current.h).
#include "symbols/data/current.h"

#include <chrono>
#include <thread>

#include "toolkit/host/settings.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/version.h"

namespace {

int64_t settleMs = -1;  // -1: the [network] settle setting (5 s)
constexpr int kPauseMs = 100;

}  // namespace

// A client's view of an earlier save shows the time of change that save
// left, at most; a file changed since shows a later one. The times are the
// server's, but the last save may have read its own a moment early.
constexpr int64_t kChangeSlackNs = 2000000000;

SeenVersion SeenOf(const FileVersion& read, bool exists, uint64_t size, uint64_t sum) {
    SeenVersion seen;
    seen.exists = exists;
    seen.size = size;
    seen.sum = sum;
    if (exists && read.exists) {
        seen.inode = read.identity.inode;
        seen.changedNs = read.changedNs;
    }
    return seen;
}

Agreement CompareWithSaved(const SavedVersion& saved, const SeenVersion& seen, bool clientsCache) {
    if (!saved.known || saved.versions.empty()) return Agreement::Current;
    const SavedVersion::Kept contents{seen.size, seen.sum};
    const SavedVersion::Kept& last = saved.versions[0];
    if (seen.exists && last == contents) return Agreement::Current;
    // A pending save that was to make the file anew had nothing before it.
    bool beforeIt = saved.versions.size() > 1 ? seen.exists && saved.versions[1] == contents : !seen.exists;
    if (saved.pending && beforeIt) return Agreement::BeforePending;
    // On a local disk what is read is the file: any other is a change.
    if (!clientsCache) return Agreement::Outside;
    if (!seen.exists) return Agreement::MaybeBehind;  // a save left one: not seen here yet, or deleted
    for (size_t i = 1; i < saved.versions.size(); ++i) {
        const SavedVersion::Kept& older = saved.versions[i];
        if (!(older == contents)) continue;
        if (older.inode == 0 || last.changedNs == 0) return Agreement::MaybeBehind;  // not known as it was left
        if (older.inode == seen.inode && seen.changedNs <= last.changedNs + kChangeSlackNs) return Agreement::Behind;
    }
    return Agreement::Outside;
}

SavedVersion NextVersion(const SavedVersion& startedFrom, uint64_t size, uint64_t sum) {
    SavedVersion next;
    next.known = true;
    next.generation = startedFrom.known ? startedFrom.generation + 1 : 1;
    // What it writes, what it was built on, then what was recorded before.
    auto keep = [&](const SavedVersion::Kept& v) {
        if (next.versions.size() >= kVersionsKept) return;
        for (const SavedVersion::Kept& kept : next.versions)
            if (kept == v) return;
        next.versions.push_back(v);
    };
    keep({size, sum});  // its identity is added once the new file stands at the name
    keep(startedFrom.read);
    for (const SavedVersion::Kept& older : startedFrom.versions) keep(older);
    return next;
}

int64_t SettleClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SettlingOver(int64_t startedMs) {
    const int64_t wait = settleMs >= 0 ? settleMs : CurrentSettings().settleWaitMs;
    return SettleClockMs() - startedMs >= wait;
}

void SetSettleWait(int64_t ms) { settleMs = ms; }

void SettlePause() { std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs)); }
