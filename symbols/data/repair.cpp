// The repair of SYMBOLS.AUT (see repair.h): the records looked at as their
// bytes, those kept passed through byte for byte.
#include "symbols/data/repair.h"

#include <algorithm>
#include <unordered_map>

#include "symbols/data/codes.h"
#include "symbols/data/lists.h"

namespace {

int Compare(const std::string& a, const std::string& b) { return CompareNames(a, b); }

// A change, found at record `i`.
void Change(Repair& out, uint64_t i, std::string what) {
    out.changes.push_back(Finding{kDataFile, i, std::move(what), false});
}

// Record `i` kept aside, in SYMBOLS.BAD.
void ToBad(Repair& out, const SymbolFileImage& image, uint64_t i) {
    out.bad.append(image.bytes, size_t(i * kSymbolRecordSize), kSymbolRecordSize);
}

const std::string kToBad = std::string(": to ") + kBadFile;

// A manufacturer of the file, its header record and its models', in file
// order; a manufacturer met again gathers its models under the first.
struct Group {
    std::string name;
    uint64_t header;
    std::vector<uint64_t> models;
};

// The records placed in their manufacturers' groups, in one pass; what
// cannot be placed goes to SYMBOLS.BAD.
std::vector<Group> GatherGroups(const SymbolFileImage& image, Repair& out) {
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> byName;
    long current = -1;
    bool orphaned = false;                 // the models of a manufacturer that went to SYMBOLS.BAD
    std::string previous;
    for (uint64_t i = 0; i < image.records; ++i) {
        RecordBytes r = RecordAt(image, i);
        std::string fault = LayoutFault(r.p);
        if (!fault.empty()) {
            Change(out, i, fault + kToBad);
            ToBad(out, image, i);
            continue;
        }
        std::string name = r.name();
        if (r.header()) {
            if (Unmarkable(name)) {
                Change(out, i, MarkFault(name) + ": the manufacturer and its models" + kToBad.substr(1));
                ToBad(out, image, i);
                current = -1;
                orphaned = true;
                continue;
            }
            orphaned = false;
            if (!groups.empty() && Compare(name, previous) < 0)
                Change(out, i,
                       "manufacturer " + NameText(name) + " out of order, after " + NameText(previous) +
                           ": put in its place");
            previous = name;
            auto [it, fresh] = byName.emplace(name, groups.size());
            if (fresh) {
                groups.push_back(Group{name, i, {}});
            } else {
                Change(out, i, "manufacturer " + NameText(name) + " again, first at record " +
                                   std::to_string(groups[it->second].header) + ": its models merged there");
            }
            current = long(it->second);
            continue;
        }
        if (current < 0) {
            Change(out, i, std::string(orphaned ? "model of that manufacturer" : "model before the first manufacturer") +
                               kToBad);
            ToBad(out, image, i);
            continue;
        }
        std::vector<std::string> codes = CodeFaults(r);
        if (!codes.empty() || Unmarkable(name)) {
            Change(out, i, (codes.empty() ? MarkFault(name) : codes.front()) + kToBad);
            ToBad(out, image, i);
            continue;
        }
        groups[size_t(current)].models.push_back(i);
    }
    return groups;
}

// A group written out: its header, then its models in name order, a model
// named twice kept once (the first), the other to SYMBOLS.BAD unless it is
// the same.
void PutGroup(const SymbolFileImage& image, const Group& g, Repair& out) {
    out.data.append(image.bytes, size_t(g.header * kSymbolRecordSize), kSymbolRecordSize);
    std::vector<std::pair<std::string, uint64_t>> models;
    for (uint64_t i : g.models) models.emplace_back(RecordAt(image, i).name(), i);
    // A model out of place in the file, as the check sees it.
    for (size_t m = 1; m < models.size(); ++m)
        if (Compare(models[m].first, models[m - 1].first) < 0)
            Change(out, models[m].second,
                   "model " + NameText(models[m].first) + " out of order in " + NameText(g.name) + ": put in its place");
    std::stable_sort(models.begin(), models.end(),
                     [](const auto& a, const auto& b) { return Compare(a.first, b.first) < 0; });
    for (size_t m = 0; m < models.size(); ++m) {
        uint64_t i = models[m].second;
        size_t first = m;
        while (first > 0 && models[first - 1].first == models[m].first) --first;
        if (first == m) {
            out.data.append(image.bytes, size_t(i * kSymbolRecordSize), kSymbolRecordSize);
            continue;
        }
        uint64_t kept = models[first].second;
        std::string what = "model " + NameText(models[m].first) + " again in " + NameText(g.name) +
                           ", first at record " + std::to_string(kept);
        if (RecordAt(image, kept).symbols() == RecordAt(image, i).symbols()) {
            Change(out, i, what + ", same symbols: dropped");
        } else {
            Change(out, i, what + ", other symbols: the first kept, this one" + kToBad.substr(1));
            ToBad(out, image, i);
        }
    }
}

}  // namespace

Repair RepairSymbolFile(const SymbolFileImage& image) {
    Repair out;
    std::vector<Group> groups = GatherGroups(image, out);
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return Compare(a.name, b.name) < 0; });
    for (const Group& g : groups) PutGroup(image, g, out);
    if (size_t tail = image.bytes.size() % kSymbolRecordSize) {
        Change(out, image.records, CutShortFault(tail, kSymbolRecordSize) + kToBad);
        out.bad.append(image.bytes, size_t(image.records * kSymbolRecordSize), tail);
    }
    std::stable_sort(out.changes.begin(), out.changes.end(),
                     [](const Finding& a, const Finding& b) { return a.record < b.record; });
    return out;
}
