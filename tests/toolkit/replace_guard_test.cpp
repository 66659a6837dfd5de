// The replace that must find the version read in place: taken only while
// the target is still the file, and as it stood, that was read; refused
// with kIoChangedElsewhere, the target as the other writer left it and no
// scratch file behind, once another writer replaced, rewrote, removed or
// made it. Of processes that read one version and replace at the same
// moment, exactly one gets through.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/whole.h"

namespace {

// A new copy of DATA written into a scratch file, replaced if unchanged.
IoResult ReplaceWith(const std::string& bytes, const FileVersion& read) {
    RecordFile scratch;
    IoResult result = CreateScratch(scratch, "DATA", 1);
    if (result == kIoOk)
        result = WriteRecords(scratch, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    if (result != kIoOk) {
        DiscardScratch(scratch);
        return result;
    }
    return ReplaceIfUnchanged(scratch, read);
}

// The version of DATA in the working directory, as a station reads it.
FileVersion ReadVersion() {
    std::string contents;
    FileVersion version;
    ReadWholeFile("DATA", contents, version);
    return version;
}

// Until the file system gives a file it changes a time of change later
// than `changedNs`: a probe is written again until it shows one.
void AwaitFileTimesPast(const TempDir& dir, int64_t changedNs) {
    for (;;) {
        dir.Put("TICK", "");
        struct stat st {};
        ASSERT_EQ(stat(dir.Path("TICK").c_str(), &st), 0);
        if (int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec > changedNs) break;
    }
    std::filesystem::remove(dir.Path("TICK"));
}

TEST(ReplaceIfUnchanged, OnlyTheVersionReadIsReplaced) {
    struct Case {
        const char* what;
        bool existed;                                  // DATA stood there when it was read
        void (*meanwhile)(const TempDir& dir);         // what another writer did since
        IoResult result;
        std::string after;
    };
    const Case cases[] = {
        {"nothing", true, [](const TempDir&) {}, kIoOk, "mine"},
        {"replaced it", true,
         [](const TempDir& dir) {
             dir.Put("OTHER", "theirs");
             std::filesystem::rename(dir.Path("OTHER"), dir.Path("DATA"));
         },
         kIoChangedElsewhere, "theirs"},
        {"rewrote it in place, as long", true, [](const TempDir& dir) { std::ofstream(dir.Path("DATA")) << "thing"; },
         kIoChangedElsewhere, "thing"},
        {"removed it", true, [](const TempDir& dir) { std::filesystem::remove(dir.Path("DATA")); },
         kIoChangedElsewhere, ""},
        {"nothing, and there was none", false, [](const TempDir&) {}, kIoOk, "mine"},
        {"made it", false, [](const TempDir& dir) { dir.Put("DATA", "theirs"); }, kIoChangedElsewhere, "theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.existed) dir.Put("DATA", "old!!");
        FileVersion read = ReadVersion();
        EXPECT_EQ(read.exists, c.existed);
        // Apart in time, as a save is from the reading: file times move on
        // only with the clock tick, so a rewrite of the same length within
        // one tick would look like the file read. Whatever the tick, a
        // file made now shows a later time than DATA's before anyone else
        // writes.
        if (read.exists) AwaitFileTimesPast(dir, read.changedNs);
        c.meanwhile(dir);
        EXPECT_EQ(ReplaceWith("mine", read), c.result);
        EXPECT_EQ(dir.Read("DATA"), c.after);
        EXPECT_EQ(dir.List(), c.after.empty() ? std::vector<std::string>{} : std::vector<std::string>{"DATA"})
            << "a scratch file left behind";
    }
}

// Processes that read one version and replace it at once: one replaces,
// every other is told, in every round.
TEST(ReplaceIfUnchanged, OfWritersOfOneVersionExactlyOneReplaces) {
    constexpr int kRounds = 50, kWriters = 4;
    TempDir dir;
    dir.Put("DATA", "start");
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        FileVersion version = ReadVersion();
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::fflush(nullptr);
        pid_t writers[kWriters];
        for (int w = 0; w < kWriters; ++w) {
            writers[w] = fork();
            if (writers[w] == 0) {
                close(go[1]);
                char c;
                if (read(go[0], &c, 1) != 0) _exit(90);  // all start when the pipe closes
                IoResult r = ReplaceWith("round " + std::to_string(round) + " writer " + std::to_string(w), version);
                _exit(r == kIoOk ? 0 : r == kIoChangedElsewhere ? 1 : 2);
            }
        }
        close(go[0]);
        close(go[1]);
        int replaced = 0, told = 0, winner = -1;
        for (int w = 0; w < kWriters; ++w) {
            int status = 0;
            waitpid(writers[w], &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 0) {
                ++replaced;
                winner = w;
            }
            told += WEXITSTATUS(status) == 1;
        }
        ASSERT_EQ(replaced, 1);
        ASSERT_EQ(told, kWriters - 1);
        ASSERT_EQ(dir.Read("DATA"), "round " + std::to_string(round) + " writer " + std::to_string(winner));
        ASSERT_EQ(dir.List(), std::vector<std::string>{"DATA"});
    }
}

}  // namespace
