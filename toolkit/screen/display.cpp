// InitDisplay: the video mode, the start directory, the directory file and
// the colour file, in that order. Only a colour file that is short or cannot
// be read once open is fatal; every other missing piece leaves its default.
//
// Both set-up files are read whole through ReadSetupFile, so that a named
// pipe, a device or a directory at their names never holds the program at
// its start. Such a file is passed over like a missing one, but not
// silently: the person is told in a message box over the first screen and
// again below the last one (a notice, console.h), since the colours or the
// directories they see are then not the ones the office set up.
#include "toolkit/screen/display.h"

#include <errno.h>

#include "toolkit/host/notices.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/setup_layout.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/streams.h"
#include "toolkit/text/short_string.h"

ColourScheme colours;
DisplayConfig display;

namespace {

// A directory of the directory file, if the file holds its record.
void TakeDirectory(const std::string& file, size_t at, std::string& dir) {
    if (file.size() >= at + kDirectoryRecordSize)
        dir = ShortStringAt(reinterpret_cast<const uint8_t*>(file.data()) + at, kDirectoryCapacity);
}

void DropTrailingBackslash(std::string& dir) {
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
}

// The set-up file whole; one that is not a regular file is told of and
// counts as missing.
IoResult ReadSetUp(const std::string& name, std::string& contents, const char* title, const char* consequence) {
    IoResult result = ReadSetupFile(name, contents);
    if (result == kIoNotRegularFile)
        HoldNotice({title, name, "is not a regular file",
                    std::string(program_invocation_short_name) + ": " + name + " is not a regular file; " +
                        consequence,
                    false});
    return result;
}

}  // namespace

void InitDisplay(std::string_view ext) {
    display.colour = VideoMode() != 7;
    display.startDir = CurrentDosDirectory();
    display.storageDir = display.startDir;
    display.setupDir = display.startDir;

    std::string storage;
    if (ReadSetUp(kStorageFileStem + std::string(ext), storage, "DIRECTORIES NOT READ",
                  "the start directory serves as the storage and set-up directories") == kIoOk) {
        TakeDirectory(storage, kStorageDirAt, display.storageDir);
        TakeDirectory(storage, kSetupDirAt, display.setupDir);
    }
    DropTrailingBackslash(display.startDir);
    DropTrailingBackslash(display.setupDir);
    DropTrailingBackslash(display.storageDir);

    std::string screen;
    IoResult read = ReadSetUp(display.setupDir + "\\" + kColourFileStem + std::string(ext), screen, "COLOURS NOT READ",
                              "the default colours are used");
    // Open, the file must give its nine bytes: a short one, or one that
    // fails while it is read, is the fatal error it always was.
    if (read == kIoReadPastEnd) RunError(read, "InitDisplay");
    if (read == kIoOk) {
        if (screen.size() < kColourFileSize) RunError(kIoReadPastEnd, "InitDisplay");
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(screen.data());
        colours.textFg = bytes[kTextFgAt];
        colours.textBg = bytes[kTextBgAt];
        colours.menuBg = bytes[kMenuBgAt];
        colours.menuFg = bytes[kMenuFgAt];
        colours.promptBg = bytes[kPromptBgAt];
        colours.promptFg = bytes[kPromptFgAt];
        colours.frameFg = bytes[kFrameFgAt];
        colours.titleBg = bytes[kTitleBgAt];
        colours.titleFg = bytes[kTitleFgAt];
    }
    TextBackground(uint8_t((colours.textBg / 16) % 8));
    TextColor(15);
    if (!HeldNotices().empty()) AtNextKeyWait(ShowHeldNotices);
}
