// The checksum (see checksum.h). Stripes of 32 bytes go through the four
// lanes, one 8-byte little-endian word each; a stripe cut by a piece's end
// waits in `carry` for the next piece. The finish folds the lanes, the
// length and the bytes left over into one word and mixes it.
#include "toolkit/storage/checksum.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "toolkit/text/short_string.h"

namespace {

constexpr uint64_t kMultiplier1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kMultiplier2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kMultiplier3 = 0x165667B19E3779F9ull;

// Little-endian on every host, so that hosts of either kind sharing a
// directory agree on a file's sum.
uint64_t Word(const uint8_t* p) { return LittleEndianWord(p); }

uint64_t Round(uint64_t lane, uint64_t word) { return std::rotl(lane + word * kMultiplier2, 31) * kMultiplier1; }

void Stripe(ContentSum& sum, const uint8_t* p) {
    for (int i = 0; i < 4; ++i) sum.lane[i] = Round(sum.lane[i], Word(p + 8 * i));
}

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= kMultiplier2;
    h ^= h >> 29;
    h *= kMultiplier3;
    h ^= h >> 32;
    return h;
}

}  // namespace

void StartSum(ContentSum& sum) {
    sum.lane[0] = kMultiplier1 + kMultiplier2;
    sum.lane[1] = kMultiplier2;
    sum.lane[2] = 0;
    sum.lane[3] = 0 - kMultiplier1;
    sum.carried = 0;
    sum.length = 0;
}

void AddToSum(ContentSum& sum, const uint8_t* data, size_t length) {
    sum.length += length;
    if (sum.carried > 0) {
        size_t take = std::min(length, sizeof sum.carry - sum.carried);
        std::memcpy(sum.carry + sum.carried, data, take);
        sum.carried += take;
        data += take;
        length -= take;
        if (sum.carried < sizeof sum.carry) return;
        Stripe(sum, sum.carry);
        sum.carried = 0;
    }
    for (; length >= 32; data += 32, length -= 32) Stripe(sum, data);
    std::memcpy(sum.carry, data, length);
    sum.carried = length;
}

uint64_t FinishSum(const ContentSum& sum) {
    uint64_t h = std::rotl(sum.lane[0], 1) + std::rotl(sum.lane[1], 7) + std::rotl(sum.lane[2], 12) +
                 std::rotl(sum.lane[3], 18);
    h = (h ^ sum.length) * kMultiplier1;
    for (size_t i = 0; i < sum.carried; ++i)
        h = std::rotl(h ^ (uint64_t(sum.carry[i]) * kMultiplier3), 11) * kMultiplier1;
    return Mix(h);
}

uint64_t SumOf(std::string_view bytes) {
    ContentSum sum;
    StartSum(sum);
    AddToSum(sum, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return FinishSum(sum);
}
