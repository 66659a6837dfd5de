// The layouts of the set-up files that the display reads for every program
// (display.cpp), which the demo maker and the tests take too.
//
// STORAGE.ext, the directory file: records of ShortString 64
// (text/short_string.h), the storage directory in the first, the set-up
// directory in the second. A file too short for a record leaves that
// directory the start directory.
//
// SCREEN.ext, the colour file: 9 bytes, a colour entry each, backgrounds
// times 16, in the order of the offsets below (the text pair foreground
// first, the menu, prompt and title pairs background first).
#pragma once

#include <cstddef>

constexpr const char* kStorageFileStem = "STORAGE.";  // then the program's extension
constexpr size_t kDirectoryCapacity = 64;
constexpr size_t kDirectoryRecordSize = kDirectoryCapacity + 1;
constexpr size_t kStorageDirAt = 0;
constexpr size_t kSetupDirAt = kDirectoryRecordSize;

constexpr const char* kColourFileStem = "SCREEN.";
constexpr size_t kTextFgAt = 0;
constexpr size_t kTextBgAt = 1;
constexpr size_t kMenuBgAt = 2;
constexpr size_t kMenuFgAt = 3;
constexpr size_t kPromptBgAt = 4;
constexpr size_t kPromptFgAt = 5;
constexpr size_t kFrameFgAt = 6;
constexpr size_t kTitleBgAt = 7;
constexpr size_t kTitleFgAt = 8;
constexpr size_t kColourFileSize = 9;
