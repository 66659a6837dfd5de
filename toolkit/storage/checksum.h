// A 64-bit checksum of a file's bytes, fed in pieces of any size: the same
// bytes give the same sum however they are cut, so a pass that reads or
// writes a file block by block learns its sum on the way.
//
// It tells one version of a data file from another (a save's record of what
// it wrote, against what a station reads back), not a file from a forgery:
// four lanes of 8-byte words, each multiplied and rotated, then mixed. It
// costs a small part of reading the same bytes from the page cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct ContentSum {
    uint64_t lane[4];
    uint8_t carry[32];                     // the bytes of a stripe not yet whole
    size_t carried = 0;
    uint64_t length = 0;                   // bytes fed so far
};

void StartSum(ContentSum& sum);
void AddToSum(ContentSum& sum, const uint8_t* data, size_t length);
// The sum of what was fed; more may be fed after it.
uint64_t FinishSum(const ContentSum& sum);
// The sum of bytes in hand.
uint64_t SumOf(std::string_view bytes);
