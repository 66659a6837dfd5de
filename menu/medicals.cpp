// The modified-medicals print option: one Y/N question whose answer goes to
// record 0 of INCLMOD.AUT, where the rating programs read it when they print
// rate charts.
//
// INCLMOD.AUT (its layout is in menu/layout.h) holds the answer in record
// 0. On reading, any value but 0 counts as modified; only 0 and 1 are ever
// written. A missing file counts as regular and is created, empty until the
// answer is written; an empty one (a first use stopped before the answer)
// counts as regular too. Bytes after record 0 are left alone. The answer is
// on the disk before the menu comes back.
//
// The record is read under a shared lock and written under an exclusive one,
// so that stations sharing the file never mix a read with a write; the last
// station to answer decides.
#include <cstdint>
#include <string_view>

#include "menu/layout.h"
#include "menu/menu.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"

void SetModifiedMedicalsOption() {
    ClearWindow();
    WriteAt(30, 1, TitleAttr(), " MODIFIED MEDICALS ");

    RecordFile optionFile;
    uint8_t current = kRegularMedicals;
    if (OpenExisting(optionFile, kMedicalsFile, kMedicalsRecordSize) == kIoOk) {
        Check(LockRecords(optionFile, 0, 1, false), "SetModifiedMedicalsOption");
        // Empty is how a first use leaves the file when it is stopped
        // before the answer: regular, as no file is.
        if (FileSizeRecords(optionFile) > 0) Check(ReadRecord(optionFile, &current), "SetModifiedMedicalsOption");
        UnlockRecords(optionFile, 0, 1);
    } else {
        Check(CreateFile(optionFile, kMedicalsFile, kMedicalsRecordSize), "SetModifiedMedicalsOption");
    }

    uint8_t plain = LabelAttr();
    uint8_t bright = ValueAttr();
    WriteAt(1, 5, plain, "DUE TO LACK OF SPACE, THE MODIFIED MEDICAL OPTIONS ARE NOT NORMALLY PRINTED ON");
    WriteAt(1, 6, plain, "THE RATE CHART.");
    WriteAt(1, 8, bright, "YOU HAVE THE OPTION TO:");
    WriteAt(5, 9, bright, "YES - PRINT THE MODIFIED MEDICAL OPTIONS ON THE RATE CHART WHEN I QUOTE");
    WriteAt(11, 10, bright, "THE MODIFIED MEDICAL AS THE MEDICAL COVERAGE.");
    WriteAt(5, 12, bright, "NO  - ALWAYS PRINT THE REGULAR MEDICAL OPTIONS ON THE RATE CHART.");
    WriteAt(1, 15, plain, "< > PRINT THE MODIFIED MEDICAL OPTIONS ON THE RATE CHART Y/N?");
    if (current == kRegularMedicals)
        WriteAt(1, 25, PromptAttr(),
                " YOU PRESENTLY HAVE SELECTED TO PRINT THE REGULAR MEDICALS ON THE RATE CHARTS.  ");
    else
        WriteAt(1, 25, PromptAttr(),
                " YOU PRESENTLY HAVE SELECTED TO PRINT THE MODIFIED MEDICALS ON THE RATE CHARTS. ");

    AllowedChars.Set({'N', 'Y'});
    CommandKeys.Clear();
    GotoXY(2, 15);  // between the angle brackets
    ShowCursor();
    char key = char(ReadAllowedKey());
    HideCursor();
    WriteAt(2, 15, bright, std::string_view(&key, 1));

    const uint8_t answer = key == 'Y' ? kModifiedMedicals : kRegularMedicals;
    Check(LockRecords(optionFile, 0, 1, true), "SetModifiedMedicalsOption");
    Check(SeekRecord(optionFile, 0), "SetModifiedMedicalsOption");
    Check(WriteRecord(optionFile, &answer), "SetModifiedMedicalsOption");
    // On the disk, and a file made here with its name, before the menu
    // comes back.
    Check(FlushToDisk(optionFile), "SetModifiedMedicalsOption");
    Check(StillAtItsName(optionFile), "SetModifiedMedicalsOption");
    UnlockRecords(optionFile, 0, 1);
    Check(CloseFile(optionFile), "SetModifiedMedicalsOption");
}
