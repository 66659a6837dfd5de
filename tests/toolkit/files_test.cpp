// The file module: the PC's error numbers, buffered record files, names
// found without regard to case, the drive map, the fatal report, and the
// replace through a scratch file under every fault the seam can give.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "toolkit/host/settings.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/seam.h"
#include "toolkit/storage/whole.h"

namespace {

struct FilesTest : ::testing::Test {
    TempDir dir;
    Settings saved = CurrentSettings();
    ~FilesTest() override {
        DisarmFault();
        CurrentSettings() = saved;
        SetDriveMap(saved.drives);
    }
};

// Record i of a test file: its number in the first bytes, then a pattern.
std::string Record(uint32_t i, uint32_t size) {
    std::string r(size, '\0');
    for (uint32_t b = 0; b < size; ++b) r[b] = char((i * 31 + b * 7) & 0xFF);
    for (uint32_t b = 0; b < 4 && b < size; ++b) r[b] = char((i >> (8 * b)) & 0xFF);
    return r;
}

std::string Records(uint32_t count, uint32_t size) {
    std::string all;
    for (uint32_t i = 0; i < count; ++i) all += Record(i, size);
    return all;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

IoResult OpenAndClose(const char* name) {
    RecordFile f;
    IoResult r = OpenExisting(f, name, 1);
    if (r == kIoOk) CloseFile(f);
    return r;
}

TEST_F(FilesTest, FailuresGiveThePcsErrorNumbers) {
    dir.Put("THERE.AUT", "abc");
    dir.Put("OTHER.AUT", "xyz");
    dir.Put("SUBDIR/KEEP", "");
    struct Case {
        const char* what;
        IoResult (*op)();
        IoResult want;
    };
    const Case cases[] = {
        {"open a missing file", [] { return OpenAndClose("MISSING.AUT"); }, kIoNotFound},
        {"open in a missing directory", [] { return OpenAndClose("NODIR\\FILE.AUT"); }, kIoPathNotFound},
        {"open on an unmapped drive", [] { return OpenAndClose("Q:\\FILE.AUT"); }, kIoPathNotFound},
        {"open a directory", [] { return OpenAndClose("SUBDIR"); }, kIoAccessDenied},
        {"create in a missing directory",
         [] {
             RecordFile f;
             return CreateFile(f, "NODIR\\NEW.AUT", 1);
         },
         kIoPathNotFound},
        {"erase a missing file", [] { return EraseFile("MISSING.AUT"); }, kIoNotFound},
        {"erase in a missing directory", [] { return EraseFile("NODIR\\X"); }, kIoPathNotFound},
        {"rename a missing file", [] { return RenameFile("MISSING.AUT", "NEW.AUT"); }, kIoNotFound},
        {"rename onto an existing file", [] { return RenameFile("THERE.AUT", "OTHER.AUT"); }, kIoAccessDenied},
        {"read a file never opened",
         [] {
             RecordFile f;
             uint8_t b;
             return ReadRecord(f, &b);
         },
         kIoNotOpen},
        {"close a file never opened",
         [] {
             RecordFile f;
             return CloseFile(f);
         },
         kIoNotOpen},
        {"write a file opened for reading",
         [] {
             RecordFile f;
             OpenForReading(f, "THERE.AUT", 1);
             uint8_t b = 0;
             IoResult r = WriteRecord(f, &b);
             CloseFile(f);
             return r;
         },
         kIoAccessDenied},
        {"read a whole missing file",
         [] {
             std::string text;
             return ReadWholeFile("MISSING.INI", text);
         },
         kIoNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(c.op(), c.want) << c.what;
    EXPECT_EQ(dir.Read("OTHER.AUT"), "xyz");
}

TEST_F(FilesTest, ReadOnlyFileIsAccessDeniedForReadingAndWriting) {
    // Root may write any file, so the check runs in a child that gives up
    // root for "nobody" first.
    dir.Put("LOCKED.AUT", "abcd");
    chmod(dir.Path("LOCKED.AUT").c_str(), 0444);
    chmod(dir.path.c_str(), 0755);
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(97);
        RecordFile f;
        if (OpenExisting(f, "LOCKED.AUT", 1) != kIoAccessDenied) _exit(1);
        if (OpenForReading(f, "LOCKED.AUT", 1) != kIoOk) _exit(2);
        if (CloseFile(f) != kIoOk) _exit(3);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 97) GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not access denied, 2: not readable, 3: close failed";
}

TEST_F(FilesTest, PartialLastRecordIsPastTheEnd) {
    dir.Put("TEN.AUT", "0123456789");
    RecordFile f;
    ASSERT_EQ(OpenExisting(f, "TEN.AUT", 4), kIoOk);
    EXPECT_EQ(FileSizeRecords(f), 2u);
    EXPECT_EQ(FileSizeBytes(f), 10u);
    uint8_t rec[4];
    EXPECT_EQ(ReadRecord(f, rec), kIoOk);
    EXPECT_EQ(ReadRecord(f, rec), kIoOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), 4), "4567");
    EXPECT_TRUE(AtEnd(f));
    EXPECT_EQ(ReadRecord(f, rec), kIoReadPastEnd);
    EXPECT_EQ(FilePosition(f), 2u);
    EXPECT_EQ(SeekRecord(f, 0), kIoOk);
    EXPECT_EQ(ReadRecords(f, rec, 1), kIoOk);
    EXPECT_EQ(CloseFile(f), kIoOk);
    EXPECT_FALSE(IsOpen(f));
}

// Writes and reads in records and in blocks larger than the buffer, with
// seeks and rewrites in between, against a model of the bytes.
TEST_F(FilesTest, BufferedRecordsRoundTripThroughSeeksAndBlocks) {
    constexpr uint32_t kSize = 47, kCount = 5000;  // about 230 KiB: several buffers
    std::string model = Records(kCount, kSize);
    RecordFile f;
    ASSERT_EQ(CreateFile(f, "SYMBOLS.AUT", kSize), kIoOk);
    DisarmFault();
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(WriteRecord(f, Bytes(Record(i, kSize))), kIoOk);
    EXPECT_LT(FileCallCount(), 10) << "a sequential pass must not cost a call per record";
    EXPECT_EQ(FileSizeRecords(f), kCount);

    ASSERT_EQ(SeekRecord(f, 100), kIoOk);
    uint8_t rec[kSize];
    ASSERT_EQ(ReadRecord(f, rec), kIoOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec), kSize), Record(100, kSize));
    std::string changed(kSize, 'X');
    ASSERT_EQ(WriteRecord(f, Bytes(changed)), kIoOk);  // record 101, right after the one read
    model.replace(101 * kSize, kSize, changed);
    EXPECT_EQ(FilePosition(f), 102u);

    ASSERT_EQ(SeekRecord(f, 0), kIoOk);
    std::string back(model.size(), '\0');
    DisarmFault();
    for (uint32_t i = 0; i < kCount; i += 1000)
        ASSERT_EQ(ReadRecords(f, reinterpret_cast<uint8_t*>(back.data()) + i * kSize, 1000), kIoOk);
    EXPECT_LT(FileCallCount(), 10);
    EXPECT_EQ(back, model);
    EXPECT_TRUE(AtEnd(f));

    // Appending a big block at the end goes past the buffer in one go.
    std::string tail = Records(3000, kSize);
    ASSERT_EQ(WriteRecords(f, Bytes(tail), 3000), kIoOk);
    model += tail;
    EXPECT_EQ(CloseFile(f), kIoOk);
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), model);
}

// Blocks straight between the caller and the file, mixed at random with
// the buffered calls, seeks and cuts, against a model of the bytes: what a
// buffered write left pending is in the file before a block goes past it,
// and a block read sees every write before it.
TEST_F(FilesTest, BlocksMixWithBufferedRecordsSeeksAndCuts) {
    constexpr uint32_t kSize = 47;
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string model;
        uint64_t pos = 0;  // in records
        RecordFile f;
        ASSERT_EQ(CreateFile(f, "SYMBOLS.AUT", kSize), kIoOk);
        for (int step = 0; step < 60; ++step) {
            uint64_t size = model.size() / kSize;
            // Up to about three buffers' worth, so blocks cross the buffer's edges.
            uint32_t count = 1 + uint32_t(random() % (random() % 4 == 0 ? 4000 : 40));
            std::string data = Records(count, kSize);
            for (char& c : data) c = char(c ^ (round + step));
            std::string back(size_t(count) * kSize, '\0');
            uint8_t* into = reinterpret_cast<uint8_t*>(back.data());
            switch (random() % 6) {
            case 0:
            case 1: {
                bool block = random() % 2;
                ASSERT_EQ(block ? WriteBlock(f, Bytes(data), count) : WriteRecords(f, Bytes(data), count), kIoOk);
                if (model.size() < (pos + count) * kSize) model.resize((pos + count) * kSize);
                model.replace(pos * kSize, data.size(), data);
                pos += count;
                break;
            }
            case 2:
            case 3: {
                bool block = random() % 2;
                IoResult r = block ? ReadBlock(f, into, count) : ReadRecords(f, into, count);
                if (pos + count > size) {
                    EXPECT_EQ(r, kIoReadPastEnd);
                    ASSERT_EQ(SeekRecord(f, pos), kIoOk);  // where the failed read left it is not said
                } else {
                    ASSERT_EQ(r, kIoOk);
                    EXPECT_EQ(back, model.substr(pos * kSize, back.size()));
                    pos += count;
                }
                break;
            }
            case 4:
                pos = size ? random() % (size + 1) : 0;
                ASSERT_EQ(SeekRecord(f, pos), kIoOk);
                break;
            case 5:
                if (random() % 3) break;
                ASSERT_EQ(TruncateHere(f), kIoOk);
                model.resize(pos * kSize);
                break;
            }
            ASSERT_EQ(FilePosition(f), pos);
            ASSERT_EQ(FileSizeBytes(f), model.size());
        }
        ASSERT_EQ(CloseFile(f), kIoOk);
        ASSERT_EQ(dir.Read("SYMBOLS.AUT"), model);
    }
}

// A block costs one call each way, whatever the buffer held; a short
// transfer is carried on, a failed one gives the PC's number.
TEST_F(FilesTest, ABlockIsOneCallAndItsFaultsAreTold) {
    constexpr uint32_t kSize = 47, kCount = 3000;
    const std::string data = Records(kCount, kSize);
    std::string back(data.size(), '\0');
    uint8_t* into = reinterpret_cast<uint8_t*>(back.data());
    RecordFile f;
    ASSERT_EQ(CreateFile(f, "SYMBOLS.AUT", kSize), kIoOk);
    ASSERT_EQ(WriteRecord(f, Bytes(data)), kIoOk);  // pending in the buffer
    DisarmFault();
    ASSERT_EQ(WriteBlock(f, Bytes(data) + kSize, kCount - 1), kIoOk);
    EXPECT_EQ(FileCallCount(), 2);  // the pending record, then the block
    ASSERT_EQ(SeekRecord(f, 0), kIoOk);
    DisarmFault();
    ASSERT_EQ(ReadBlock(f, into, kCount), kIoOk);
    EXPECT_EQ(FileCallCount(), 1);
    EXPECT_EQ(back, data);

    ASSERT_EQ(SeekRecord(f, 0), kIoOk);
    ArmFault(1, Fault::ShortWrite);
    ASSERT_EQ(ReadBlock(f, into, kCount), kIoOk);
    EXPECT_EQ(back, data);
    ASSERT_EQ(SeekRecord(f, 0), kIoOk);
    ArmFault(1, Fault::ShortWrite);
    ASSERT_EQ(WriteBlock(f, Bytes(data), kCount), kIoOk);
    ASSERT_EQ(SeekRecord(f, 0), kIoOk);
    ArmFault(1, Fault::IoError);
    EXPECT_EQ(ReadBlock(f, into, kCount), kIoReadPastEnd);
    ArmFault(1, Fault::DiskFull);
    EXPECT_EQ(WriteBlock(f, Bytes(data), kCount), kIoWriteFailed);
    DisarmFault();
    ASSERT_EQ(CloseFile(f), kIoOk);
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), data);

    RecordFile r;
    ASSERT_EQ(OpenForReading(r, "SYMBOLS.AUT", kSize), kIoOk);
    EXPECT_EQ(WriteBlock(r, Bytes(data), 1), kIoAccessDenied);
    EXPECT_EQ(ReadBlock(r, into, kCount + 1), kIoReadPastEnd);
    CloseFile(r);
    EXPECT_EQ(ReadBlock(r, into, 1), kIoNotOpen);
}

// The identity of an open file tells it from another file and from itself
// after a change, and stays through a replace by rename.
TEST_F(FilesTest, IdentityTellsAFileAndItsChanges) {
    dir.Put("A.AUT", Records(10, 47));
    dir.Put("B.AUT", Records(10, 47));
    RecordFile a, again, b;
    FileIdentity ia, iagain, ib;
    ASSERT_EQ(OpenExisting(a, "A.AUT", 47), kIoOk);
    ASSERT_EQ(OpenForReading(again, "A.AUT", 47), kIoOk);
    ASSERT_EQ(OpenExisting(b, "B.AUT", 47), kIoOk);
    ASSERT_EQ(IdentifyFile(a, ia), kIoOk);
    ASSERT_EQ(IdentifyFile(again, iagain), kIoOk);
    ASSERT_EQ(IdentifyFile(b, ib), kIoOk);
    EXPECT_TRUE(ia == iagain);
    EXPECT_FALSE(ia == ib);
    ASSERT_EQ(SeekRecord(a, 10), kIoOk);
    ASSERT_EQ(WriteRecord(a, Bytes(Record(10, 47))), kIoOk);  // pending until the identity is taken
    FileIdentity grown;
    ASSERT_EQ(IdentifyFile(a, grown), kIoOk);
    EXPECT_EQ(grown.size, 11u * 47);
    EXPECT_FALSE(grown == ia);
    CloseFile(a);
    CloseFile(again);
    CloseFile(b);

    RecordFile scratch;
    ASSERT_EQ(CreateScratch(scratch, "A.AUT", 47), kIoOk);
    ASSERT_EQ(WriteRecords(scratch, Bytes(Records(3, 47)), 3), kIoOk);
    FileIdentity made;
    ASSERT_EQ(IdentifyFile(scratch, made), kIoOk);
    ASSERT_EQ(ReplaceWithScratch(scratch), kIoOk);
    ASSERT_EQ(OpenForReading(a, "A.AUT", 47), kIoOk);
    FileIdentity replaced;
    ASSERT_EQ(IdentifyFile(a, replaced), kIoOk);
    EXPECT_TRUE(replaced == made);
    CloseFile(a);
    EXPECT_EQ(IdentifyFile(a, replaced), kIoNotOpen);
}

TEST_F(FilesTest, TruncateCutsAtThePositionAndWritingGoesOnFromThere) {
    RecordFile f;
    ASSERT_EQ(CreateFile(f, "TEMP.AUT", 2), kIoOk);
    ASSERT_EQ(WriteRecords(f, Bytes(Records(10, 2)), 10), kIoOk);
    ASSERT_EQ(SeekRecord(f, 4), kIoOk);
    ASSERT_EQ(TruncateHere(f), kIoOk);
    EXPECT_EQ(FileSizeRecords(f), 4u);
    EXPECT_TRUE(AtEnd(f));
    ASSERT_EQ(WriteRecord(f, Bytes("zz")), kIoOk);
    EXPECT_EQ(FileSizeRecords(f), 5u);
    ASSERT_EQ(CloseFile(f), kIoOk);
    EXPECT_EQ(dir.Read("TEMP.AUT"), Records(4, 2) + "zz");
}

TEST_F(FilesTest, NamesAreFoundWithoutRegardToCase) {
    dir.Put("symbols.aut", "lower");
    dir.Put("Data/Sub/quotes-2.aut", "deep");
    struct Case {
        const char* dos;
        const char* host;                  // relative to the directory
    };
    const Case cases[] = {
        {"SYMBOLS.AUT", "symbols.aut"},
        {"symbols.aut", "symbols.aut"},
        {"DATA\\SUB\\QUOTES-2.AUT", "Data/Sub/quotes-2.aut"},
        {"data/sub/Quotes-2.Aut", "Data/Sub/quotes-2.aut"},
        {"DATA\\NEW.AUT", "Data/NEW.AUT"},          // a new file keeps its spelling
        {"NODIR\\SUB\\X.AUT", "NODIR/SUB/X.AUT"},
    };
    for (const Case& c : cases) EXPECT_EQ(HostPath(c.dos), c.host) << c.dos;
    EXPECT_EQ(HostPath(dir.Path("Data")), dir.Path("Data")) << "a host path is used as it is";
    EXPECT_EQ(HostPath(dir.Path("Data") + "\\Sub\\quotes-2.aut"), dir.Path("Data/Sub/quotes-2.aut"));
    EXPECT_TRUE(FileExists("SYMBOLS.AUT"));
    EXPECT_FALSE(FileExists("DATA"));

    RecordFile f;
    ASSERT_EQ(OpenExisting(f, "SYMBOLS.AUT", 1), kIoOk);
    EXPECT_EQ(FileSizeBytes(f), 5u);
    CloseFile(f);
    ASSERT_EQ(CreateFile(f, "TEMP.FIL", 1), kIoOk);
    CloseFile(f);
    EXPECT_TRUE(dir.Exists("TEMP.FIL"));
    EXPECT_EQ(RenameFile("temp.fil", "KWX.NEW"), kIoOk);
    EXPECT_TRUE(dir.Exists("KWX.NEW"));
    EXPECT_EQ(EraseFile("kwx.new"), kIoOk);
    EXPECT_FALSE(dir.Exists("KWX.NEW"));
}

std::string Dos(const std::string& host) {
    std::string out = "C:";
    for (char c : host) out += c == '/' ? '\\' : c;
    return out;
}

TEST_F(FilesTest, DrivesMapToHostDirectoriesAndKeepTheirOwnDirectory) {
    dir.Put("floppy/Sub/x", "");
    dir.Put("work/y", "");
    SetDriveMap({{'B', dir.Path("floppy") + "/"}});
    ASSERT_EQ(ChangeDirectory(dir.Path("work")), kIoOk);
    EXPECT_EQ(CurrentDosDirectory(), Dos(dir.Path("work")));

    ASSERT_EQ(ChangeDirectory("B:"), kIoOk);
    EXPECT_EQ(CurrentDosDirectory(), "B:\\");
    EXPECT_EQ(CurrentHostDirectory(), dir.Path("floppy"));
    ASSERT_EQ(ChangeDirectory("SUB"), kIoOk);
    EXPECT_EQ(CurrentDosDirectory(), "B:\\Sub");
    EXPECT_EQ(HostPath("\\ROOT.AUT"), dir.Path("floppy/ROOT.AUT"));

    ASSERT_EQ(ChangeDirectory("C:"), kIoOk);
    EXPECT_EQ(CurrentHostDirectory(), dir.Path("work")) << "C is back where it was left";
    EXPECT_EQ(HostPath("B:X"), dir.Path("floppy/Sub/x")) << "relative to B's own directory";
    EXPECT_EQ(HostPath("B:\\SUB\\X"), dir.Path("floppy/Sub/x"));
    EXPECT_EQ(HostPath("Y"), "y");

    ASSERT_EQ(ChangeDirectory("B:"), kIoOk);
    EXPECT_EQ(CurrentDosDirectory(), "B:\\Sub") << "B is back where it was left";
    ASSERT_EQ(ChangeDirectory(Dos(dir.Path("work"))), kIoOk);
    EXPECT_EQ(CurrentHostDirectory(), dir.Path("work"));

    ASSERT_EQ(ChangeDirectory(dir.Path("floppy")), kIoOk);
    EXPECT_EQ(CurrentDosDirectory(), "B:\\") << "a host path reads through the longest root";
    ASSERT_EQ(ChangeDirectory(Dos(dir.Path("floppy"))), kIoOk);
    EXPECT_EQ(CurrentDosDirectory(), Dos(dir.Path("floppy"))) << "named on C, it stays on C";
    ASSERT_EQ(ChangeDirectory(dir.Path("work")), kIoOk);

    EXPECT_EQ(ChangeDirectory("Q:"), kIoInvalidDrive);
    EXPECT_EQ(ChangeDirectory("NOWHERE"), kIoPathNotFound);
    EXPECT_EQ(ChangeDirectory("B:\\NOWHERE"), kIoPathNotFound);
    EXPECT_EQ(CurrentHostDirectory(), dir.Path("work")) << "a failed change stays put";
    EXPECT_EQ(HostPath("Q:\\X"), "");
}

TEST_F(FilesTest, RootOfDriveCReadsWithItsBackslash) {
    ASSERT_EQ(ChangeDirectory("C:\\"), kIoOk);
    EXPECT_EQ(CurrentHostDirectory(), "/");
    EXPECT_EQ(CurrentDosDirectory(), "C:\\");
}

TEST(RunErrorTest, ReportsAndExitsWithTheNumber) {
    EXPECT_EXIT(RunError(100, "TestPlace"), ::testing::ExitedWithCode(100), "Runtime error 100 at TestPlace\\.");
    EXPECT_EXIT(Check(kIoNotFound, "LoadModels"), ::testing::ExitedWithCode(2), "Runtime error 2 at LoadModels\\.");
    Check(kIoOk, "Nowhere");
}

// --- the replace through a scratch file -------------------------------------

constexpr uint32_t kRecord = 47;
const std::string kOld = Records(300, kRecord);
const std::string kNew = Records(2000, kRecord).substr(kRecord);  // larger than the buffer

// What a merge does: write the scratch file, then replace the data file.
IoResult WriteAndReplace() {
    RecordFile scratch;
    IoResult r = CreateScratch(scratch, "symbols.aut", kRecord);
    for (size_t at = 0; r == kIoOk && at < kNew.size(); at += kRecord) r = WriteRecord(scratch, Bytes(kNew) + at);
    if (r != kIoOk) {
        DiscardScratch(scratch);
        return r;
    }
    return ReplaceWithScratch(scratch);
}

TEST_F(FilesTest, ReplaceKeepsTheTargetsPermissions) {
    dir.Put("SYMBOLS.AUT", kOld);
    chmod(dir.Path("SYMBOLS.AUT").c_str(), 0640);
    ASSERT_EQ(WriteAndReplace(), kIoOk);
    EXPECT_EQ(dir.Read("SYMBOLS.AUT"), kNew);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"SYMBOLS.AUT"});
    struct stat st;
    ASSERT_EQ(stat(dir.Path("SYMBOLS.AUT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FilesTest, ReplaceKeepsTheTargetsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file another user's to begin with";
    dir.Put("SYMBOLS.AUT", kOld);
    ASSERT_EQ(chown(dir.Path("SYMBOLS.AUT").c_str(), 65534, 65534), 0);
    ASSERT_EQ(WriteAndReplace(), kIoOk);
    struct stat st;
    ASSERT_EQ(stat(dir.Path("SYMBOLS.AUT").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(FilesTest, ReplaceUnderEveryFaultLeavesTheTargetWholeAndNoScratch) {
    const Fault faults[] = {Fault::DiskFull, Fault::IoError, Fault::ShortWrite};
    for (Fault fault : faults) {
        int failures = 0, notOnDisk = 0;
        long k = 1;
        for (;; ++k) {
            ASSERT_LT(k, 1000);
            dir.Put("SYMBOLS.AUT", kOld);
            ArmFault(k, fault);
            IoResult r = WriteAndReplace();
            long calls = FileCallCount();
            DisarmFault();
            if (calls < k) break;  // the operation ended before the k-th call
            SCOPED_TRACE(testing::Message() << "fault " << int(fault) << " at call " << k);
            std::string target = dir.Read("SYMBOLS.AUT");
            // A directory that would not be flushed after the rename: the
            // new file stands, but the result does not call it safe.
            bool replaced = r == kIoOk || r == kIoNotOnDisk;
            EXPECT_TRUE(replaced ? target == kNew : target == kOld)
                << "result " << r << ", target of " << target.size() << " bytes";
            notOnDisk += r == kIoNotOnDisk;
            EXPECT_EQ(dir.List(), std::vector<std::string>{"SYMBOLS.AUT"});
            if (fault == Fault::ShortWrite) {
                EXPECT_EQ(r, kIoOk) << "a short write is carried on";
            }
            // A refusal would send a rewrite to the in-place way, which is
            // for a directory that takes no new file, not for a failing disk.
            if (fault == Fault::IoError) {
                EXPECT_NE(r, kIoAccessDenied) << "an I/O error is not a refusal";
            }
            if (r != kIoOk) ++failures;
        }
        EXPECT_GT(k, 10) << "the sweep reached the replace";
        if (fault != Fault::ShortWrite) {
            EXPECT_GT(failures, 5);
            EXPECT_EQ(notOnDisk, 2) << "the directory's open, then its flush";
        }
    }
}

// An index made from a data file goes in alone only beside that data file
// as it was read: changed since (an edit in place within the same tick,
// its times set back; a restore), the index stays as it was.
TEST_F(FilesTest, AnIndexAloneGoesInOnlyBesideTheDataFileItWasMadeFrom) {
    for (bool change : {false, true}) {
        SCOPED_TRACE(change ? "the data file changed" : "the data file as read");
        dir.Put("SYMBOLS.AUT", kOld);
        dir.Put("SYMBOLS.KWX", "old index");
        RecordFile data;
        ASSERT_EQ(OpenExisting(data, "SYMBOLS.AUT", kRecord), kIoOk);
        FileVersion read;
        ASSERT_EQ(VersionOfOpenFile(data, read), kIoOk);
        read.summed = true;
        read.sum = SumOf(kOld);
        CloseFile(data);
        if (change) {
            struct stat st;
            ASSERT_EQ(stat(dir.Path("SYMBOLS.AUT").c_str(), &st), 0);
            int fd = open(dir.Path("SYMBOLS.AUT").c_str(), O_WRONLY);
            ASSERT_EQ(pwrite(fd, "X", 1, 5), 1);
            timespec times[2] = {st.st_atim, st.st_mtim};
            futimens(fd, times);
            close(fd);
        }
        RecordFile none, index;
        ASSERT_EQ(CreateScratch(index, "SYMBOLS.KWX", 1), kIoOk);
        ASSERT_EQ(WriteRecords(index, Bytes("new index"), 9), kIoOk);
        bool firstReplaced = true;
        IoResult r = ReplacePair(none, read, index, firstReplaced, nullptr);
        EXPECT_FALSE(firstReplaced);
        EXPECT_EQ(r, change ? kIoChangedElsewhere : kIoOk);
        EXPECT_EQ(dir.Read("SYMBOLS.KWX"), change ? "old index" : "new index");
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.KWX"}));
    }
}

TEST_F(FilesTest, PowerCutAtAnyCallOfTheReplaceLeavesTheTargetWhole) {
    dir.Put("SYMBOLS.AUT", kOld);
    DisarmFault();
    ASSERT_EQ(WriteAndReplace(), kIoOk);
    long calls = FileCallCount();
    for (long k = 1; k <= calls; ++k) {
        dir.Put("SYMBOLS.AUT", kOld);
        EXPECT_EXIT(
            {
                ArmFault(k, Fault::Crash);
                WriteAndReplace();
            },
            ::testing::KilledBySignal(SIGKILL), "")
            << "call " << k;
        std::string target = dir.Read("SYMBOLS.AUT");
        EXPECT_TRUE(target == kOld || target == kNew) << "call " << k << ": " << target.size() << " bytes";
        // A cut before the rename leaves the scratch file behind, for the
        // next writer to clear away.
        for (const std::string& name : dir.List()) {
            if (name != "SYMBOLS.AUT") {
                EXPECT_TRUE(IsScratchName(name, "SYMBOLS.AUT")) << name;
            }
        }
        DisarmFault();
        ASSERT_EQ(WriteAndReplace(), kIoOk);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"SYMBOLS.AUT"}) << "call " << k;
    }
}

TEST_F(FilesTest, ShortAndFailedReadsOfRecords) {
    dir.Put("QUOTES-2.AUT", Records(200, 534));
    std::string back(200 * 534, '\0');
    RecordFile f;
    ASSERT_EQ(OpenExisting(f, "QUOTES-2.AUT", 534), kIoOk);
    ArmFault(1, Fault::ShortWrite);
    ASSERT_EQ(ReadRecords(f, reinterpret_cast<uint8_t*>(back.data()), 200), kIoOk);
    EXPECT_EQ(back, Records(200, 534));
    ASSERT_EQ(SeekRecord(f, 0), kIoOk);
    uint8_t rec[534];
    ArmFault(1, Fault::IoError);
    EXPECT_EQ(ReadRecord(f, rec), kIoReadPastEnd);
    EXPECT_EQ(CloseFile(f), kIoOk);
}

TEST_F(FilesTest, WriteFailureShowsAtTheLatestWhenTheFileIsClosed) {
    RecordFile f;
    ASSERT_EQ(CreateFile(f, "TEMP.AUT", 570), kIoOk);
    ASSERT_EQ(WriteRecord(f, Bytes(Record(0, 570))), kIoOk);
    ArmFault(1, Fault::DiskFull);
    EXPECT_EQ(CloseFile(f), kIoWriteFailed);
    EXPECT_FALSE(IsOpen(f));
}

TEST_F(FilesTest, WholeFileIsReadThroughTheSeam) {
    std::string big = Records(1000, 100);
    dir.Put("BIG.TXT", big);
    std::string text;
    ASSERT_EQ(ReadWholeFile("big.txt", text), kIoOk);
    EXPECT_EQ(text, big);
    ArmFault(3, Fault::IoError);  // the open (a name as spelled needs no look first), the size, then the read
    EXPECT_EQ(ReadWholeFile("BIG.TXT", text), kIoReadPastEnd);
    EXPECT_EQ(text, "");
    // A file larger than one block of the read comes whole.
    std::string bigger = Records(30000, 100);
    dir.Put("BIG.TXT", bigger);
    ASSERT_EQ(ReadWholeFile("BIG.TXT", text), kIoOk);
    EXPECT_EQ(text, bigger);
}

struct Pieces {
    std::vector<std::string> given;
};

void TakePiece(void* to, std::string_view piece) { static_cast<Pieces*>(to)->given.emplace_back(piece); }

// A file read in pieces: whatever its size against the buffer, the pieces
// put together are the file, every one but the last holds whole units, and
// the last (the rest, perhaps nothing) always comes.
TEST_F(FilesTest, AFileReadInPiecesComesWholeInWholeUnits) {
    const uint32_t unit = 47;
    const size_t room = 128 * 1024 / unit * unit;  // the buffer the module reads into
    const size_t sizes[] = {0, 1, 46, 47, 48, room - 1, room, room + 1, 2 * room + 46, 3 * room};
    for (size_t size : sizes) {
        std::string content = Records(uint32_t(size / 100 + 1), 100).substr(0, size);
        dir.Put("DATA.AUT", content);
        Pieces pieces;
        ASSERT_EQ(ReadFileInPieces("data.aut", unit, TakePiece, &pieces), kIoOk) << size;
        ASSERT_FALSE(pieces.given.empty()) << size;
        std::string together;
        for (size_t k = 0; k < pieces.given.size(); ++k) {
            if (k + 1 < pieces.given.size()) {
                EXPECT_EQ(pieces.given[k].size() % unit, 0u) << size << " piece " << k;
                EXPECT_FALSE(pieces.given[k].empty()) << size << " piece " << k;
            }
            together += pieces.given[k];
        }
        EXPECT_TRUE(together == content) << size;
        EXPECT_EQ(pieces.given.size(), size / room + 1) << size;
    }

    // Nothing is given where nothing could be opened, and a pipe is never
    // waited on.
    Pieces none;
    EXPECT_EQ(ReadFileInPieces("MISSING.AUT", unit, TakePiece, &none), kIoNotFound);
    ASSERT_EQ(mkfifo((dir.path + "/PIPE.AUT").c_str(), 0600), 0);
    EXPECT_EQ(ReadFileInPieces("PIPE.AUT", unit, TakePiece, &none), kIoNotRegularFile);
    EXPECT_TRUE(none.given.empty());

    // A file whose kind cannot be learnt is a read error, not one of
    // another kind.
    Pieces unknown;
    ArmFault(2, Fault::IoError);  // the open (a name as spelled needs no look first), then the size
    EXPECT_EQ(ReadFileInPieces("DATA.AUT", unit, TakePiece, &unknown), kIoReadPastEnd);
    EXPECT_TRUE(unknown.given.empty());

    // A read that fails after the first piece ends it with the error.
    dir.Put("DATA.AUT", Records(uint32_t(3 * room / 100), 100));
    Pieces cut;
    ArmFault(4, Fault::IoError);  // the open, the size, the first read, then the second
    EXPECT_EQ(ReadFileInPieces("DATA.AUT", unit, TakePiece, &cut), kIoReadPastEnd);
    EXPECT_EQ(cut.given.size(), 1u);
}

}  // namespace
