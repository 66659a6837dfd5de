// Storage: scratch files and the durable atomic replace of a data file.
#pragma once

#include <cstdint>
#include <string_view>

#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

// Whether the file a record file is open on is still the version `read`:
// the same file, size and times, or, where those cannot tell (a time
// within a tick of the look, a change of its times or mode only), the same
// checksum of its contents, read afresh. kIoChangedElsewhere when not.
// Without `sumWithinTick`, a file that looks the same is taken for it
// however recent the look: for a look before the work, which the replace's
// own look follows.
IoResult StillTheVersion(RecordFile& file, const FileVersion& read, bool sumWithinTick = true);

// A scratch file of this program's own, for a new copy of the file that
// `targetDos` leads to. A symbolic link is followed to its target: the link
// stays, the target is what gets replaced, and the scratch file is made
// beside it (a rename cannot cross file systems). The name is fresh,
// "." + the target's name + "." + six random letters and digits, and the
// file is created exclusively, so nothing that already stands at a name
// (a file, a planted link) is ever opened through it. It is given the
// target's owner, group and mode through its own descriptor (a new target:
// what the umask gives, and the group's in a directory its group may
// write), and is locked while it is open: scratch files of the same target
// that no running process holds (left by one that died or lost its power,
// whichever agent of the group it was) are removed first. A target that is
// no regular file (a named pipe, a device, a directory) is never replaced:
// kIoNotRegularFile. Failures: the error of the failing step, nothing left
// behind.
IoResult CreateScratch(RecordFile& scratch, std::string_view targetDos, uint32_t recordSize);
// Whether a directory entry is a scratch file of the named target (tests,
// the cleanup).
bool IsScratchName(std::string_view entry, std::string_view targetBaseName);

// The scratch file, open and fully written, becomes its target: it is
// flushed to disk, given the target's permissions, closed, renamed over the
// target and the directory is flushed. At every instant the target is whole,
// old or new. On any failure the scratch file is removed and the target is
// left byte for byte as it was; the failing step's error is returned.
// Once the rename is done the name must lead to the file written: where a
// colleague put another file at the scratch file's name meanwhile, the
// rename moved that one, and the result is kIoNotSaved. Once the rename is
// done and the file is the one written, the target is the new file, and the directory is
// flushed so that the new name outlives a power cut: where that fails
// (other than on a file system that keeps no such flush) the result is
// kIoNotOnDisk, the target new all the same.
IoResult ReplaceWithScratch(RecordFile& scratch);
// ReplaceWithScratch, only while the target is still the version `read`:
// the look and the rename are one step under a lock on the target that
// every such replace of it takes, so of two stations that read the same
// version only the first replaces it, and a target that was missing must
// still be missing. Otherwise kIoChangedElsewhere, with the scratch file
// removed and the target as the other station left it. With `update`, the
// version recorded beside the station lock is looked at and recorded in the
// same step (VersionUpdate, below).
struct VersionUpdate;
IoResult ReplaceIfUnchanged(RecordFile& scratch, const FileVersion& read, const VersionUpdate* update = nullptr);
// Two files that change together (a data file and its index), both or
// neither as far as a program can make it: each scratch file is written
// out, on the disk and given its target's mode before either is renamed;
// then the first is renamed, only over the version `read` of its target
// (ReplaceIfUnchanged), then the second. A failure up to the first rename
// leaves both targets as they were; only a failure of the second rename
// itself leaves the first replaced (`firstReplaced` says so); with both
// renamed, a directory not flushed is kIoNotOnDisk. The second alone (an
// index) is renamed only while the first's target is still the version
// `read`, where that was read (its path known). Either may be
// a scratch file never opened: that one is left out. Both scratch files are
// gone afterwards, whatever happened. `update` is given at every call, null
// only for a pair saved without a station lock (which records no version),
// so that a save cannot leave its version unrecorded by an argument left out.
IoResult ReplacePair(RecordFile& first, const FileVersion& read, RecordFile& second, bool& firstReplaced,
                     const VersionUpdate* update);
// Close and remove a scratch file after a failure (results ignored).
void DiscardScratch(RecordFile& scratch);

// Inside the storage layer.

// Whether the file held open on `fd` (fstat: `held`), at `path`, is still
// the version `read`: see StillTheVersion above.
bool HeldIsVersion(int fd, const struct stat& held, const std::string& path, const FileVersion& read,
                   bool sumWithinTick = true);
