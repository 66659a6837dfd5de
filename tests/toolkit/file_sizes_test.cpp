// The file module's readers that take a bound: a file at the bound is read
// as ever, and one larger is refused (kIoTooLarge) on the size that the
// open's own look found, before a byte of it is read, with its name and
// size kept for the words; a file of a terabyte costs nothing to refuse.
// The fatal report names such a file on a line of its own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/large_files.h"
#include "tests/support/tempdir.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/seam.h"
#include "toolkit/storage/version.h"
#include "toolkit/storage/whole.h"

namespace {

constexpr uint64_t kBound = 100;

struct Pieces {
    std::string text;
};

void TakePiece(void* to, std::string_view piece) { static_cast<Pieces*>(to)->text += piece; }

IoResult OpenAndClose(IoResult (*open)(RecordFile&, std::string_view, uint32_t, uint64_t), uint64_t most) {
    RecordFile file;
    IoResult r = open(file, "DATA.AUT", 1, most);
    if (r == kIoOk) r = FileSizeBytes(file) == kBound ? CloseFile(file) : kIoReadPastEnd;
    return r;
}

// Each reader, with the bound given: kIoOk only when it got the whole file.
struct Reader {
    const char* what;
    IoResult (*read)(uint64_t most);
};

const Reader kReaders[] = {
    {"ReadWholeFile",
     [](uint64_t most) {
         std::string text;
         IoResult r = ReadWholeFile("DATA.AUT", text, most);
         return r == kIoOk && text.size() != kBound ? kIoReadPastEnd : r;
     }},
    {"ReadWholeFile with its version",
     [](uint64_t most) {
         std::string text;
         FileVersion version;
         IoResult r = ReadWholeFile("DATA.AUT", text, version, most);
         return r == kIoOk && (text.size() != kBound || !version.exists) ? kIoReadPastEnd : r;
     }},
    {"ReadFileInPieces",
     [](uint64_t most) {
         Pieces pieces;
         IoResult r = ReadFileInPieces("DATA.AUT", 1, TakePiece, &pieces, nullptr, most);
         return r == kIoOk && pieces.text.size() != kBound ? kIoReadPastEnd : r;
     }},
    {"ReadWholeFilePastCaches",
     [](uint64_t most) {
         std::string text;
         IoResult r = ReadWholeFilePastCaches("DATA.AUT", text, most);
         return r == kIoOk && text.size() != kBound ? kIoReadPastEnd : r;
     }},
    {"OpenExisting", [](uint64_t most) { return OpenAndClose(OpenExisting, most); }},
    {"OpenForReading", [](uint64_t most) { return OpenAndClose(OpenForReading, most); }},
};

TEST(FileSizes, EveryBoundedReaderTakesItsBoundAndRefusesMoreUnread) {
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.what);
        TempDir dir;
        dir.Put("DATA.AUT", std::string(kBound, 'x'));
        EXPECT_EQ(reader.read(kBound), kIoOk);
        EXPECT_EQ(reader.read(kAnySize), kIoOk);
        EXPECT_EQ(reader.read(kBound - 1), kIoTooLarge);
        EXPECT_EQ(LastRefusedSize().size, kBound);
        EXPECT_EQ(LastRefusedSize().most, kBound - 1);
        // A terabyte, which a reader that read it would not come back from.
        ASSERT_TRUE(SetFileSize(dir.Path("DATA.AUT"), kTebibyte));
        EXPECT_EQ(reader.read(kBound), kIoTooLarge);
        EXPECT_EQ(LastRefusedSize().size, kTebibyte);
        EXPECT_EQ(LastRefusedSize().most, kBound);
        EXPECT_NE(LastRefusedSize().name.find("DATA.AUT"), std::string::npos) << LastRefusedSize().name;
    }
}

// The bound costs no call of its own: a file refused makes the calls of
// an open and a close (the open, the open's look at the file, the close),
// and one read takes one more, as before the bound.
TEST(FileSizes, TheBoundIsTheOpensOwnLook) {
    TempDir dir;
    dir.Put("DATA.AUT", std::string(kBound, 'x'));
    std::string text;
    DisarmFault();
    ASSERT_EQ(ReadWholeFile("DATA.AUT", text, kBound), kIoOk);
    EXPECT_EQ(FileCallCount(), 4);
    DisarmFault();
    ASSERT_EQ(ReadWholeFile("DATA.AUT", text, kBound - 1), kIoTooLarge);
    EXPECT_EQ(FileCallCount(), 3);
    DisarmFault();
    ASSERT_EQ(ReadWholeFile("DATA.AUT", text), kIoOk);
    EXPECT_EQ(FileCallCount(), 4);
}

TEST(FileSizes, TheFatalReportNamesAFileRefusedForItsSize) {
    TempDir dir;
    ASSERT_TRUE(SetFileSize(dir.Path("QUOTES-2.AUT"), kTebibyte));
    RecordFile file;
    ASSERT_EQ(OpenExisting(file, "QUOTES-2.AUT", 534, 4294967295u), kIoTooLarge);
    EXPECT_EXIT(RunError(kIoTooLarge, "QuotecnvMain"), ::testing::ExitedWithCode(8),
                "Runtime error 8 at QuotecnvMain\\.\n"
                "QUOTES-2.AUT is 1099511627776 bytes, larger than any such file can be \\(at most 4294967295 "
                "bytes\\); it was not read\\.");
}

}  // namespace
