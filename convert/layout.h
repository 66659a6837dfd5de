// QUOTES-2.AUT, the stored quotes of the rating programs, as they read it
// before and after the update that quotecnv converts for: the name, both
// record layouts and the largest file, in one place, which the converter,
// the demo maker and the tests take them from.
//
// A record is fields of the rating programs, whose meaning is theirs: the
// converter moves them and inserts zero-valued ones, and interprets
// nothing. A real is 6 bytes (an exponent byte biased by 129, 0 for zero,
// then 39 bits of mantissa below an implied leading 1, low byte first, the
// sign in the top bit of the last byte). Old record (534 bytes), new
// record (570 bytes):
//   0    0     the quote's number, 16 bits, low byte first
//   2    2     25 one-byte fields
//   27   27    ShortString 2
//   30   30    ShortString 20, the insured's name
//   51   51    5 reals
//   81   81    6 one-byte values
//   87   87    a block of 324 bytes, moved whole
//   411  411   8 reals
//   459  459   6 reals; in a new record 5 more behind them, zero
//   495  525   5 reals
//   -    555   1 real, zero
//   525  561   ShortString 8, the date
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kQuoteFile = "QUOTES-2.AUT";
constexpr uint32_t kOldQuoteRecordSize = 534;
constexpr uint32_t kQuoteRecordSize = 570;
// The largest quotes file: the rating programs, as DOS, count a file's size
// in 32 bits, so no quotes file of theirs, old or converted, is 4 GiB or
// more. A larger file is refused on its size before a byte of it is read,
// and nothing is converted.
constexpr uint64_t kMaxQuoteFileBytes = UINT32_MAX;

constexpr size_t kRealSize = 6;

// Where both records have them.
constexpr size_t kQuoteNumberAt = 0;
constexpr size_t kQuoteNumberSize = 2;
constexpr size_t kByteFieldsAt = 2;
constexpr size_t kByteFields = 25;
constexpr size_t kQuoteKindAt = 27;
constexpr size_t kQuoteKindCapacity = 2;
constexpr size_t kInsuredNameAt = 30;
constexpr size_t kInsuredNameCapacity = 20;
constexpr size_t kFirstRealsAt = 51;
constexpr size_t kFirstReals = 5;
constexpr size_t kByteValuesAt = 81;
constexpr size_t kByteValues = 6;
constexpr size_t kQuoteBlockAt = 87;
constexpr size_t kQuoteBlockSize = 324;
constexpr size_t kSecondRealsAt = 411;
constexpr size_t kSecondReals = 8;
constexpr size_t kThirdRealsAt = 459;
constexpr size_t kOldThirdReals = 6;
constexpr size_t kThirdReals = 11;  // in a new record; the last 5 are zero
// Where the two differ.
constexpr size_t kOldLastRealsAt = 495;
constexpr size_t kLastRealsAt = 525;
constexpr size_t kLastReals = 5;
constexpr size_t kAddedRealAt = 555;  // new records only, zero
constexpr size_t kOldDateAt = 525;
constexpr size_t kDateAt = 561;
constexpr size_t kDateCapacity = 8;

static_assert(kInsuredNameAt + 1 + kInsuredNameCapacity == kFirstRealsAt &&
              kFirstRealsAt + kFirstReals * kRealSize == kByteValuesAt &&
              kByteValuesAt + kByteValues == kQuoteBlockAt &&
              kQuoteBlockAt + kQuoteBlockSize == kSecondRealsAt &&
              kSecondRealsAt + kSecondReals * kRealSize == kThirdRealsAt);
static_assert(kThirdRealsAt + kOldThirdReals * kRealSize == kOldLastRealsAt &&
              kOldLastRealsAt + kLastReals * kRealSize == kOldDateAt &&
              kOldDateAt + 1 + kDateCapacity == kOldQuoteRecordSize);
static_assert(kThirdRealsAt + kThirdReals * kRealSize == kLastRealsAt &&
              kLastRealsAt + kLastReals * kRealSize == kAddedRealAt && kAddedRealAt + kRealSize == kDateAt &&
              kDateAt + 1 + kDateCapacity == kQuoteRecordSize);
