// Fuzz target: QUOTES-2.AUT through the conversion, as quotecnv runs it
// when the person answers Y. The input is the file. Expectations: a file of
// whole 534-byte records becomes the same number of 570-byte records, each
// the conversion of its old record; any other file is left as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "convert/quotecnv.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto scratch = FreshRun({'Y'});
    std::string before(reinterpret_cast<const char*>(data), size);
    PutFile("QUOTES-2.AUT", before);
    if (Guarded([] { QuotecnvMain(); }) != 0) return 0;
    std::string after = GetFile("QUOTES-2.AUT");
    if (size % kOldQuoteRecordSize != 0) {
        if (after != before) Broken("a file of the wrong size was changed");
        return 0;
    }
    size_t records = size / kOldQuoteRecordSize;
    if (after.size() != records * kQuoteRecordSize) Broken("the converted file has the wrong size");
    uint8_t converted[kQuoteRecordSize];
    for (size_t i = 0; i < records; ++i) {
        ConvertQuoteRecord(data + i * kOldQuoteRecordSize, converted);
        if (std::memcmp(after.data() + i * kQuoteRecordSize, converted, kQuoteRecordSize) != 0)
            Broken("a record was not converted as ConvertQuoteRecord converts it");
    }
    return 0;
}
