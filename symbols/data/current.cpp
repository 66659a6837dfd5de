// Whether a read is of the current version, and the wait (see current.h).
#include "symbols/data/current.h"

#include <chrono>
#include <thread>

namespace {

constexpr int64_t kSettleMs = 5000;
constexpr int kPauseMs = 100;

}  // namespace

Agreement CompareWithSaved(const SavedVersion& saved, bool exists, uint64_t size, uint64_t sum) {
    if (!saved.known) return Agreement::Current;
    const SavedVersion::Kept seen{size, sum};
    if (exists && saved.versions[0] == seen) return Agreement::Current;
    // A pending save that was to make the file anew had nothing before it.
    bool beforeIt = saved.versions.size() > 1 ? exists && saved.versions[1] == seen : !exists;
    if (saved.pending && beforeIt) return Agreement::BeforePending;
    if (!exists) return Agreement::NotYet;  // a save left one: not seen here yet
    for (const SavedVersion::Kept& older : saved.versions)
        if (older == seen) return Agreement::NotYet;
    // None that the last saves left: put there by other means, or a view
    // older still; taken as it stands once the wait has not changed it.
    return Agreement::Unrecorded;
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
    keep({size, sum});
    keep(startedFrom.read);
    for (const SavedVersion::Kept& older : startedFrom.versions) keep(older);
    return next;
}

int64_t SettleClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool SettlingOver(int64_t startedMs) { return SettleClockMs() - startedMs >= kSettleMs; }

void SettlePause() { std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs)); }
