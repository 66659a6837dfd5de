// The quote file converter: one pass of instructions, a Y/N question, the
// size check and the conversion of QUOTES-2.AUT from 534-byte to 570-byte
// records through a scratch file of its own.
//
// Several stations may share the directory: the size check, the conversion
// and the replace run under the exclusive station lock on QUOTES-2.AUT, so a
// second run meanwhile neither converts the file again nor trips over the
// first one's replace; it says so and ends. The size is taken again under
// the lock, so a run that waited out another's conversion sees the new size.
//
// The program writes plain lines at the cursor in white on whatever
// background the screen has; it uses no colour scheme and no display set-up.
//
// The records are streamed a block at a time: one large read of old records,
// their conversion in memory, one large write of new ones, so the memory
// used is the same for any size of file and the disk sees a few big
// transfers instead of one call per record. The scratch file then replaces
// QUOTES-2.AUT by the durable atomic replace of the file module: at every
// moment there is a complete QUOTES-2.AUT, the old one or the converted one,
// and a failure before the replace leaves the old file exactly as it was.
#include "convert/quotecnv.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/host/settings.h"
#include "toolkit/process/signals.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/storage/checksum.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/text/short_string.h"
#include "toolkit/text/text.h"

namespace {

// Records per block: about half a megabyte of old records and as much of new.
constexpr uint32_t kBlockRecords = 1024;

// A ShortString of the given capacity: the length byte and as many characters
// as it counts, cut to the capacity; the bytes behind them zero.
void CopyShortString(const uint8_t* from, uint8_t* to, size_t capacity) {
    EncodeShortString(ShortStringAt(from, capacity), capacity, to);
}

// Reals and plain bytes: copied as they are, never interpreted.
void CopyBytes(const uint8_t* oldRecord, size_t from, uint8_t* newRecord, size_t to, size_t size) {
    std::memcpy(newRecord + to, oldRecord + from, size);
}

// A failure during the conversion: the scratch file goes, QUOTES-2.AUT is untouched.
[[noreturn]] void ConversionFailed(RecordFile& scratch, IoResult result) {
    DiscardScratch(scratch);
    RunError(result, "ConvertQuoteFile");
}

}  // namespace

void ConvertQuoteRecord(const uint8_t oldRecord[kOldQuoteRecordSize], uint8_t newRecord[kQuoteRecordSize]) {
    std::memset(newRecord, 0, kQuoteRecordSize);
    CopyBytes(oldRecord, kQuoteNumberAt, newRecord, kQuoteNumberAt, kQuoteNumberSize);
    CopyBytes(oldRecord, kByteFieldsAt, newRecord, kByteFieldsAt, kByteFields);
    CopyShortString(oldRecord + kQuoteKindAt, newRecord + kQuoteKindAt, kQuoteKindCapacity);
    CopyShortString(oldRecord + kInsuredNameAt, newRecord + kInsuredNameAt, kInsuredNameCapacity);
    CopyBytes(oldRecord, kFirstRealsAt, newRecord, kFirstRealsAt, kFirstReals * kRealSize);
    CopyBytes(oldRecord, kByteValuesAt, newRecord, kByteValuesAt, kByteValues);
    CopyBytes(oldRecord, kQuoteBlockAt, newRecord, kQuoteBlockAt, kQuoteBlockSize);  // moved whole
    CopyBytes(oldRecord, kSecondRealsAt, newRecord, kSecondRealsAt, kSecondReals * kRealSize);
    // The entries behind the old ones stay zero.
    CopyBytes(oldRecord, kThirdRealsAt, newRecord, kThirdRealsAt, kOldThirdReals * kRealSize);
    // Moved behind the new ones; the real added after them stays zero.
    CopyBytes(oldRecord, kOldLastRealsAt, newRecord, kLastRealsAt, kLastReals * kRealSize);
    CopyShortString(oldRecord + kOldDateAt, newRecord + kDateAt, kDateCapacity);
}

void ReportWrongQuoteFileSize() {
    SoundBell();
    WriteLine("");
    WriteLine("OLD QUOTE FILE IS NOT THE PROPER SIZE.");
    WriteLine("");
    WriteLine("THIS FILE APPEARS TO HAVE ALREADY BEEN CONVERTED.");
}

void ReportTooLargeQuoteFile(uint64_t sizeInBytes) {
    SoundBell();
    WriteLine("");
    WriteLine("QUOTES-2.AUT IS " + std::to_string(sizeInBytes) + " BYTES, LARGER THAN ANY QUOTES FILE CAN BE.");
    WriteLine("");
    WriteLine("NOTHING WAS CONVERTED.");
}

void ConvertQuoteFile(uint64_t sizeInBytes, RecordFile& quoteFile) {
    if (sizeInBytes % kOldQuoteRecordSize != 0) {
        ReportWrongQuoteFileSize();
        Check(CloseFile(quoteFile), "ConvertQuoteFile");
        return;
    }
    WriteText("PLEASE WAIT.  FILE CONVERSION IN PROGRESS.");
    PresentScreen();

    // The version converted: the quotes file is replaced only while it is
    // still that one, so that a file another station converted meanwhile
    // (its lock got around) is never converted twice.
    FileVersion read;
    Check(VersionOfOpenFile(quoteFile, read), "ConvertQuoteFile");
    RecordFile tempFile;
    Check(CreateScratch(tempFile, quoteFile.hostPath, kQuoteRecordSize), "ConvertQuoteFile");
    HoldInterrupts(true);                   // Ctrl-C waits until the quotes file is replaced
    std::vector<uint8_t> oldBlock(size_t(kBlockRecords) * kOldQuoteRecordSize);
    std::vector<uint8_t> newBlock(size_t(kBlockRecords) * kQuoteRecordSize);
    uint64_t recordNumber = 0;
    // The checksum of what was converted, so that the replace tells a file
    // changed meanwhile within one tick of the clock (its times unchanged).
    ContentSum converted;
    StartSum(converted);
    while (!AtEnd(quoteFile)) {
        uint32_t count =
            uint32_t(std::min<uint64_t>(kBlockRecords, FileSizeRecords(quoteFile) - FilePosition(quoteFile)));
        for (uint32_t i = 0; i < count; ++i)
            if ((recordNumber + i) % 10 == 0) WriteText(".");  // one dot per started group of ten
        if (IoResult r = ReadRecords(quoteFile, oldBlock.data(), count)) ConversionFailed(tempFile, r);
        AddToSum(converted, oldBlock.data(), size_t(count) * kOldQuoteRecordSize);
        for (uint32_t i = 0; i < count; ++i)
            ConvertQuoteRecord(&oldBlock[size_t(i) * kOldQuoteRecordSize],
                               &newBlock[size_t(i) * kQuoteRecordSize]);
        if (IoResult r = WriteRecords(tempFile, newBlock.data(), count)) ConversionFailed(tempFile, r);
        recordNumber += count;
        PresentScreen();
    }

    if (IoResult r = CloseFile(quoteFile)) ConversionFailed(tempFile, r);
    read.summed = true;
    read.sum = FinishSum(converted);
    IoResult replaced = ReplaceIfUnchanged(tempFile, read);
    if (replaced == kIoChangedElsewhere) {
        WriteLine("");
        WriteLine("QUOTES-2.AUT WAS CHANGED AT ANOTHER STATION.  NOTHING WAS CONVERTED.");
    } else {
        // Converted but not confirmed by the disk (kIoNotOnDisk) is the
        // run-time error too: the agent and a script are not told it is done.
        Check(replaced, "ConvertQuoteFile");
    }
    HoldInterrupts(false);
}

namespace {

// The warning to run this where the stored quotes are, and the agent's
// answer: true to go on.
bool AskToContinue() {
    ClearWindow();
    TextColor(15);
    WriteLine("MAKE SURE THAT YOU ARE LOGGED ON TO THE DRIVE & DIRECTORY WHERE");
    WriteLine("YOU HAVE YOUR STORED PERSONAL LINE AUTO/MOTORCYCLE QUOTES.  IF YOU ARE NOT,");
    WriteLine("DO NOT CONTINUE WITH THE CONVERSION PROCESS.  RUN THIS PROGRAM AGAIN");
    WriteLine("WHEN YOU ARE SURE YOU ARE LOGGED ON TO WHERE YOUR STORED QUOTES");
    WriteLine("ARE.  YOU CAN VERIFY BY SIMPLY GETTING A DIRECTORY LISTING OF YOUR");
    WriteLine("STORED QUOTES FILES BY TYPING IN AT THE DOS PROMPT:");
    WriteLine("");
    WriteLine("     DIR QUOTES-*.AUT<Enter>");
    WriteLine("");
    WriteLine("IF YOU ARE LOGGED ON TO WHERE YOUR STORED QUOTES ARE, YOU WILL SEE");
    WriteLine("THE MESSAGE:   2 file(s).  IF YOU SEE THIS MESSAGE, CONTINUE.");
    WriteLine("");
    WriteText("DO YOU WISH TO CONTINUE Y/N ?   ");

    char answer = 0;
    while (answer != 'Y' && answer != 'N') {
        uint8_t key = ReadKey();
        if (key == 0) {
            ReadKey();  // the scan code of an extended key, ignored with it
            continue;
        }
        key = uint8_t(UpperAscii(char(key)));
        answer = char(key);
    }
    WriteLine(std::string(1, answer));
    return answer == 'Y';
}

// QUOTES-2.AUT there and usable; false, with the agent told, when not.
bool QuoteFileThere() {
    RecordFile quoteFile;
    IoResult open = OpenExisting(quoteFile, kQuoteFile, 1, kMaxQuoteFileBytes);
    if (open == kIoTooLarge) {
        // There, but no quotes file: said with its size, as a wrong size is.
        ReportTooLargeQuoteFile(LastRefusedSize().size);
        return false;
    }
    open = DirectoryAsNotAFile(open, kQuoteFile);
    if (open == kIoForeignLink || open == kIoNotRegularFile) {
        // There, but not to be used: said as it is, not as a missing file.
        WriteLine("");
        WriteLine(open == kIoForeignLink ? RefusedLinkText() : NotAFileText() + "  NOTHING WAS CONVERTED.");
        return false;
    }
    if (open != kIoOk) {
        ClearWindow();
        SoundBell();
        WriteLine("I CANNOT FIND THE NECESSARY FILE - \"QUOTES-2.AUT\" - TO CONVERT.  PLEASE REVIEW");
        WriteLine("");
        WriteLine("THE UPDATE INSTRUCTIONS & TRY AGAIN, OR CALL US AT " + CurrentSettings().supportPhone +
                  ".");
        return false;
    }
    Check(CloseFile(quoteFile), "QuotecnvMain");
    return true;
}

// The file converted under its lock; false, with the agent told, when
// another station holds it.
bool ConvertUnderLock() {
    StationLock lock;
    LockHolder holder;
    IoResult locked = TryLockDataFile(lock, kQuoteFile, holder);
    if (locked == kIoLockViolation) {
        WriteLine("");
        WriteLine("QUOTES-2.AUT IS BEING CONVERTED AT ANOTHER STATION.");
        return false;
    }
    Check(locked, "QuotecnvMain");
    // The whole size, and a file of 4 GiB or more refused: a 32-bit count
    // of it could pass the check and then lose the partial record the
    // conversion drops.
    RecordFile quoteFile;
    IoResult open = OpenExisting(quoteFile, kQuoteFile, kOldQuoteRecordSize, kMaxQuoteFileBytes);
    if (open == kIoTooLarge) {
        // Grown since the first look (written by a program that takes no lock).
        ReportTooLargeQuoteFile(LastRefusedSize().size);
        UnlockDataFile(lock);
        return true;
    }
    Check(open, "QuotecnvMain");
    ConvertQuoteFile(FileSizeBytes(quoteFile), quoteFile);
    UnlockDataFile(lock);
    return true;
}

}  // namespace

int QuotecnvMain() {
    if (AskToContinue() && QuoteFileThere()) ConvertUnderLock();
    // The screen is left as the program ends, in the DOS prompt's colour.
    TextColor(7);
    PresentScreen();
    return 0;
}
