// The rows read from a CSV text merged into SYMBOLS.AUT (see csv_merge.h).
//
// Records are looked at as their bytes, as the check and the repair do: a
// record that is kept comes out byte for byte, and a model whose symbols
// change keeps whatever its name's unused bytes held. New records have zero
// bytes past their strings, as EncodeSymbolRecord makes them, so a file the
// program wrote comes back from its own CSV unchanged.
//
// Everything is one pass or a sort: a file of tens of thousands of records
// must not cost time that grows with the square of its size, so the merge
// walks the file's groups and the sorted rows side by side, and builds its
// result in one string reserved up front.
#include "symbols/commands/csv_merge.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "symbols/commands/csv.h"
#include "symbols/data/codes.h"
#include "symbols/data/lists.h"
#include "toolkit/process/memory.h"

namespace {

// A manufacturer's rows, the rows of all entries of one name together,
// sorted by model name; of two rows for one model the later wins. Rows
// that stand together in order already, as an export writes them, are
// used where they are.
struct MakerRows {
    std::string_view name;
    std::vector<const CsvRows::Maker*> entries;  // in the order given
    const CsvRows::Model* inPlace = nullptr;     // `count` rows from here, or
    std::vector<const CsvRows::Model*> sorted;   // the rows put in order
    size_t count = 0;
    const CsvRows::Model& Model(size_t k) const { return inPlace ? inPlace[k] : *sorted[k]; }
};

std::string_view Cut(std::string_view s) { return s.substr(0, std::min(s.size(), kNameCapacity)); }

bool NameBefore(const CsvRows::Model* a, const CsvRows::Model* b) {
    return CompareNames(a->name, b->name) < 0;
}

// A new record: no symbols make a header.
void AppendRecord(std::string& out, std::string_view name, const char* symbols) {
    uint8_t raw[kSymbolRecordSize];
    EncodeSymbolRecord(name, symbols ? std::string_view(symbols, kYears) : std::string_view(), raw);
    out.append(reinterpret_cast<const char*>(raw), kSymbolRecordSize);
}

void AppendModel(std::string& out, const CsvRows::Model& m) { AppendRecord(out, m.name, m.symbols); }

struct FileGroup {
    const uint8_t* header;
    const uint8_t* models;  // `count` records from here
    uint64_t count;
};

}  // namespace

namespace {

// The file's groups, each a header and the models after it; the records
// before the first header stay in front, and their number is the result.
uint64_t FileGroupsOf(const SymbolFileImage& image, std::vector<FileGroup>& groups) {
    const uint64_t records = image.bytes.size() / kSymbolRecordSize;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(image.bytes.data());
    uint64_t front = 0;
    while (front < records && data[front * kSymbolRecordSize + kSymbolsLengthAt] != 0) ++front;
    for (uint64_t i = front; i < records; ++i) {
        const uint8_t* p = data + i * kSymbolRecordSize;
        if (p[kSymbolsLengthAt] == 0)
            groups.push_back(FileGroup{p, p + kSymbolRecordSize, 0});
        else
            ++groups.back().count;
    }
    return front;
}

// The rows by manufacturer, in name order, each manufacturer's rows in
// model order with the later of two rows for one model.
std::vector<MakerRows> MakerRowsOf(const CsvRows& rows) {
    std::vector<const CsvRows::Maker*> order;
    order.reserve(rows.makers.size());
    for (const CsvRows::Maker& m : rows.makers) order.push_back(&m);
    std::stable_sort(order.begin(), order.end(), [](const CsvRows::Maker* a, const CsvRows::Maker* b) {
        return CompareNames(Cut(a->name), Cut(b->name)) < 0;
    });
    std::vector<MakerRows> incoming;
    for (const CsvRows::Maker* m : order) {
        if (incoming.empty() || incoming.back().name != Cut(m->name))
            incoming.push_back(MakerRows{Cut(m->name)});
        MakerRows& in = incoming.back();
        in.entries.push_back(m);
        for (auto [first, end] : m->runs) in.count += end - first;
    }
    for (MakerRows& in : incoming) {
        // A text exported from a file comes in order already; only one
        // that is not needs the sort, and only then can two rows name one
        // model.
        auto inOrder = [](const CsvRows::Model& a, const CsvRows::Model& b) {
            return CompareNames(a.name, b.name) < 0;
        };
        if (in.entries.size() == 1 && in.entries[0]->runs.size() == 1) {
            const CsvRows::Model* first = &rows.models[in.entries[0]->runs[0].first];
            if (in.entries[0]->inOrder ||
                std::adjacent_find(first, first + in.count, std::not_fn(inOrder)) == first + in.count) {
                in.inPlace = first;
                continue;
            }
        }
        auto& ms = in.sorted;
        ms.reserve(in.count);
        for (const CsvRows::Maker* m : in.entries)
            for (auto [first, end] : m->runs)
                for (size_t k = first; k < end; ++k) ms.push_back(&rows.models[k]);
        std::stable_sort(ms.begin(), ms.end(), NameBefore);
        size_t kept = 0;
        for (size_t k = 0; k < ms.size(); ++k) {
            if (kept > 0 && ms[kept - 1]->name == ms[k]->name)
                ms[kept - 1] = ms[k];
            else
                ms[kept++] = ms[k];
        }
        ms.resize(kept);
        in.count = kept;
    }
    return incoming;
}

using GroupsByName = std::unordered_map<std::string_view, const FileGroup*>;

// Whether the merged file keeps within the limits of manufacturers and of
// models in a group; the rows that would pass them go to `faults`, met in
// the order the rows were given.
bool WithinLimits(const std::vector<FileGroup>& groups, const GroupsByName& groupNamed, const CsvRows& rows,
                  const std::vector<MakerRows>& incoming, std::vector<std::string>& faults) {
    uint64_t makerCount = groups.size();
    std::unordered_set<std::string_view> counted;
    for (const CsvRows::Maker& m : rows.makers) {
        std::string_view name = Cut(m.name);
        if (groupNamed.count(name) || !counted.insert(name).second) continue;
        if (++makerCount == uint64_t(kMaxManufacturers) + 1) {
            faults.push_back(std::to_string(m.line) + ": manufacturer " + NameText(name) + " would be number " +
                             std::to_string(makerCount) + ", over " + std::to_string(kMaxManufacturers));
            break;
        }
    }
    bool over = makerCount > uint64_t(kMaxManufacturers);
    for (const MakerRows& in : incoming) {
        auto g = groupNamed.find(in.name);
        uint64_t have = g == groupNamed.end() ? 0 : g->second->count;
        if (have + in.count <= kMaxModels) continue;
        std::unordered_set<std::string_view> names;
        for (uint64_t k = 0; k < have; ++k)
            names.insert(RecordBytes{g->second->models + k * kSymbolRecordSize}.view());
        bool done = false;
        for (size_t e = 0; e < in.entries.size() && !done; ++e) {
            for (auto [first, end] : in.entries[e]->runs) {
                for (size_t r = first; r < end && !done; ++r) {
                    const CsvRows::Model& model = rows.models[r];
                    if (!names.insert(model.name).second || names.size() <= kMaxModels) continue;
                    faults.push_back(std::to_string(model.line) + ": model " + NameText(model.name) + " of " +
                                     NameText(in.name) + " would be number " + GroupedNumber(names.size()) +
                                     ", over " + GroupedNumber(kMaxModels));
                    done = over = true;
                }
                if (done) break;
            }
        }
    }
    return !over;
}

// A manufacturer that the file does not have, with its models.
void AppendNewGroup(std::string& out, const MakerRows& in, MergeCounts& counts) {
    AppendRecord(out, in.name, nullptr);
    ++counts.makersAdded;
    for (size_t k = 0; k < in.count; ++k) AppendModel(out, in.Model(k));
    counts.modelsAdded += in.count;
}

// A group of the file with the rows of its manufacturer: new models in
// their places, a model's symbols replaced by its row's.
void AppendMergedGroup(std::string& out, const FileGroup& g, const MakerRows& in, MergeCounts& counts) {
    out.append(reinterpret_cast<const char*>(g.header), kSymbolRecordSize);
    size_t k = 0;
    for (uint64_t i = 0; i < g.count; ++i) {
        const uint8_t* p = g.models + i * kSymbolRecordSize;
        std::string_view name = RecordBytes{p}.view();
        for (; k < in.count && CompareNames(in.Model(k).name, name) < 0; ++k) {
            AppendModel(out, in.Model(k));
            ++counts.modelsAdded;
        }
        size_t at = out.size();
        out.append(reinterpret_cast<const char*>(p), kSymbolRecordSize);
        if (k < in.count && in.Model(k).name == name) {
            const char* symbols = in.Model(k).symbols;
            char* held = out.data() + at + kSymbolsLengthAt + 1;
            if (std::memcmp(held, symbols, kYears) != 0) {
                std::memcpy(held, symbols, kYears);
                ++counts.modelsChanged;
            }
            ++k;
        }
    }
    for (; k < in.count; ++k) {
        AppendModel(out, in.Model(k));
        ++counts.modelsAdded;
    }
}

}  // namespace

std::string MergeCsvRows(const SymbolFileImage& image, const CsvRows& rows, MergeCounts& counts,
                         std::vector<std::string>& faults) {
    counts = MergeCounts{};
    std::vector<FileGroup> groups;
    const uint64_t front = FileGroupsOf(image, groups);
    GroupsByName groupNamed;
    for (const FileGroup& g : groups) groupNamed.emplace(RecordBytes{g.header}.view(), &g);
    std::vector<MakerRows> incoming = MakerRowsOf(rows);
    if (!WithinLimits(groups, groupNamed, rows, incoming, faults)) return "";

    // At most every row and every manufacturer added: the result never
    // grows, and so is never copied, on its way.
    size_t rowsGiven = 0;
    for (const MakerRows& in : incoming) rowsGiven += in.count;
    std::string out;
    ReserveLarge(out, image.bytes.size() + (rowsGiven + incoming.size()) * kSymbolRecordSize);
    out.append(image.bytes, 0, size_t(front * kSymbolRecordSize));
    size_t gi = 0, ii = 0;
    while (gi < groups.size() || ii < incoming.size()) {
        int order = gi == groups.size()     ? 1
                    : ii == incoming.size() ? -1
                                            : CompareNames(RecordBytes{groups[gi].header}.view(), incoming[ii].name);
        if (order < 0) {
            const FileGroup& g = groups[gi++];
            out.append(reinterpret_cast<const char*>(g.header), size_t(g.count + 1) * kSymbolRecordSize);
        } else if (order > 0) {
            AppendNewGroup(out, incoming[ii++], counts);
        } else {
            AppendMergedGroup(out, groups[gi++], incoming[ii++], counts);
        }
    }
    const uint64_t records = image.bytes.size() / kSymbolRecordSize;
    out.append(image.bytes, size_t(records * kSymbolRecordSize));
    return out;
}
