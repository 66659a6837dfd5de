// The conversion under failing file calls: every file system call of a
// conversion is failed in turn (full disk, I/O error, short transfer, and a
// power cut that kills the program there). Afterwards QUOTES-2.AUT is byte
// for byte the old file or the fully converted one, never anything between,
// and no scratch file is left, but where a power cut left one: that one goes
// with the next conversion.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/quotecnv.h"
#include "tests/support/quotes_fixture.h"
#include "tests/support/scenario.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/seam.h"

namespace {

// More than two of the converter's blocks, so a conversion takes several
// reads and writes.
constexpr uint32_t kRecords = 2100;

// Set in the test before the scenario forks; the child arms the seam with them.
long faultAt = 0;
Fault faultKind = Fault::None;

int QuotecnvWithFault() {
    ArmFault(faultAt, faultKind);
    int code = QuotecnvMain();
    std::fprintf(stderr, "file calls %ld\n", FileCallCount());
    return code;
}

// The scratch files of QUOTES-2.AUT in the scenario's directory.
std::vector<std::string> Scratches(const Scenario& s) {
    std::vector<std::string> found;
    for (const std::string& name : s.List())
        if (IsScratchName(name, "QUOTES-2.AUT")) found.push_back(name);
    return found;
}

const std::vector<std::string> kNone;

long CallsOf(const RunResult& r) {
    long calls = -1;
    std::sscanf(r.err.c_str(), "file calls %ld", &calls);
    return calls;
}

// A clean conversion, counting its file calls.
long CleanConversionCalls() {
    Scenario s;
    s.Put("QUOTES-2.AUT", OldQuotes(kRecords));
    s.Keys('Y');
    faultAt = 0;
    faultKind = Fault::None;
    RunResult r = s.Run(QuotecnvWithFault);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.File("QUOTES-2.AUT"), NewQuotes(kRecords));
    return CallsOf(r);
}

// The file is read and written in large blocks, not a call or two per record:
// a few calls for each file opened (its name, its links, the open, its
// size, the lock) and one per block.
TEST(ConversionFaults, FewFileCalls) {
    long calls = CleanConversionCalls();
    EXPECT_GT(calls, 0);
    EXPECT_LT(calls, 80) << "for " << kRecords << " records";
}

TEST(ConversionFaults, OldOrNewAfterEveryFailedCall) {
    const std::string oldFile = OldQuotes(kRecords);
    const std::string newFile = NewQuotes(kRecords);
    long calls = CleanConversionCalls();
    ASSERT_GT(calls, 0);
    struct Kind {
        Fault fault;
        const char* name;
    };
    const Kind kinds[] = {{Fault::DiskFull, "full disk"},
                          {Fault::IoError, "I/O error"},
                          {Fault::ShortWrite, "short write"},
                          {Fault::Crash, "power cut"}};
    for (const Kind& kind : kinds) {
        int oldSeen = 0, newSeen = 0, leftovers = 0;
        for (long k = 1; k <= calls; ++k) {
            SCOPED_TRACE(testing::Message() << kind.name << " at file call " << k);
            Scenario s;
            s.Put("QUOTES-2.AUT", oldFile);
            s.Keys('Y');
            faultAt = k;
            faultKind = kind.fault;
            RunResult r = s.Run(QuotecnvWithFault);
            std::string after = s.File("QUOTES-2.AUT");
            bool isOld = after == oldFile, isNew = after == newFile;
            EXPECT_TRUE(isOld || isNew)
                << "QUOTES-2.AUT has " << after.size() << " bytes; exit " << r.exitCode;
            oldSeen += isOld;
            newSeen += isNew;
            if (kind.fault == Fault::Crash) {
                EXPECT_EQ(r.exitCode, 128 + SIGKILL);
                // A scratch file may be left behind, as after any power cut,
                // and only before the replace; the next conversion removes it.
                if (Scratches(s).empty()) continue;
                EXPECT_TRUE(isOld);
                faultAt = 0;
                faultKind = Fault::None;
                RunResult next = s.Run(QuotecnvWithFault);
                EXPECT_EQ(next.exitCode, 0) << next.err;
                EXPECT_EQ(s.File("QUOTES-2.AUT"), newFile);
                EXPECT_EQ(Scratches(s), kNone);
                ++leftovers;
                continue;
            }
            // A failure is the fatal report or, where the program examines the
            // result, its own message; either way nothing is left half done.
            if (r.exitCode != 0) {
                EXPECT_NE(r.err.find("Runtime error " + std::to_string(r.exitCode) + " at "),
                          std::string::npos)
                    << r.err;
            }
            EXPECT_EQ(Scratches(s), kNone);
            if (kind.fault == Fault::ShortWrite) {
                EXPECT_TRUE(isNew) << "a short transfer is taken up again";
            }
        }
        // The sweep reached both sides of the replace (a short transfer never fails).
        if (kind.fault != Fault::ShortWrite) {
            EXPECT_GT(oldSeen, 0) << kind.name;
        }
        EXPECT_GT(newSeen, 0) << kind.name;
        if (kind.fault == Fault::Crash) {
            EXPECT_GT(leftovers, 0);
        }
    }
}

}  // namespace
