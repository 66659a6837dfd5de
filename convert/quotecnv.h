// The quote file converter: QUOTES-2.AUT from 534-byte records
// (OldQuoteRecord) to 570-byte records (QuoteRecord), in place, through the
// scratch file of its own.
//
// A record is handled as its bytes: the converter moves fields and inserts
// zero-valued ones at fixed places, and interprets nothing.
#pragma once

#include <cstdint>

#include "toolkit/storage/record_files.h"

constexpr uint32_t kOldQuoteRecordSize = 534;
constexpr uint32_t kQuoteRecordSize = 570;
// The largest quotes file: the rating programs, as DOS, count a file's size
// in 32 bits, so no quotes file of theirs, old or converted, is 4 GiB or
// more. A larger file is refused on its size before a byte of it is read,
// and nothing is converted.
constexpr uint64_t kMaxQuoteFileBytes = UINT32_MAX;

int QuotecnvMain();
// Checks the size and converts, or reports the wrong size; closes the file
// (opened with 534-byte records) in both cases.
void ConvertQuoteFile(uint64_t sizeInBytes, RecordFile& quoteFile);
void ConvertQuoteRecord(const uint8_t oldRecord[kOldQuoteRecordSize], uint8_t newRecord[kQuoteRecordSize]);
void ReportWrongQuoteFileSize();
// The file refused as larger than any quotes file can be, with its size.
void ReportTooLargeQuoteFile(uint64_t sizeInBytes);
