// The files of the menu shell's two maintenance screens, as the rating
// programs read them: their names and record layouts, in one place, which
// the screens, the demo maker and the tests take them from.
//
// TERRAUTO.AUT: 6999 records of 2 bytes, one for each ZIP code 90001 to
// 96999 (record n - 1 for ZIP code 9NNNN, n being NNNN): factor1 at 0 and
// factor2 at 1, each 0 to 99; factor2 is 0 where the ZIP code has one
// factor.
//
// INCLMOD.AUT: records of 1 byte, of which only record 0 is used: 1 prints
// the modified medical options on the rate charts, 0 the regular ones.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kCcFactorFile = "TERRAUTO.AUT";
constexpr uint32_t kCcFactorRecordSize = 2;
constexpr size_t kFactor1At = 0;
constexpr size_t kFactor2At = 1;
constexpr int kZipNumbers = 6999;      // the records, for ZIP codes 90001 to 96999
constexpr uint8_t kMaxCcFactor = 99;

constexpr const char* kMedicalsFile = "INCLMOD.AUT";
constexpr uint32_t kMedicalsRecordSize = 1;
constexpr uint8_t kRegularMedicals = 0;
constexpr uint8_t kModifiedMedicals = 1;
