// Storage: the history of a data file, the versions its saves replaced.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/storage/results.h"

// Every save that records its version keeps the file it replaces, with its
// index, in a folder beside it named as the data file with the extension
// ".HIS" ("SYMBOLS.AUT": "SYMBOLS.HIS"; ".his" beside a name in lower
// case), made by the first save with the data directory's group, mode and
// setgid bit. Version N is three names there, N written in six digits at
// least: "000012.TXT", the note (one line: the time in seconds since 1970,
// the user, the host and what the save did, tab-separated), made first and
// exclusively, so that it claims the number; then "000012.AUT", a hard link
// to the data file the rename takes away, and "000012.KWX", its index,
// both made under the replace's guard just before the rename: the file is
// kept without a byte of it copied. The index is a hard link too where the
// save replaces it, and a copy where it stays in use (it could be written
// over in place). Where the file system has no hard links both are copies. A version that its save never renamed
// over (a save that failed, or died there) is taken away by that save or
// the next one: its data file is still the data file itself. A history
// that cannot be made or written (a foreign link at its name, no room, no
// permission) never stops a save; the save keeps nothing, and a check says
// so (HistoryFaults). The oldest versions go at a save, so that no more
// than `keep` stay and none kept more than `days` days ago; keep = 0, or
// days = 0, keeps nothing.
struct HistoryKeeping {
    std::string indexDos;                  // the index kept with the data file ("SYMBOLS.KWX")
    std::string what;                      // what the save did, in words (one line, no tabs)
    uint32_t keep = 30;
    uint32_t days = 365;
    // Set by the save: the number the replaced file was kept as, 0 when none.
    uint64_t* keptAs = nullptr;
};
struct HistoryVersion {
    uint64_t number = 0;
    int64_t when = 0;                      // seconds since 1970, UTC; 0 unknown
    std::string user, host, what;          // "?" where the note is lost
    std::string dataDos, indexDos;         // the kept files, as names to read them by; indexDos empty: none kept
};
// The history's folder beside the host path of a data file.
std::string HistoryFolderPath(const std::string& data);
// The versions kept of a data file, oldest first; none where no folder
// is. Versions that are no version (see above) are passed over.
IoResult ListHistory(std::string_view dataDos, std::vector<HistoryVersion>& versions, std::string_view indexDos = {});
// What is wrong with the history of a data file, in words, one fault an
// element ("SYMBOLS.HIS is a symbolic link made by another user (eve)").
std::vector<std::string> HistoryFaults(std::string_view dataDos, std::string_view indexDos);

// Inside the storage layer.

// The history's part of a replace (history.cpp). KeepReplaced, under
// the replace's guard just before the rename, keeps the file that the
// rename takes away (`data`, its look `held`) as the next version; the
// rename failing, DropKept takes it back; the rename done, PruneHistory
// lets the oldest go and says the number kept.
struct HistoryNames {                      // which names of a number stand in the folder
    bool note = false, data = false, index = false;
};
struct HistoryKeep {
    std::string folder;                    // empty: nothing kept
    std::string dataExt, indexExt;
    uint64_t number = 0;
    uint64_t size = 0;                     // of the file kept
    std::map<uint64_t, HistoryNames> listing;
};
// The index is kept as a second name where the save replaces it too
// (`indexFollows`), and as a copy where it stays: a name of the file in
// use, it may yet be written over in place (a restore with cp).
void KeepReplaced(const std::string& data, const struct stat& held, const HistoryKeeping& history, bool indexFollows,
                  HistoryKeep& keep);
void DropKept(HistoryKeep& keep);
void PruneHistory(HistoryKeep& keep, const HistoryKeeping& history);
