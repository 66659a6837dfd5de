// The check of SYMBOLS.AUT and SYMBOLS.KWX, and the findings' words (see
// check.h).
#include "symbols/data/check.h"

#include <algorithm>
#include <unordered_map>

#include "symbols/data/codes.h"
#include "symbols/data/index.h"
#include "symbols/data/lists.h"
#include "symbols/data/records.h"

namespace {

// Walks the data file record by record and the index entry by entry, and gathers each departure as
// a Finding instead of stopping at the first. CheckSymbolFile passes the records to one Checking,
// whose Header and Model methods carry the current group, its counts and the names seen from one
// record to the next, so records must arrive in file order. CheckIndexFile works apart from that:
// it builds the wanted index from the same image with IndexBytesFor and compares the two by
// position. The Fault functions only word a finding; their callers decide whether there is one.
int Compare(const std::string& a, const std::string& b) { return CompareNames(a, b); }

}  // namespace

std::vector<std::string> CodeFaults(RecordBytes r) {
    std::vector<std::string> out;
    // Nearly every record is sound: all twenty looked at before any is
    // judged, without a branch for each. The check of 600,000 records
    // takes 13.9 ms so, 16.5 a code at a time (bench/commands_vs_cp.sh:
    // at most 2.5 times cp of the file, which takes 7.5 to 8 ms).
    bool sound = true;
    for (int y = 0; y < kYears; ++y) sound &= IsSymbolCode(r.p[kSymbolsLengthAt + 1 + size_t(y)]);
    if (sound) return out;
    for (int y = 0; y < kYears; ++y) {
        uint8_t b = r.p[kSymbolsLengthAt + 1 + size_t(y)];
        if (!IsSymbolCode(b))
            out.push_back(CodeFault(kFirstYear + y, b));
    }
    return out;
}

// The empty test comes first because name[0] may not be read in an empty view.
bool Unmarkable(std::string_view name) { return !name.empty() && (uint8_t(name[0]) > 127 || name[0] == 0); }

// Needs a name for which Unmarkable is true: an empty one has no first byte to read, and any first
// byte but 0 is worded as above 127.
std::string MarkFault(std::string_view name) {
    if (name[0] == 0) return "name begins with byte 0, which cannot be marked for deletion";
    return "name begins with byte " + std::to_string(uint8_t(name[0])) + ", above 127";
}

std::string NameLengthFault(uint8_t length) {
    return "name length " + std::to_string(length) + ", over " + std::to_string(kNameCapacity);
}

// For a length already known to be wrong. With a capacity of 20, 30 gives "over 20", while 7 gives
// "neither 0 (manufacturer) nor 20 (model)".
std::string SymbolsLengthFault(uint8_t length) {
    const std::string model = std::to_string(kSymbolsCapacity);
    return "symbols length " + std::to_string(length) +
           (length > kSymbolsCapacity ? ", over " + model : ", neither 0 (manufacturer) nor " + model + " (model)");
}

std::string CodeFault(int year, uint8_t byte) {
    return "symbol for " + std::to_string(year) + " is byte " + std::to_string(byte) + ", not a symbol code";
}

std::string CutShortFault(size_t tail, uint32_t recordSize) {
    return "cut short, " + std::to_string(tail) + " of " + std::to_string(recordSize) + " bytes";
}

// The symbols length is judged first, so a record with both lengths wrong is reported for that one
// alone.
std::string LayoutFault(const uint8_t* record) {
    uint8_t s = record[kSymbolsLengthAt];
    if (s != 0 && s != kSymbolsCapacity) return SymbolsLengthFault(s);
    if (record[kNameAt] > kNameCapacity) return NameLengthFault(record[kNameAt]);
    return "";
}

std::string FindingLine(const Finding& f) {
    if (f.record == kWholeFile) return std::string(f.file) + ": " + f.what;
    return std::string(f.file) + ": record " + std::to_string(f.record) + ": " + f.what;
}

namespace {

// A check under way: what the records so far leave for the next.
struct Checking {
    const SymbolFileImage& image;
    std::vector<Finding> out;
    std::unordered_map<std::string, uint64_t> makers;
    // The models of the group in hand, by name: needed only once the group
    // is out of strict order, since in order a name twice stands side by side.
    std::unordered_map<std::string_view, uint64_t> models;
    bool modelsKept = false;
    std::string group;
    std::string_view previousModel;
    uint64_t groupStart = 0;
    bool inGroup = false, anyModel = false;
    uint64_t makerCount = 0, modelCount = 0;

    void Add(uint64_t i, std::string what, bool unsafe = false) {
        out.push_back(Finding{kDataFile, i, std::move(what), unsafe});
    }

    void Header(uint64_t i, std::string_view view) {
        std::string name(view);
        // Equality rather than "greater" reports the excess once, at the first header over the
        // limit. Repeated names count too.
        if (++makerCount == uint64_t(kMaxManufacturers) + 1)
            Add(i, "manufacturer number " + std::to_string(makerCount) + ", over " + std::to_string(kMaxManufacturers));
        // emplace leaves an existing entry alone, so a third occurrence still points to the first
        // record.
        auto [first, fresh] = makers.emplace(name, i);
        if (!fresh)
            Add(i, "manufacturer " + NameText(name) + " again, first at record " + std::to_string(first->second), true);
        // The comparison is with the header just before, not the highest so far: in A, C, B, D
        // only B is reported. An equal name was already reported as a repeat.
        if (inGroup && Compare(name, group) < 0)
            Add(i, "manufacturer " + NameText(name) + " out of order, after " + NameText(group), true);
        group = name;
        inGroup = true;
        models.clear();
        modelsKept = false;
        anyModel = false;
        modelCount = 0;
        groupStart = i + 1;
    }

    // The record where the model's name was first given in the group, or
    // `i` for a new name.
    uint64_t FirstOfName(uint64_t i, std::string_view view, int order) {
        if (order <= 0 && !modelsKept) {
            // The first step out of strict order: from here on every name is looked up.
            for (uint64_t k = groupStart; k < i; ++k)
                if (RecordAt(image, k).model()) models.emplace(RecordAt(image, k).view(), k);
            modelsKept = true;
        }
        if (!modelsKept) return i;
        auto [it, fresh] = models.emplace(view, i);
        return fresh ? i : it->second;
    }

    void Model(uint64_t i, RecordBytes r, std::string_view view) {
        if (!inGroup) Add(i, i == 0 ? "the first record is a model, not a manufacturer" : "model before the first manufacturer");
        for (std::string& fault : CodeFaults(r)) Add(i, fault);
        // Reported once a group, since Header sets the count back to 0.
        if (++modelCount == kMaxModels + 1)
            Add(i, "model number " + GroupedNumber(kMaxModels + 1) + " of " + NameText(group) + ", over " +
                       GroupedNumber(kMaxModels));
        // A group's first model counts as in order; the last name of the group before must not be
        // compared with it.
        int order = anyModel ? CompareNames(view, previousModel) : 1;
        if (uint64_t first = FirstOfName(i, view, order); first != i) {
            bool same = RecordAt(image, first).symbols() == r.symbols();
            Add(i, "model " + NameText(view) + " again in " + NameText(group) + ", first at record " +
                       std::to_string(first) + (same ? "" : ", other symbols"), true);
        }
        // In A, B, A the last model is reported twice, as a repeat and as out of order. Unlike a
        // manufacturer out of order, this finding is not marked unsafe.
        if (order < 0)
            Add(i, "model " + NameText(view) + " out of order in " + NameText(group) + ", after " +
                       NameText(previousModel));
        previousModel = view;
        anyModel = true;
    }
};

}  // namespace

std::vector<Finding> CheckSymbolFile(const SymbolFileImage& image) {
    Checking c{image};
    for (uint64_t i = 0; i < image.records; ++i) {
        RecordBytes r = RecordAt(image, i);
        if (r.nameLength() > kNameCapacity) c.Add(i, NameLengthFault(r.nameLength()));
        if (!r.header() && !r.model()) {
            c.Add(i, SymbolsLengthFault(r.symbolsLength()));
            // Such a record leaves no trace in the state: it is not counted, and the next model is
            // compared with the one before it.
            continue;
        }
        std::string_view view = r.view();
        if (Unmarkable(view)) c.Add(i, MarkFault(view), true);
        if (r.header())
            c.Header(i, view);
        else
            c.Model(i, r, view);
    }
    size_t tail = image.bytes.size() % kSymbolRecordSize;
    // Numbered as the record after the last whole one. With 47-byte records, 106 bytes leave a
    // tail of 12.
    if (tail) c.Add(image.records, CutShortFault(tail, kSymbolRecordSize), true);
    // A member of a local is not moved by a plain return, so without std::move the list would be
    // copied.
    return std::move(c.out);
}

std::string IndexBytesFor(const SymbolFileImage& image) {
    // As the rebuild makes it, and as the selections check it.
    IndexTally tally;
    TallyRecords(tally, reinterpret_cast<const uint8_t*>(image.bytes.data()), size_t(image.records));
    return TalliedIndex(tally);
}

std::vector<Finding> CheckIndexFile(const SymbolFileImage& image, bool indexFound, const std::string& index) {
    std::vector<Finding> out;
    auto add = [&](uint64_t k, std::string what) { out.push_back(Finding{kIndexFile, k, std::move(what), false}); };
    std::string want = IndexBytesFor(image);
    if (!indexFound) {
        // No index is no departure when the data file calls for an empty one.
        if (!want.empty()) add(kWholeFile, "missing");
        return out;
    }
    uint64_t have = index.size() / kIndexRecordSize, need = want.size() / kIndexRecordSize;
    auto entry = [](const std::string& bytes, uint64_t k) {
        return DecodeIndexRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + k * kIndexRecordSize);
    };
    // Entries are matched by position, not by name. If the data gives A, B, C and the index holds
    // A, C, then entry 1 is reported as C against B and entry 2 as missing.
    for (uint64_t k = 0; k < std::max(have, need); ++k) {
        // This test and the one on need keep entry() from reading past the end of the shorter
        // index.
        if (k >= have) {
            IndexRecord w = entry(want, k);
            add(k, "missing, SYMBOLS.AUT has " + NameText(w.name) + " with " + GroupedNumber(w.modelCount) + " models");
            continue;
        }
        IndexRecord h = entry(index, k);
        if (k >= need) {
            add(k, NameText(h.name) + " is not in SYMBOLS.AUT");
            continue;
        }
        IndexRecord w = entry(want, k);
        if (h.name != w.name || h.modelCount != w.modelCount)
            add(k, NameText(h.name) + " with " + GroupedNumber(h.modelCount) + " models, SYMBOLS.AUT has " + NameText(w.name) +
                       " with " + GroupedNumber(w.modelCount));
    }
    // The partial entry has the number after the last whole one, so the same number can also have
    // been reported as missing above.
    if (size_t tail = index.size() % kIndexRecordSize)
        add(have, CutShortFault(tail, kIndexRecordSize));
    return out;
}

