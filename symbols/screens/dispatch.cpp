// The dispatcher: each selection A to E as one transaction on SYMBOLS.AUT,
// and the manufacturer choice of B, C and E.
//
// The list of an operation lives in RunOperation and is freed, all nodes at
// once, when it returns; the screens change it in memory only and set
// `changed`, and the file is written back once, after the screen.
//
// A selection runs under the station lock (station.h), taken before the file
// is read and given up after the index rebuild; first of all, under it, the
// data file is read until it is the version the last save recorded (a host
// of a network file system may lag behind: current.h), and the index is
// brought in step with it. What the selection read and what the last save
// recorded are kept in the open operation (operation.h), made on the lock
// and given to the write-back, which replaces only that version of the
// file, and records the next under the lock. From the first write of the
// write-back until the index matches the new file, Ctrl-C and the ending
// signals wait and the pair is held: the data file and its index change as
// one, and a check that reads both never sees one without the other.
#include "symbols/screens/dispatch.h"

#include <string>
#include <vector>

#include "symbols/data/current.h"
#include "symbols/data/history.h"
#include "symbols/data/index.h"
#include "symbols/data/lists.h"
#include "symbols/data/loaders.h"
#include "symbols/data/operation.h"
#include "symbols/data/writeback.h"
#include "symbols/screens/screens.h"
#include "symbols/screens/station.h"
#include "toolkit/process/signals.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/date.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/field.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/version.h"
#include "toolkit/text/numbers.h"

namespace {

bool ChoosesManufacturer(char selection) { return selection == 'B' || selection == 'C' || selection == 'E'; }

void WriteBack(const OpenOperation& operation, char selection, SymbolNode* first, const std::string& manufacturer) {
    switch (selection) {
    case 'A':
    case 'D':
        ShowBusyNotice(selection == 'D' ? "Deleting" : "Adding");
        TellWriteBack(MergeManufacturers(operation, first, selection));
        break;
    case 'B':
        ShowBusyNotice("Adding");
        TellWriteBack(MergeNewModels(operation, first, manufacturer));
        break;
    case 'C':
    case 'E':
        ShowBusyNotice(selection == 'E' ? "Deleting" : "Editing");
        TellWriteBack(RewriteModelsInPlace(operation, first, manufacturer, selection));
        break;
    default: break;
    }
}

// A station that does not yet see the last save: nothing is changed, and
// the agent tries again once the host has caught up.
constexpr const char* kNotYetCurrent = "THIS STATION DOES NOT YET SEE THE LAST SAVE OF SYMBOLS.AUT.  TRY AGAIN.";
// A file changed outside the programs since the last save (a restore, an
// update, an edit): the selection works from it as it stands.
constexpr const char* kChangedOutside = "SYMBOLS.AUT WAS CHANGED OUTSIDE THIS PROGRAM: USED AS IT NOW STANDS.";
// A file that went while the screens were open, or never was.
constexpr const char* kNoDataFile = "ERROR - UNABLE TO LOCATE SYMBOL DATA FILE.";

// Under the lock, SYMBOLS.AUT read until it is the version the last save
// recorded (current.h), and its index brought in step with it; what was
// recorded, with the size and sum of what was read, kept in the operation
// for the write-back. False, with the agent told, when it does not become so.
bool SeeCurrentDataFile(const StationLock& lock, OpenOperation& operation, DataSeen& seen) {
    operation.saved = SavedVersion{};
    if (ReadSavedVersion(lock, operation.saved) != kIoOk) {
        MessageBox("UNABLE TO READ SYMBOLS.LCK.  REQUESTED PROCEDURE ABANDONED.");
        return false;
    }
    const bool caches = ClientsMayCache(kDataFile);
    Settled settled = AwaitCurrent(caches, [&] {
        SeeDataFile(seen);
        // A file there that cannot be used is said so by the open that follows.
        bool missing = seen.openResult == kIoNotFound || seen.openResult == kIoPathNotFound;
        if (!seen.opened && !missing) return Agreement::Current;
        return CompareWithSaved(operation.saved, SeenOf(seen.version, seen.opened, seen.size, seen.sum), caches);
    });
    if (settled == Settled::Refused) {
        MessageBox(kNotYetCurrent);
        return false;
    }
    // A file deleted outside is said as a missing one is, by the open.
    if (settled == Settled::Outside && seen.opened) MessageBox(kChangedOutside);
    operation.saved.read = KeptOf(seen.version, seen.size, seen.sum);
    return true;
}

// Under the lock just taken, the file found current and opened for the
// operation, for `selection`; `opened` false where there is no file yet,
// which only A makes. False, with the lock let go and the agent told, when
// the operation cannot go on.
bool OpenForOperation(StationLock& lock, OpenOperation& operation, char selection, bool& opened) {
    PleaseWait();
    DataSeen seen;
    if (!SeeCurrentDataFile(lock, operation, seen)) {
        UnlockDataFile(lock);
        return false;
    }
    FileIdentity seenFile = seen.identity;
    KeepIndexInStep(seen);
    IoResult open = OpenSymbolFile(operation);
    opened = open == kIoOk;
    // What the write-back checks at the replace: this very version, its
    // contents as summed.
    FileVersion& read = operation.read;
    read.summed = opened && seen.read;
    read.sum = seen.sum;
    if (opened && seen.read && (!(read.identity == seenFile) || read.changedNs != seen.version.changedNs)) {
        // Another file at the name than the one just found current.
        CloseFile(symbolFile);
        UnlockDataFile(lock);
        MessageBox(kNotYetCurrent);
        return false;
    }
    if (!opened && (selection != 'A' || FileExists(kDataFile) || open != kIoNotFound)) {
        // A file that is there but cannot be used is said in words; a
        // missing one only A makes.
        UnlockDataFile(lock);
        std::string why = UnusableFileMessage(kDataFile, open);
        MessageBox(why.empty() ? kNoDataFile : why);
        return false;
    }
    return true;
}

}  // namespace

bool changed = false;

void RunOperation(char& selection) {
    StationLock lock;
    if (!LockSymbolFile(lock)) {
        selection = ' ';
        return;
    }
    OpenOperation operation(lock);
    bool opened = false;
    if (!OpenForOperation(lock, operation, selection, opened)) {
        selection = ' ';
        return;
    }

    SymbolList list;
    NewList(list);
    uint8_t count = opened ? LoadManufacturers(list) : 0;
    std::string manufacturer;
    uint16_t modelCount = 0;
    bool proceed = true;
    if (ChoosesManufacturer(selection)) {
        manufacturer = ChooseManufacturer(selection, list.head, count);
        if (selection == ' ') {
            proceed = false;
        } else {
            FreeList(list);
            NewList(list);
            ShowBusyNotice("Loading");
            modelCount = LoadModels(list, manufacturer);
            // The count keeps 16 bits; the list itself says whether there are any.
            if (!list.head->next && selection != 'B') {
                MessageBox("THERE ARE NO MODELS FOR THIS MANUFACTURER.");
                proceed = false;
            }
        }
    }

    if (proceed) {
        // The list as loaded, for the words of what the save did.
        const std::vector<ListEntry> loaded = SnapshotOf(list.head->next);
        switch (selection) {
        case 'A':
            if (!opened) {
                Check(CreateFile(symbolFile, kDataFile, kSymbolRecordSize), "RunOperation");
                Check(VersionOfOpenFile(symbolFile, operation.read), "RunOperation");
            }
            AddManufacturers(list, count);
            break;
        case 'B': AddModels(list, manufacturer); break;
        case 'C': EditModels(list, manufacturer, modelCount); break;
        case 'D': DeleteManufacturers(list, count); break;
        case 'E': DeleteModels(list, manufacturer, modelCount); break;
        default: break;
        }
        if (changed) {
            HoldInterrupts(true);
            HoldPairForSaving(lock);
            operation.words = SelectionWords(selection, manufacturer, loaded, list.head->next);
            WriteBack(operation, selection, list.head->next, manufacturer);
        }
    }

    if (IsOpen(symbolFile)) CloseFile(symbolFile);
    FreeList(list);
    if (changed && selection != 'C') RebuildIndex();
    ReleasePair(lock);
    if (changed) HoldInterrupts(false);
    changed = false;
    UnlockDataFile(lock);
}

std::string ChooseManufacturer(char& selection, SymbolNode* head, uint8_t count) {
    ClearWindow();
    ShowDate(1, 1);
    WriteAt(1, 3, TitleAttr(), std::string(80, ' '));
    if (selection == 'B') WriteAt(28, 3, TitleAttr(), "ADDING MODELS & SYMBOLS");
    if (selection == 'C') WriteAt(30, 3, TitleAttr(), "EDITING CAR SYMBOLS");
    if (selection == 'E') WriteAt(28, 3, TitleAttr(), "DELETE MODELS & SYMBOLS");
    ShowManufacturerList(head->next);
    WriteAt(1, 25, PromptAttr(), std::string(80, ' '));
    WriteAt(16, 25, PromptAttr(), "ENTER NUMBER OF MANUFACTURER      (0 to Abandon)");
    CommandKeys.Set({13});
    int32_t number = 0;
    // Compared unsigned, so a negative number counts as too large.
    while (!ParseWholeNumber(InputField(46, 25, 2, ""), number) || uint32_t(number) > count) {
    }
    if (number == 0) {
        selection = ' ';
        return {};
    }
    SymbolNode* entry = head->next;
    for (int32_t n = 1; n < number && entry; ++n) entry = entry->next;
    return entry ? entry->record.name : std::string();
}
