// The data file's checksum: the same bytes give the same sum however they
// are fed, and the changes a save makes (a byte, a record moved, a record
// more or less, even of zeros) give another.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "toolkit/storage/checksum.h"

namespace {

std::string Bytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(n, '\0');
    for (char& c : out) c = char(random());
    return out;
}

TEST(Checksum, TheSameHoweverThePiecesAreCut) {
    std::mt19937 random(7);
    for (size_t n : {0, 1, 31, 32, 33, 47, 1000, 65536 + 13}) {
        const std::string bytes = Bytes(n, uint32_t(n));
        const uint64_t whole = SumOf(bytes);
        for (int round = 0; round < 20; ++round) {
            ContentSum sum;
            StartSum(sum);
            for (size_t at = 0; at < n;) {
                size_t piece = std::min<size_t>(n - at, random() % 100);
                AddToSum(sum, reinterpret_cast<const uint8_t*>(bytes.data()) + at, piece);
                at += piece;
            }
            EXPECT_EQ(FinishSum(sum), whole) << n << " bytes, round " << round;
        }
    }
}

TEST(Checksum, EveryChangeASaveMakesGivesAnotherSum) {
    const std::string file = Bytes(47 * 100, 1);
    std::set<uint64_t> sums = {SumOf(file)};
    size_t variants = 1;
    auto add = [&](const std::string& changed) {
        ++variants;
        sums.insert(SumOf(changed));
    };
    for (size_t at : {size_t(0), size_t(31), size_t(32), file.size() - 1}) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = file;
            flipped[at] = char(flipped[at] ^ (1 << bit));
            add(flipped);
        }
    }
    std::string swapped = file;
    std::swap_ranges(swapped.begin(), swapped.begin() + 47, swapped.begin() + 47);
    add(swapped);
    add(file + std::string(47, '\0'));
    add(file.substr(0, file.size() - 47));
    add(std::string(47, '\0'));
    add(std::string(94, '\0'));
    add("");
    EXPECT_EQ(sums.size(), variants);
}

}  // namespace
