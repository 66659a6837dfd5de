// SYMBOLS.AUT as a whole: the check, the repair and the whole-file writes
// (see symfile.h).
//
// Records are looked at as their bytes, never decoded into the lists: a
// record that breaks the formats must still be seen as it is, and a record
// that is kept must come out byte for byte. Names in the findings are shown
// from code page 437 as UTF-8.
#include "symbols/data/symfile.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "symbols/data/codes.h"
#include "symbols/data/records.h"
#include "symbols/data/writeback.h"
#include "toolkit/cp437.h"

namespace {

// A record number no real record can have: FindingLine prints a finding that carries it without
// the "record N" part, as CheckIndexFile needs for a missing index.
constexpr uint64_t kWholeFile = UINT64_MAX;

// One record seen in place: `p` points into the image's bytes and owns nothing, so a Raw, and any
// view taken from it, holds only while those bytes stay unchanged. A record that is neither
// header() nor model() has a broken symbols length.
struct Raw {
    const uint8_t* p;
    uint8_t nameLength() const { return p[0]; }
    uint8_t symbolsLength() const { return p[kSymbolsLengthAt]; }
    bool header() const { return symbolsLength() == 0; }
    bool model() const { return symbolsLength() == kSymbolsCapacity; }
    std::string_view view() const {
        // The length is cut to the field's capacity, so a broken length byte of, say, 200 still
        // gives a view of 25 bytes and never runs into the symbols.
        return std::string_view(reinterpret_cast<const char*>(p + 1), std::min<size_t>(nameLength(), kNameCapacity));
    }
    std::string name() const { return std::string(view()); }
    // The meaningful bytes of a model's symbols.
    std::string symbols() const { return std::string(reinterpret_cast<const char*>(p + kSymbolsLengthAt + 1), kYears); }
};

// No bounds check: `i` must be below image.records, since a cut-short last record has fewer bytes
// than the accessors read.
Raw At(const SymbolFileImage& image, uint64_t i) {
    return Raw{reinterpret_cast<const uint8_t*>(image.bytes.data()) + i * kSymbolRecordSize};
}



int Compare(const std::string& a, const std::string& b) { return CompareNames(a, b); }


// Whether every symbol byte is a code: all 20 looked at without a branch,
// since nearly every record passes.
bool AllCodes(Raw r) {
    bool all = true;
    for (int y = 0; y < kYears; ++y) all &= IsSymbolCode(r.p[kSymbolsLengthAt + 1 + size_t(y)]);
    return all;
}

// Every symbol byte that is no code, as findings' texts.
std::vector<std::string> CodeFaults(Raw r) {
    std::vector<std::string> out;
    // The usual record leaves here with an empty list; only a record with a fault pays for the
    // second look, byte by byte.
    if (AllCodes(r)) return out;
    for (int y = 0; y < kYears; ++y) {
        uint8_t b = r.p[kSymbolsLengthAt + 1 + size_t(y)];
        if (!IsSymbolCode(b))
            out.push_back(CodeFault(kFirstYear + y, b));
    }
    return out;
}

// A name the screens cannot keep: one beginning above 127 reads as marked
// for deletion, and one beginning with byte 0 cannot be marked at all (the
// mark adds 127 to the first byte), so a delete would keep it.
bool Marked(std::string_view name) { return !name.empty() && (uint8_t(name[0]) > 127 || name[0] == 0); }

// Reads the first byte unasked, so the name must not be empty; the callers ask Marked first, which
// is false for an empty name.
std::string MarkFault(std::string_view name) {
    if (name[0] == 0) return "name begins with byte 0, which cannot be marked for deletion";
    return "name begins with byte " + std::to_string(uint8_t(name[0])) + ", above 127";
}

}  // namespace

std::string NameLengthFault(uint8_t length) {
    return "name length " + std::to_string(length) + ", over " + std::to_string(kNameCapacity);
}

std::string SymbolsLengthFault(uint8_t length) {
    const std::string model = std::to_string(kSymbolsCapacity);
    // Two wordings, by which side of the capacity the length falls: 30 gives ", over 20", while 7
    // gives the one that names both lengths allowed.
    return "symbols length " + std::to_string(length) +
           (length > kSymbolsCapacity ? ", over " + model : ", neither 0 (manufacturer) nor " + model + " (model)");
}

std::string CodeFault(int year, uint8_t byte) {
    return "symbol for " + std::to_string(year) + " is byte " + std::to_string(byte) + ", not a symbol code";
}

std::string CutShortFault(size_t tail, uint32_t recordSize) {
    return "cut short, " + std::to_string(tail) + " of " + std::to_string(recordSize) + " bytes";
}

// The symbols length is looked at first, so a record with both lengths wrong is reported for that
// one alone. CheckSymbolFile looks at the two separately and can report both.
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

IoResult ReadSymbolImage(std::string_view dosName, SymbolFileImage& image, FileVersion* version) {
    // Emptied first, so nothing of an image read earlier into the same variable is left over.
    image = SymbolFileImage{};
    IoResult result = version ? ReadWholeFile(dosName, image.bytes, *version) : ReadWholeFile(dosName, image.bytes);
    // Whole records only: 100 bytes give 2 records, and the 6 bytes left over are found again by
    // the check and the repair as the remainder of the same division.
    image.records = image.bytes.size() / kSymbolRecordSize;
    return result;
}

// One pass over the records, with the state of the group in hand beside it. A fault seldom ends
// the look at a record, so one record can give several findings; only a broken symbols length
// does, as it leaves open what the record is.
std::vector<Finding> CheckSymbolFile(const SymbolFileImage& image) {
    std::vector<Finding> out;
    auto add = [&](uint64_t i, std::string what, bool unsafe = false) {
        out.push_back(Finding{kDataFile, i, std::move(what), unsafe});
    };
    // Each manufacturer name with the record it was first met at. It lives for the whole pass,
    // while `models` is emptied at every header.
    std::unordered_map<std::string, uint64_t> makers;
    // The models of the group in hand, by name: needed only once the group
    // is out of strict order, since in order a name twice stands side by side.
    std::unordered_map<std::string_view, uint64_t> models;
    bool modelsKept = false;
    std::string group;
    // A view into the image's bytes, as are the keys of `models`: no name is copied for a model in
    // order, and the image must outlive both.
    std::string_view previousModel;
    uint64_t groupStart = 0;
    bool inGroup = false, anyModel = false;
    uint64_t makerCount = 0, modelCount = 0;
    for (uint64_t i = 0; i < image.records; ++i) {
        Raw r = At(image, i);
        if (r.nameLength() > kNameCapacity) add(i, NameLengthFault(r.nameLength()));
        if (!r.header() && !r.model()) {
            add(i, SymbolsLengthFault(r.symbolsLength()));
            // Passed over before any group state is touched, so the models on either side are
            // compared with each other as if it were not there.
            continue;
        }
        std::string_view view = r.view();
        if (Marked(view)) add(i, MarkFault(view), true);
        if (r.header()) {
            std::string name(view);
            // Equality, not "greater", so the limit is reported once, at the 81st header, and not
            // again for each one after it. Repeated manufacturers count too.
            if (++makerCount == uint64_t(kMaxManufacturers) + 1)
                add(i, "manufacturer number " + std::to_string(makerCount) + ", over " + std::to_string(kMaxManufacturers));
            auto [first, fresh] = makers.emplace(name, i);
            // A repeated manufacturer still opens a group of its own below, so its models are not
            // compared with those under the first header.
            if (!fresh)
                add(i, "manufacturer " + NameText(name) + " again, first at record " + std::to_string(first->second), true);
            // Compared with the header just before, not with the highest so far: in A, D, B, C
            // only B is reported.
            if (inGroup && Compare(name, group) < 0)
                add(i, "manufacturer " + NameText(name) + " out of order, after " + NameText(group), true);
            group = name;
            inGroup = true;
            models.clear();
            modelsKept = false;
            anyModel = false;
            modelCount = 0;
            // The first record after the header, from which the name table is filled should the
            // group turn out to be out of order.
            groupStart = i + 1;
            continue;
        }
        // Such a model goes on through the checks below all the same, as one of a group with an
        // empty name.
        if (!inGroup) add(i, i == 0 ? "the first record is a model, not a manufacturer" : "model before the first manufacturer");
        if (!AllCodes(r))
            for (std::string& fault : CodeFaults(r)) add(i, fault);
        if (++modelCount == kMaxModels + 1)
            add(i, "model number " + GroupedNumber(kMaxModels + 1) + " of " + NameText(group) + ", over " +
                       GroupedNumber(kMaxModels));
        // Above 0 is a strict step up, 0 the same place in the order, below 0 a step back. The
        // first model of a group has nothing before it and counts as a step up.
        int order = anyModel ? CompareNames(view, previousModel) : 1;
        if (order <= 0 && !modelsKept) {
            // The first step out of strict order: from here on every name is looked up.
            for (uint64_t k = groupStart; k < i; ++k)
                if (At(image, k).model()) models.emplace(At(image, k).view(), k);
            // Stays set to the end of the group, because a later step up can still bring an old
            // name. With models A, C, B, C at records 1 to 4, the step back at 3 enters A and C;
            // the C at 4 is in order after B, yet is found again, first at record 2.
            modelsKept = true;
        }
        uint64_t first = i;
        if (modelsKept) {
            // emplace leaves an entry already there alone, so the record found is the earliest
            // with that name, even at the third or fourth meeting.
            auto [it, fresh] = models.emplace(view, i);
            if (!fresh) first = it->second;
        }
        if (first != i) {
            // Only the symbol bytes are compared; leftover bytes behind a short name make no
            // difference.
            bool same = At(image, first).symbols() == r.symbols();
            add(i, "model " + NameText(view) + " again in " + NameText(group) + ", first at record " +
                       std::to_string(first) + (same ? "" : ", other symbols"), true);
        }
        // A model merely out of order is not marked unsafe, unlike a manufacturer out of order or
        // a name met twice. Two equal names side by side give an order of 0 and are reported only
        // as a repeat.
        if (order < 0)
            add(i, "model " + NameText(view) + " out of order in " + NameText(group) + ", after " +
                       NameText(previousModel));
        previousModel = view;
        anyModel = true;
    }
    size_t tail = image.bytes.size() % kSymbolRecordSize;
    // Numbered one past the last whole record, which is the place the cut-short one stands at.
    if (tail) add(image.records, CutShortFault(tail, kSymbolRecordSize), true);
    return out;
}

std::string IndexBytesFor(const SymbolFileImage& image) {
    // As the rebuild makes it, and as the selections check it.
    IndexTally tally;
    // Only whole records are tallied; the bytes of a cut-short one count for nothing in the index.
    TallyRecords(tally, reinterpret_cast<const uint8_t*>(image.bytes.data()), size_t(image.records));
    return TalliedIndex(tally);
}

// Entries are compared place by place, not looked up by name, so one lost entry shifts all behind
// it. With A, B, C wanted and A, C found, entry 1 is reported as C against B and entry 2 as
// missing.
std::vector<Finding> CheckIndexFile(const SymbolFileImage& image, bool indexFound, const std::string& index) {
    std::vector<Finding> out;
    auto add = [&](uint64_t k, std::string what) { out.push_back(Finding{kIndexFile, k, std::move(what), false}); };
    std::string want = IndexBytesFor(image);
    if (!indexFound) {
        // A missing index is a finding only when there is something to index: a data file that
        // gives an empty index needs none.
        if (!want.empty()) add(kWholeFile, "missing");
        return out;
    }
    uint64_t have = index.size() / kIndexRecordSize, need = want.size() / kIndexRecordSize;
    auto entry = [](const std::string& bytes, uint64_t k) {
        return DecodeIndexRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + k * kIndexRecordSize);
    };
    for (uint64_t k = 0; k < std::max(have, need); ++k) {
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
    // Numbered after the last whole entry. When the index is also too short, the same number has a
    // "missing" finding as well.
    if (size_t tail = index.size() % kIndexRecordSize)
        add(have, CutShortFault(tail, kIndexRecordSize));
    return out;
}

// Works in two stages: a pass in file order puts each record number in a group or its bytes in
// `bad`, then the groups are sorted and written to `data`. The image is only read, and nothing
// goes to the disk here.
Repair RepairSymbolFile(const SymbolFileImage& image) {
    Repair out;
    auto change = [&](uint64_t i, std::string what) {
        out.changes.push_back(Finding{kDataFile, i, std::move(what), false});
    };
    auto toBad = [&](uint64_t i) {
        out.bad.append(image.bytes, size_t(i * kSymbolRecordSize), kSymbolRecordSize);
    };
    // Holds record numbers, not contents: the bytes are copied from the image only when the group
    // is written, which is what keeps them unaltered.
    struct Group {
        std::string name;
        uint64_t header;
        std::vector<uint64_t> models;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> byName;
    // The place in `groups` that models now go to, or -1 for none. It is -1 both before the first
    // manufacturer and after one sent to SYMBOLS.BAD; `orphaned` tells the two apart for the
    // report.
    long current = -1;
    bool orphaned = false;                 // the models of a manufacturer that went to SYMBOLS.BAD
    std::string previous;
    for (uint64_t i = 0; i < image.records; ++i) {
        Raw r = At(image, i);
        std::string fault = LayoutFault(r.p);
        if (!fault.empty()) {
            change(i, fault + ": to SYMBOLS.BAD");
            toBad(i);
            continue;
        }
        std::string name = r.name();
        if (r.header()) {
            if (Marked(name)) {
                change(i, MarkFault(name) + ": the manufacturer and its models to SYMBOLS.BAD");
                toBad(i);
                // Without this the models that follow would be filed under the manufacturer
                // before.
                current = -1;
                orphaned = true;
                continue;
            }
            orphaned = false;
            if (!groups.empty() && Compare(name, previous) < 0)
                change(i, "manufacturer " + NameText(name) + " out of order, after " + NameText(previous) + ": put in its place");
            previous = name;
            // The size before the push is the place the new group will have. For A, B, A the
            // second A finds place 0, so its models join the first A's; no second group is made,
            // and only the first header reaches `data`.
            auto [it, fresh] = byName.emplace(name, groups.size());
            if (fresh) {
                groups.push_back(Group{name, i, {}});
            } else {
                change(i, "manufacturer " + NameText(name) + " again, first at record " +
                              std::to_string(groups[it->second].header) + ": its models merged there");
            }
            current = long(it->second);
            continue;
        }
        if (current < 0) {
            change(i, std::string(orphaned ? "model of that manufacturer" : "model before the first manufacturer") +
                          ": to SYMBOLS.BAD");
            toBad(i);
            continue;
        }
        // A record may have several bad symbols; the repair names only the first, as one fault is
        // enough to set it aside.
        std::vector<std::string> codes = CodeFaults(r);
        if (!codes.empty() || Marked(name)) {
            change(i, (codes.empty() ? MarkFault(name) : codes.front()) + ": to SYMBOLS.BAD");
            toBad(i);
            continue;
        }
        groups[size_t(current)].models.push_back(i);
    }

    // Only once all records are placed: `byName` and `current` hold places in `groups`, which
    // sorting changes.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return Compare(a.name, b.name) < 0; });
    for (Group& g : groups) {
        out.data.append(image.bytes, size_t(g.header * kSymbolRecordSize), kSymbolRecordSize);
        std::vector<std::pair<std::string, uint64_t>> models;
        for (uint64_t i : g.models) models.emplace_back(At(image, i).name(), i);
        // A model out of place in the file, as the check sees it.
        for (size_t m = 1; m < models.size(); ++m)
            if (Compare(models[m].first, models[m - 1].first) < 0)
                change(models[m].second, "model " + NameText(models[m].first) + " out of order in " + NameText(g.name) +
                                              ": put in its place");
        // Stable, so models of one name stay in file order and the first of them is the one with
        // the lowest record number, the one kept. The loop above must come before, since it
        // reports on the order as it was in the file.
        std::stable_sort(models.begin(), models.end(),
                         [](const auto& a, const auto& b) { return Compare(a.first, b.first) < 0; });
        for (size_t m = 0; m < models.size(); ++m) {
            uint64_t i = models[m].second;
            // Walked back to the first of the run of equal names. Of one name at records 5, 9 and
            // 12, both 9 and 12 are measured against 5, the one written, not against each other.
            size_t first = m;
            while (first > 0 && models[first - 1].first == models[m].first) --first;
            if (first == m) {
                out.data.append(image.bytes, size_t(i * kSymbolRecordSize), kSymbolRecordSize);
                continue;
            }
            uint64_t kept = models[first].second;
            std::string what = "model " + NameText(models[m].first) + " again in " + NameText(g.name) +
                               ", first at record " + std::to_string(kept);
            if (At(image, kept).symbols() == At(image, i).symbols()) {
                // An exact repeat goes to neither string: the finding is its only trace.
                change(i, what + ", same symbols: dropped");
            } else {
                change(i, what + ", other symbols: the first kept, this one to SYMBOLS.BAD");
                toBad(i);
            }
        }
    }
    if (size_t tail = image.bytes.size() % kSymbolRecordSize) {
        change(image.records, CutShortFault(tail, kSymbolRecordSize) + ": to " + kBadFile);
        out.bad.append(image.bytes, size_t(image.records * kSymbolRecordSize), tail);
    }
    // The changes were noted in two stages, the second group by group, so they are put in record
    // order here. Stable, so two findings on one record keep the order they were made in.
    std::stable_sort(out.changes.begin(), out.changes.end(),
                     [](const Finding& a, const Finding& b) { return a.record < b.record; });
    return out;
}

namespace {

// Whether the file holds exactly these bytes. Its size is looked at first
// and then its bytes a block at a time, so that a file that differs, as
// nearly every file given a new content does, costs next to nothing, and
// none is read whole into memory.
bool HoldsAlready(std::string_view dosName, const std::string& bytes) {
    RecordFile file;
    // Opened with records of 1 byte, so the counts below are bytes. A file that is missing or
    // cannot be opened counts as different, and the caller goes on to write it.
    if (OpenForReading(file, dosName, 1) != kIoOk) return false;
    bool same = FileSizeBytes(file) == bytes.size();
    constexpr size_t kBlock = 256 * 1024;
    // Left empty when the sizes differ, as the loop then never runs. For two empty files it is
    // empty too, and they count as the same.
    std::vector<uint8_t> block(same ? std::min(bytes.size(), kBlock) : 0);
    for (size_t at = 0; same && at < bytes.size();) {
        size_t n = std::min(bytes.size() - at, kBlock);
        // A failed read ends the loop as a difference does, so in doubt the file is written anew.
        same = ReadRecords(file, block.data(), uint32_t(n)) == kIoOk &&
               std::memcmp(block.data(), bytes.data() + at, n) == 0;
        at += n;
    }
    CloseFile(file);
    return same;
}

}  // namespace

// Empty `bytes` give an empty scratch file, as the loop then writes nothing. On success the
// scratch file is left for the caller to put in place or discard.
IoResult PrepareScratch(RecordFile& scratch, std::string_view dosName, const std::string& bytes) {
    IoResult result = CreateScratch(scratch, dosName, 1);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; result == kIoOk && at < bytes.size();) {
        // At most 1 GiB a call, so the count fits its 32 bits; a size of 4 GiB or more, cast
        // whole, would lose its upper part.
        uint32_t count = uint32_t(std::min<size_t>(bytes.size() - at, size_t(1) << 30));
        result = WriteRecords(scratch, data + at, count);
        at += count;
    }
    if (result != kIoOk) DiscardScratch(scratch);
    return result;
}

IoResult WriteWholeFile(std::string_view dosName, const std::string& bytes, const FileVersion* read) {
    // Comes before any look at `read`: when the bytes are there already the result is kIoOk, even
    // if another station put them there.
    if (HoldsAlready(dosName, bytes)) return kIoOk;
    RecordFile scratch;
    // Relies on kIoOk being 0: any other result is a failure and is handed on.
    if (IoResult result = PrepareScratch(scratch, dosName, bytes)) return result;
    return read ? ReplaceIfUnchanged(scratch, *read) : ReplaceWithScratch(scratch);
}

IoResult AppendToFile(std::string_view dosName, const std::string& bytes) {
    // Nothing to add leaves the file untouched, and a missing one is not created.
    if (bytes.empty()) return kIoOk;
    std::string old;
    IoResult result = ReadWholeFile(dosName, old);
    // A missing file counts as empty. Any other failure must end here, since going on would
    // replace the file with the new bytes alone.
    if (result != kIoOk && result != kIoNotFound) return result;
    old += bytes;
    return WriteWholeFile(dosName, old);
}
