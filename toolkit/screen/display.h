// Display set-up: the colour scheme and the display configuration that every
// screen of both menu programs reads, and InitDisplay, which fills them.
//
// Background entries of the scheme are stored multiplied by 16, so that an
// attribute is a foreground entry plus a background entry; a sum is taken
// modulo 256. Both records are global, filled once at start, then only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ColourScheme {
    uint8_t textFg = 7;
    uint8_t textBg = 0;
    uint8_t menuFg = 15;
    uint8_t menuBg = 0;
    uint8_t promptFg = 0;
    uint8_t promptBg = 112;
    uint8_t frameFg = 15;
    uint8_t titleFg = 0;
    uint8_t titleBg = 112;
};

struct DisplayConfig {
    bool colour = true;
    // The whole directory the program was started in. DOS kept only 64
    // characters; a Linux path is often longer, and a cut one would neither
    // find the colour file nor lead back to where the program started.
    std::string startDir;
    std::string storageDir;                // ShortString 64 from the directory file, else startDir
    std::string setupDir;                  // the same; the colour and printer files lie here
};

extern ColourScheme colours;
extern DisplayConfig display;

// Attribute sums used throughout the screens.
inline uint8_t LabelAttr() { return uint8_t(colours.textFg + colours.textBg); }
inline uint8_t ValueAttr() { return uint8_t(colours.textBg + 15); }
inline uint8_t MenuAttr() { return uint8_t(colours.menuFg + colours.menuBg); }
inline uint8_t PromptAttr() { return uint8_t(colours.promptFg + colours.promptBg); }
inline uint8_t TitleAttr() { return uint8_t(colours.titleFg + colours.titleBg); }

// The directory file's and the colour file's names are "STORAGE." and
// "SCREEN." plus ext. Either one that is not a regular file is passed over
// as if missing, and the person is told over the first screen (the box of
// the held notices, dialogs.h) and below the last.
void InitDisplay(std::string_view ext);
