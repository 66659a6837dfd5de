// InitDisplay: the video mode, the start directory, the directory file and
// the colour file, in that order. Only a short colour file is fatal; every
// other missing piece leaves its default silently.
#include "toolkit/display.h"

#include "toolkit/console.h"
#include "toolkit/files.h"

ColourScheme colours;
DisplayConfig display;

namespace {

constexpr uint32_t kDirectoryRecord = 65;  // ShortString of 64
// All nine colours are one record, so ReadRecord delivers them together or not at all.
constexpr uint32_t kColourFileSize = 9;

std::string DecodeDirectory(const uint8_t* record) {
    // The length byte can claim up to 255, but only 64 text bytes follow it: 200 is cut to 64.
    size_t length = record[0] > 64 ? 64 : record[0];
    return std::string(reinterpret_cast<const char*>(record + 1), length);
}

// The root "C:\" becomes "C:", so whoever joins a name must supply the backslash, as the SCREEN
// path does.
void DropTrailingBackslash(std::string& dir) {
    if (!dir.empty() && dir.back() == '\\') dir.pop_back();
}

}  // namespace

void InitDisplay(std::string_view ext) {
    // Mode 7 is the PC's monochrome text mode.
    display.colour = VideoMode() != 7;
    display.startDir = CurrentDosDirectory();
    display.storageDir = display.startDir;
    display.setupDir = display.startDir;

    RecordFile storage;
    if (OpenExisting(storage, "STORAGE." + std::string(ext), kDirectoryRecord) == kIoOk) {
        uint8_t record[kDirectoryRecord];
        // AtEnd counts whole records only: a 100-byte file holds one, so storageDir is replaced
        // and setupDir keeps the start directory.
        if (!AtEnd(storage) && ReadRecord(storage, record) == kIoOk) display.storageDir = DecodeDirectory(record);
        if (!AtEnd(storage) && ReadRecord(storage, record) == kIoOk) display.setupDir = DecodeDirectory(record);
        CloseFile(storage);
    }
    DropTrailingBackslash(display.startDir);
    DropTrailingBackslash(display.setupDir);
    DropTrailingBackslash(display.storageDir);

    RecordFile screen;
    if (OpenExisting(screen, display.setupDir + "\\SCREEN." + std::string(ext), kColourFileSize) == kIoOk) {
        uint8_t bytes[kColourFileSize];
        // A short file ends the program here, before any colour has been changed.
        Check(ReadRecord(screen, bytes), "InitDisplay");
        Check(CloseFile(screen), "InitDisplay");
        colours.textFg = bytes[0];
        colours.textBg = bytes[1];
        colours.menuBg = bytes[2];
        colours.menuFg = bytes[3];
        colours.promptBg = bytes[4];
        colours.promptFg = bytes[5];
        colours.frameFg = bytes[6];
        colours.titleBg = bytes[7];
        colours.titleFg = bytes[8];
    }
    // The background sits in the high four bits and loses its top bit: 159 / 16 is 9, and 9 % 8
    // gives 1.
    TextBackground(uint8_t((colours.textBg / 16) % 8));
    TextColor(15);
}
