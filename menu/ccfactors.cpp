// The CC factor screen: look up the one or two CC factors that TERRAUTO.AUT
// holds for a California ZIP code and rewrite them in place.
//
// TERRAUTO.AUT (its layout is in menu/layout.h) has a record of the two
// factors for each ZIP code: record zipNumber - 1 for ZIP code 9NNNN. The
// screen never adds, removes or moves a record; a change rewrites one record
// in place and is flushed to the disk before the next ZIP code is asked for,
// so that a power cut after it cannot take it back.
//
// The ZIP field ends on Enter and Esc as well as when four digits are typed,
// every time: EnterZipCodes sets CommandKeys itself rather than working with
// whatever set the last routine left, so the first ZIP entry after the main
// menu behaves like every later one. Enter with nothing typed, or Esc, gives
// back the ZIP text last entered ("0000" at first, which ends the screen).
//
// Several stations may have the screen open on one TERRAUTO.AUT: a record is
// read under a shared lock and written under an exclusive one, each for that
// moment only, so a read never sees half of another station's write. Two
// stations that change the same ZIP code both write; the last write stays.
#include <cstdint>
#include <string>

#include "menu/layout.h"
#include "menu/menu.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/field.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/text/numbers.h"

struct CcFactorRecord {
    uint8_t factor1 = 0;  // 0 to 99
    uint8_t factor2 = 0;  // 0 to 99; 0 when the ZIP code has one factor
};

void ShowMissingCcFileWarning();
void EnterZipCodes();
void ShowCcFactors();
void ChangeCcFactors();
void EnterCcFactor(uint8_t& factor, int row);

namespace {

RecordFile ccFactorFile;
int16_t zipNumber = 0;     // 0 ends the editing; 1 to kZipNumbers select a record
CcFactorRecord ccFactors;  // the record shown and edited

// A typed text as a number; one that is not a whole number counts as 0.
int32_t FieldNumber(const std::string& text) {
    int32_t value = 0;
    if (!ParseWholeNumber(text, value)) return 0;
    return value;
}

void ReadCcFactors() {
    uint8_t bytes[kCcFactorRecordSize];
    uint64_t record = uint64_t(zipNumber - 1);
    Check(LockRecords(ccFactorFile, record, 1, false), "ShowCcFactors");
    Check(SeekRecord(ccFactorFile, record), "ShowCcFactors");
    Check(ReadRecord(ccFactorFile, bytes), "ShowCcFactors");
    UnlockRecords(ccFactorFile, record, 1);
    ccFactors.factor1 = bytes[kFactor1At];
    ccFactors.factor2 = bytes[kFactor2At];
}

void WriteCcFactors() {
    uint8_t bytes[kCcFactorRecordSize];
    bytes[kFactor1At] = ccFactors.factor1;
    bytes[kFactor2At] = ccFactors.factor2;
    uint64_t record = uint64_t(zipNumber - 1);
    Check(LockRecords(ccFactorFile, record, 1, true), "ChangeCcFactors");
    Check(SeekRecord(ccFactorFile, record), "ChangeCcFactors");
    Check(WriteRecord(ccFactorFile, bytes), "ChangeCcFactors");
    // On the disk before the screen moves on: the file stays where it is
    // (the rating programs read it), so only its flush keeps the change.
    Check(FlushToDisk(ccFactorFile), "ChangeCcFactors");
    // Written into the file the name leads to, not one somebody took away
    // and put another in the place of meanwhile.
    Check(StillAtItsName(ccFactorFile), "ChangeCcFactors");
    UnlockRecords(ccFactorFile, record, 1);
}

}  // namespace

void EditCcFactors() {
    IoResult open = OpenExisting(ccFactorFile, kCcFactorFile, kCcFactorRecordSize);
    open = DirectoryAsNotAFile(open, kCcFactorFile);
    if (open == kIoForeignLink || open == kIoNotRegularFile) {
        // There, but never followed, or no file: said as it is, not as a missing file.
        MessageBox(open == kIoForeignLink ? RefusedLinkText() : NotAFileText());
        return;
    }
    if (open != kIoOk) {
        ShowMissingCcFileWarning();
        return;
    }
    ClearWindow();
    EnterZipCodes();
    Check(CloseFile(ccFactorFile), "EditCcFactors");
}

void EnterZipCodes() {
    WriteAt(29, 1, TitleAttr(), " PERSONAL AUTO RATING ");
    WriteAt(65, 1, ValueAttr(), "CALIFORNIA");
    WriteAt(1, 8, LabelAttr(), "ZIP CODE");
    WriteAt(1, 9, LabelAttr(), "CC FACTOR 1");
    WriteAt(1, 10, LabelAttr(), "CC FACTOR 2");
    std::string zipText = "0000";
    for (;;) {
        GotoXY(1, 5);
        ClearToEndOfLine();
        WriteText("ENTER ZIP CODE or 0000 TO END  9");
        do {
            CommandKeys.Set({13, 27});
            zipText = InputField(33, 5, 4, zipText);
            zipNumber = int16_t(FieldNumber(zipText));
        } while (zipNumber != 0 && (zipNumber < 1 || zipNumber > kZipNumbers));
        if (zipNumber == 0) return;
        ShowCcFactors();
    }
}

void ShowCcFactors() {
    ReadCcFactors();
    std::string digits = NumberText(zipNumber);
    WriteAt(15, 8, ValueAttr(), "9" + std::string(4 - digits.size(), '0') + digits);
    GotoXY(20, 9);
    WriteText(NumberText(ccFactors.factor1));
    GotoXY(20, 10);
    WriteText(NumberText(ccFactors.factor2));
    WriteAt(21, 20, ValueAttr(), "DO YOU WISH TO CHANGE THIS CC FACTOR ?");
    uint8_t answer = ReadYesNoKey(60, 20);
    GotoXY(1, 20);
    ClearToEndOfLine();
    if (answer == 'Y') ChangeCcFactors();
    for (int row = 8; row <= 10; ++row) {
        GotoXY(15, row);  // the labels in columns 1 to 11 stay
        ClearToEndOfLine();
    }
    for (int row = 11; row <= 19; ++row) {
        GotoXY(1, row);
        ClearToEndOfLine();
    }
}

void ChangeCcFactors() {
    ShowCursor();
    EnterCcFactor(ccFactors.factor1, 9);
    EnterCcFactor(ccFactors.factor2, 10);
    WriteCcFactors();
}

void EnterCcFactor(uint8_t& factor, int row) {
    GotoXY(1, 5);
    WriteLine("ENTER NEW CC FACTOR and PRESS Enter (0 to reset).");
    GotoXY(1, 12);
    WriteLine("SOME ZIP CODES HAVE BEEN ASSIGNED 2 CC FACTORS.  REFER TO YOUR PERSONAL LINES");
    WriteLine("MANUAL FOR A COMPLETE BREAKDOWN OF THE CC FACTORS BY ZIP CODE.");
    WriteLine("");
    WriteLine("IF THIS ZIP CODE HAS BEEN ASSIGNED 2 CC FACTORS, PLEASE ENTER BOTH");
    WriteLine("CC FACTORS NOW.  THE ORDER IN WHICH THEY ARE ENTERED DOES NOT MATTER.");
    WriteLine("");
    WriteLine("IF THIS ZIP CODE DOES NOT HAVE 2 CC FACTORS ASSIGNED TO IT, ENTER THE CORRECT");
    WriteLine("CC FACTOR AS CC FACTOR #1.  ENTER  0  FOR CC FACTOR #2.");
    ClearToEndOfLine();  // row 20: the cursor stands there after the last line end
    ShowCursor();
    CommandKeys.Set({13, 27});
    std::string text = NumberText(factor);
    do {
        text = InputField(20, row, 2, text);
        factor = uint8_t(FieldNumber(text));  // the low 8 bits: -1 to -9 come out above 99
    } while (factor > kMaxCcFactor);
}

void ShowMissingCcFileWarning() {
    ClearWindow();
    WriteAt(22, 1, uint8_t(TitleAttr() + 128), "***** WARNING WARNING WARNING *****");
    WriteAt(1, 3, LabelAttr(), "I CAN'T FIND");
    WriteAt(14, 3, ValueAttr(), "TERRAUTO.AUT");
    WriteAt(27, 3, LabelAttr(), "WHICH MUST BE ON THE LOGGED DRIVE.");
    WriteAt(1, 4, LabelAttr(), "IF YOU WISH TO CONTINUE, PLEASE CHANGE THE DISKETTE");
    WriteAt(1, 6, ValueAttr(), "press any key to continue...");
    if (ReadKey() == 0) ReadKey();  // an extended key is read whole
    ShowCursor();
}
