// The quote file converter: QUOTES-2.AUT from 534-byte records
// (OldQuoteRecord) to 570-byte records (QuoteRecord), in place, through the
// scratch file of its own. The layouts are in convert/layout.h.
//
// A record is handled as its bytes: the converter moves fields and inserts
// zero-valued ones at fixed places, and interprets nothing.
#pragma once

#include <cstdint>

#include "convert/layout.h"
#include "toolkit/storage/record_files.h"

int QuotecnvMain();
// Checks the size and converts, or reports the wrong size; closes the file
// (opened with 534-byte records) in both cases.
void ConvertQuoteFile(uint64_t sizeInBytes, RecordFile& quoteFile);
void ConvertQuoteRecord(const uint8_t oldRecord[kOldQuoteRecordSize], uint8_t newRecord[kQuoteRecordSize]);
void ReportWrongQuoteFileSize();
// The file refused as larger than any quotes file can be, with its size.
void ReportTooLargeQuoteFile(uint64_t sizeInBytes);
