// The bounds of the data files (layout.h) where the readers keep them: a
// file at its bound is read, one byte more is refused unread with its size
// kept, and SYMBOLS.BAD takes bytes only while it stays within its own.
// The files are sparse: a data file of the largest size costs no disk, and
// reading its zeros costs a fraction of a second.
#include <gtest/gtest.h>

#include <string>

#include "symbols/data/image.h"
#include "symbols/data/layout.h"
#include "symbols/data/loaders.h"
#include "tests/support/large_files.h"
#include "tests/support/tempdir.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"

namespace {

// Worked out by hand from the layouts: 80 manufacturers, each with the
// 65,535 models an index entry can count, 47 bytes a record; 80 entries of
// 28 bytes; a CSV row of 1,024 bytes for each of those records and the
// header.
TEST(Sizes, TheBoundsAreThoseOfTheLargestFiles) {
    EXPECT_EQ(kMaxSymbolFileBytes, uint64_t(80 + 80 * 65535) * 47);
    EXPECT_EQ(kMaxSymbolFileBytes, 246415360u);
    EXPECT_EQ(kMaxIndexFileBytes, 2240u);
    EXPECT_EQ(kMaxBadFileBytes, kMaxSymbolFileBytes);
    EXPECT_EQ(kMaxCsvFileBytes, uint64_t(1 + 80 + 80 * 65535) * 1024);
}

TEST(Sizes, TheDataFileIsReadAtItsBoundAndRefusedPastIt) {
    struct Case {
        uint64_t size;
        IoResult want;
    };
    const Case cases[] = {
        {kMaxSymbolFileBytes, kIoOk},
        {kMaxSymbolFileBytes + 1, kIoTooLarge},
        {kTebibyte, kIoTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        ASSERT_TRUE(SetFileSize(dir.Path("SYMBOLS.AUT"), c.size));
        // Opened by the screens.
        RecordFile file;
        EXPECT_EQ(OpenDataFile(file), c.want);
        EXPECT_EQ(IsOpen(file), c.want == kIoOk);
        if (IsOpen(file)) {
            EXPECT_EQ(FileSizeBytes(file), c.size);
            CloseFile(file);
        }
        // Read whole by the commands.
        SymbolFileImage image;
        FileVersion version;
        ASSERT_EQ(ReadSymbolImage(kDataFile, image, &version), c.want);
        if (c.want == kIoOk) {
            EXPECT_EQ(image.bytes.size(), c.size);
            EXPECT_EQ(image.records, uint64_t(80 + 80 * 65535));
            EXPECT_TRUE(version.exists);
        } else {
            EXPECT_TRUE(image.bytes.empty());
            EXPECT_EQ(LastRefusedSize().size, c.size);
            EXPECT_EQ(LastRefusedSize().most, kMaxSymbolFileBytes);
        }
    }
}

// Bytes go into the file only while it stays within its bound; a file they
// would take past it is left as it was, and its size is kept for the words.
TEST(Sizes, AnAppendStaysWithinItsBound) {
    struct Case {
        const char* what;
        uint64_t before;  // bytes in the file first; 0 with none
        uint64_t most;
        bool taken;
    };
    const Case cases[] = {
        {"no file", 0, 10, true},
        {"up to the bound", 7, 10, true},
        {"one byte past it", 8, 10, false},
        {"far past it", kTebibyte, 10, false},
        {"no bound", 8, kAnySize, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.before) {
            ASSERT_TRUE(SetFileSize(dir.Path("SYMBOLS.BAD"), c.before));
        }
        IoResult r = AppendToFile(kBadFile, "abc", c.most);
        EXPECT_EQ(r, c.taken ? kIoOk : kIoTooLarge);
        EXPECT_EQ(FileSizeAt(dir.Path("SYMBOLS.BAD")), c.before || c.taken ? int64_t(c.before + (c.taken ? 3 : 0)) : -1);
        if (c.taken) {
            EXPECT_EQ(dir.Read("SYMBOLS.BAD").substr(size_t(c.before)), "abc");
        } else {
            EXPECT_EQ(LastRefusedSize().size, c.before);
        }
        for (const std::string& name : dir.List()) EXPECT_NE(name[0], '.') << name;
    }
}

}  // namespace
