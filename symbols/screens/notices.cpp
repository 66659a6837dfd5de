// The boxes the screens show around the data file's long work: the busy
// notice while a list is loaded or written back, the RE-INDEXING box
// around the index's rebuild, and what the agent is told when a write-back
// could not save, or the rebuild found a data file larger than any can be.
// The work itself (writeback.h, index.h) draws nothing.
#include <algorithm>
#include <string>

#include "symbols/data/index.h"
#include "symbols/data/writeback.h"
#include "symbols/screens/screens.h"
#include "symbols/screens/station.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/screen.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/special.h"
#include "toolkit/storage/version.h"

namespace {

// A save refused because another station changed the file since this one
// read it (its lock was got around): the agent does the work again.
constexpr const char* kChangedElsewhere = "SYMBOLS.AUT WAS CHANGED AT ANOTHER STATION.  YOUR CHANGES WERE NOT SAVED.";
// The rename put another file at SYMBOLS.AUT than the one written: somebody
// put theirs at the new file's name meanwhile.
constexpr const char* kNotSaved = "SYMBOLS.AUT WAS NOT SAVED: ANOTHER FILE WAS PUT IN ITS PLACE.";
// A network file system that lost track of a file on the way (another host
// replaced it): nothing was saved, and the agent tries again.
constexpr const char* kLostTrack = "THE NETWORK LOST TRACK OF SYMBOLS.AUT.  YOUR CHANGES WERE NOT SAVED.";
// A lock that a save takes for a moment, kept by another process past the
// wait (a process that opened the file for reading can lock it).
constexpr const char* kKeptLocked = "ANOTHER PROCESS KEPT SYMBOLS.AUT LOCKED.  YOUR CHANGES WERE NOT SAVED.";

// Saved, but the disk did not confirm it (a directory that would not be
// flushed): the agent is not told it is safe.
std::string NotConfirmed(const char* name) {
    return std::string(name) + " MAY NOT BE ON THE DISK: THE DISK DID NOT CONFIRM THE SAVE.";
}

// SYMBOLS.BAD, which the save would have added a cut-short last record
// to, as large as it may grow already (kMaxBadFileBytes): nothing saved.
std::string TooFullToKeep() {
    return std::string(kBadFile) + " IS FULL (" + std::to_string(LastRefusedSize().size) +
           " BYTES).  YOUR CHANGES WERE NOT SAVED.";
}

// The manufacturers' names in the box as the rebuild reaches them; the
// first one unpadded, as record 0 was shown on the PC.
void ShowNames(const std::string& entries) {
    for (size_t at = 0; at < entries.size(); at += kIndexRecordSize) {
        size_t length = std::min<size_t>(uint8_t(entries[at]), kNameCapacity);
        std::string shown = entries.substr(at + 1, length);
        if (at > 0 && shown.size() < 15) shown.resize(15, ' ');
        WriteAt(34, 13, 112, shown);
    }
}

// The screen as it was before the box, in the colours the menu writes with.
void CloseRebuildBox() {
    TextColor(15);
    TextBackground(uint8_t(colours.textBg / 16));
    RestoreScreen();
}

}  // namespace

void ShowBusyNotice(std::string_view title) {
    TextColor(0);
    TextBackground(7);
    DrawBox(33, 11, 47, 13);
    GotoXY((80 - int(title.size())) / 2, 11);
    WriteText(std::string(1, char(190)) + std::string(title) + std::string(1, char(212)));
    SetWindow(34, 12, 46, 12);
    ClearWindow();
    GotoXY(2, 1);  // column 35
    TextColor(128);
    WriteText("PLEASE WAIT");
    SetWindow(1, 1, 80, 25);
    TextColor(15);
    TextBackground(uint8_t(colours.textBg / 16));
    PresentScreen();  // long work follows: the notice is seen before it starts, not after
}

void RebuildIndex() {
    SaveScreen();
    TextColor(0);
    TextBackground(7);
    DrawBox(27, 11, 51, 14);
    WriteAt(33, 11, TitleAttr(), " RE-INDEXING ");
    WriteAt(29, 12, 112, "Manufacturer:");
    PresentScreen();  // the box is seen before the work starts, once
    IndexRebuild rebuilt = RebuildIndexFile(ShowNames);
    CloseRebuildBox();
    if (rebuilt == IndexRebuild::CannotWriteHere) MessageBox("UNABLE TO WRITE SYMBOLS.KWX IN THIS DIRECTORY.");
    if (rebuilt == IndexRebuild::NotAFile) MessageBox(NotAFileText());
    if (rebuilt == IndexRebuild::NotOnDisk) MessageBox(NotConfirmed(kIndexFile));
    if (rebuilt == IndexRebuild::NoDataFile) MessageBox("ERROR - UNABLE TO LOCATE SYMBOL DATA FILE.");
    if (rebuilt == IndexRebuild::TooLarge) MessageBox(UnusableFileMessage(kDataFile, kIoTooLarge));
}

void KeepIndexInStep(DataSeen& seen) {
    // What is known of the index serves one selection only.
    ForgetKnownIndex();
    if (!IndexAgreesWith(seen))
        RebuildIndex();
    else if (seen.read)
        KeepKnownIndex(seen.identity, seen.tally, true);
}

void KeepIndexInStep() {
    DataSeen seen;
    SeeDataFile(seen);
    KeepIndexInStep(seen);
}

void TellWriteBack(const WriteBackResult& ended) {
    IoResult r = ended.result;
    if (ended.end == SaveEnd::NotWritten) {
        // A colleague's link put at SYMBOLS.BAD or SYMBOLS.KWX meanwhile, or
        // a network file system that lost track of a file, is no full disk.
        if (r == kIoForeignLink)
            MessageBox(RefusedLinkText());
        else if (r == kIoNotRegularFile)
            MessageBox(NotAFileText());  // put at SYMBOLS.KWX or SYMBOLS.BAD meanwhile
        else if (r == kIoStaleHandle)
            MessageBox(kLostTrack);
        else if (r == kIoAccessDenied)
            MessageBox(std::string("UNABLE TO WRITE SYMBOLS.AUT IN THIS DIRECTORY (") +
                       (OnReadOnlyFileSystem(kDataFile) ? "READ-ONLY FILE SYSTEM" : "ACCESS DENIED") + ").");
        else if (r == kIoTooLarge)
            MessageBox(TooFullToKeep());
        else
            MessageBox("INSUFFICIENT DISK SPACE.  REQUESTED PROCEDURE ABANDONED.");
    } else if (ended.end == SaveEnd::NotReplaced) {
        if (r == kIoChangedElsewhere)
            MessageBox(kChangedElsewhere);
        else if (r == kIoNotSaved)
            MessageBox(kNotSaved);
        else if (r == kIoStaleHandle)
            MessageBox(kLostTrack);
        else if (r == kIoLockTimedOut)
            MessageBox(kKeptLocked);
        else
            MessageBox("UNABLE TO REPLACE SYMBOLS.AUT.  REQUESTED PROCEDURE ABANDONED.");
    } else if (ended.end == SaveEnd::NotOnDisk) {
        MessageBox(NotConfirmed(kDataFile));
    }
}
