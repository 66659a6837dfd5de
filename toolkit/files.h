// Files: DOS names on the host, record files with the PC's error numbers,
// the fatal run-time error report, the durable atomic replace, and the one
// seam through which every file system call of the programs passes.
//
// Names. A DOS name ("SYMBOLS.AUT", "C:\AUTO\SCREEN.AUT", "\SCREEN.AUT",
// "B:") is turned into a host path through the drive map of the settings:
// a drive letter is a host directory (C: is "/" unless set). Each component
// is looked up exactly first and then without regard to case, so files
// copied from a PC in lower case are found; a new file gets the name as the
// program spells it. A host path (one that begins with "/") is used as it is,
// except that a backslash in it separates names as in a DOS name.
//
// Results. Every operation returns an IoResult: 0, or the PC's error number
// (2 file not found, 3 path not found, 5 access denied, 100 read past end,
// 101 write failed, 103 file not open). A caller either examines the result
// or passes it to Check, which stops the program with the fatal report.
//
// Record files are buffered: sequential reads and writes go to the disk in
// large blocks, so a pass over a file costs a few system calls, not one per
// record. Seeking, the size, truncating and closing flush what is pending,
// so a failed write may be reported by the call that flushes it. A pass
// that holds large blocks itself moves them with ReadBlock and WriteBlock,
// straight between its memory and the file, past the file's own buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using IoResult = int;

constexpr IoResult kIoOk = 0;
constexpr IoResult kIoNotFound = 2;
constexpr IoResult kIoPathNotFound = 3;
constexpr IoResult kIoTooManyFiles = 4;
constexpr IoResult kIoAccessDenied = 5;
constexpr IoResult kIoReadPastEnd = 100;
constexpr IoResult kIoWriteFailed = 101;
constexpr IoResult kIoNotOpen = 103;
constexpr IoResult kIoNotRegularFile = 12;  // the PC's "invalid file access code": a named pipe, a device
// A network file system lost track of the file (ESTALE: another host
// replaced or removed it); a call that meets one is tried once more
// afresh, and only then reported, in those words, never as access denied.
constexpr IoResult kIoStaleHandle = 36;
constexpr IoResult kIoInvalidDrive = 15;     // ChangeDirectory to a drive letter without a mapping
// A save whose last step the disk did not confirm: the file was written or
// renamed, but its flush (of the file, or of the directory that holds its
// new name) failed, so a power cut may still undo it. The PC's "write
// fault". Nothing is undone for it: the file stands as saved.
constexpr IoResult kIoNotOnDisk = 29;
// A save whose file is not at its name: after the rename (or the write in
// place) the name leads to another file than the one written, which
// someone put at the scratch file's name, or in place of the data file,
// meanwhile. Nothing of the save is at the name; the PC's "general failure".
constexpr IoResult kIoNotSaved = 31;
// A file larger than its reader takes (the most that its format allows):
// refused on the size that its open found, before a byte of it is read, so
// that nothing put at a data file's name can take the program's memory, or
// its time. The PC's "insufficient memory". The size is kept for the words
// that say so (LastRefusedSize, below).
constexpr IoResult kIoTooLarge = 8;
constexpr int kOutOfMemory = 203;
// No bound on a file's size, for the readers that take one.
constexpr uint64_t kAnySize = UINT64_MAX;

// The last file refused as larger than its reader takes (kIoTooLarge).
struct RefusedSize {
    std::string name;                      // as the reader was given it
    uint64_t size = 0;                     // in bytes, as its open found it
    uint64_t most = 0;                     // the most the reader takes
};
const RefusedSize& LastRefusedSize();

// --- the fatal report -----------------------------------------------------
// Restores the terminal, writes "Runtime error N at PLACE." to standard error
// and ends the program with exit status N; a link refused (kIoForeignLink,
// below), or what stands at a name that is no file (kIoNotRegularFile), is
// named on a line of its own after it, and so is a file refused as too
// large (kIoTooLarge), with its size.
[[noreturn]] void RunError(int code, std::string_view place);
// RunError(result, place) unless the result is 0.
void Check(IoResult result, std::string_view place);

// --- names, drives and directories ----------------------------------------
// The host path of a DOS name, found case-insensitively where it exists.
std::string HostPath(std::string_view dosName);
// The current drive and directory as DOS writes it ("C:\AUTO", "C:\"); a
// working directory outside every mapped drive keeps its host path.
std::string CurrentDosDirectory();
// The host's working directory.
std::string CurrentHostDirectory();
// Change directory: "B:" makes drive B current (in its own current
// directory), "C:\AUTO" or a host path goes there.
IoResult ChangeDirectory(std::string_view dosPath);
bool FileExists(std::string_view dosName);
// Whether the file system that holds a name is mounted read-only: what an
// access denied (5) then means, for the words a person is shown.
bool OnReadOnlyFileSystem(std::string_view dosName);
// Whether two names lead to one file, links followed (the same device and
// inode); false where either is missing.
bool SameFile(std::string_view aDos, std::string_view bDos);
// Whether the program's standard output is the file a name leads to.
bool IsStandardOutput(std::string_view dosName);
// A program that can be started here: a regular file with an execute
// permission that is not a DOS program (those begin with "MZ").
bool IsExecutableFile(std::string_view dosName);
// The same for a host path taken exactly as it stands (a directory of PATH
// and a program's name), without the DOS names' look-up in any case.
bool IsExecutableHostFile(const std::string& hostPath);

// --- links made by others -------------------------------------------------
// A symbolic link in a directory that others than its owner may write (an
// office's shared directory) is followed only when the user running the
// program made it, or the directory's owner did: the rule the kernel keeps
// for shared sticky directories. A link made by anybody else is never read,
// written, locked or made beside through; every call of this module that
// meets one fails with kIoForeignLink and nothing is changed. The last link
// refused is kept, for the message that names it.
constexpr IoResult kIoForeignLink = 35;
struct RefusedLink {
    std::string name;                      // as it stands in its directory ("SYMBOLS.KWX")
    std::string path;                      // its host path
    std::string maker;                     // the user who made it
};
// name and maker are shown as they are: anything but printable ASCII in
// them is "?".
const RefusedLink& LastRefusedLink();
// kIoForeignLink when the name leads through such a link; otherwise 0,
// whatever else may be wrong with it (its open says that).
IoResult CheckLinks(std::string_view dosName);

// --- what stands at a name that is no file --------------------------------
// The data files are regular files: a named pipe, a device, a directory or a
// socket at a data file's name (or where its links lead) is refused as
// kIoNotRegularFile by every open, read and replace of this module, and is
// never waited on nor read; only a directory opened as a record file is
// access denied (5), as on the PC. The last one refused is kept, for the
// message that names it, as a refused link is.
struct NotAFile {
    std::string name;                      // as it stands in its directory ("SYMBOLS.KWX"), "?" for a control
    std::string kind;                      // "a named pipe", "a device", "a directory", "a socket"
};
const NotAFile& LastNotAFile();
// kIoNotRegularFile (kept for LastNotAFile) when something other than a
// regular file stands at the name, its links followed as far as they may
// be; otherwise 0, whatever else may be wrong with it (its open says that).
IoResult CheckIsFile(std::string_view dosName);
// An open's result for the words a person is shown: access denied where a
// directory stands at the name is kIoNotRegularFile (CheckIsFile); any
// other result stays as it is.
IoResult DirectoryAsNotAFile(IoResult result, std::string_view dosName);

// --- record files ---------------------------------------------------------
struct RecordFile {
    int fd = -1;
    uint32_t recordSize = 1;
    std::string hostPath;
    std::vector<uint8_t> buffer;           // read-ahead or write-behind block
    size_t bufferStart = 0;                // file offset of buffer[0]
    size_t bufferFill = 0;                 // valid bytes in the buffer
    size_t bufferPos = 0;                  // next byte within the buffer
    bool bufferDirty = false;              // the buffer holds unwritten bytes
    uint64_t fileSize = 0;                 // size in bytes, pending writes included
    bool writable = false;                 // opened for writing (not OpenForReading)
    std::string replaces;                  // a scratch file: the host file it is to replace
    std::string unflushedName;             // made by its open: on the disk once its directory is flushed
};

// Record files are regular files: anything else at the name (a named pipe,
// a device, a socket) is refused as kIoNotRegularFile, never waited on; a
// directory is access denied (5), as on the PC.
//
// Open an existing file for reading and writing (Reset). A read-only file
// counts as missing (5). A file of more than `most` bytes is refused
// (kIoTooLarge), on the size its open found.
IoResult OpenExisting(RecordFile& file, std::string_view dosName, uint32_t recordSize,
                      uint64_t most = kAnySize);
// Open an existing file for reading only (printer set-up, where the only use is to read).
IoResult OpenForReading(RecordFile& file, std::string_view dosName, uint32_t recordSize,
                        uint64_t most = kAnySize);
// Create a new empty file, or truncate an existing one (Rewrite).
IoResult CreateFile(RecordFile& file, std::string_view dosName, uint32_t recordSize);
// Open a file for writing, made when missing, nothing cut: for a writer
// that must look at the file it opened (OpenIsFile) before it cuts it.
IoResult OpenOrCreate(RecordFile& file, std::string_view dosName, uint32_t recordSize);
// Whether an open record file is the file that a name leads to (links
// followed): the same device and inode.
bool OpenIsFile(RecordFile& file, std::string_view dosName);
IoResult ReadRecord(RecordFile& file, uint8_t* record);
IoResult WriteRecord(RecordFile& file, const uint8_t* record);
// Several records at once (the converters' large blocks).
IoResult ReadRecords(RecordFile& file, uint8_t* records, uint32_t count);
IoResult WriteRecords(RecordFile& file, const uint8_t* records, uint32_t count);
// Several records straight between the caller's memory and the file, never
// copied through the file's buffer: what the buffer holds unwritten is
// written first, and it is emptied, so the two kinds of call mix freely. A
// read is all or nothing as ReadRecords is. The position moves on by the
// records moved.
IoResult ReadBlock(RecordFile& file, uint8_t* records, uint32_t count);
IoResult WriteBlock(RecordFile& file, const uint8_t* records, uint32_t count);
IoResult SeekRecord(RecordFile& file, uint64_t recordNumber);
uint64_t FilePosition(const RecordFile& file);   // in records
uint64_t FileSizeRecords(const RecordFile& file);
uint64_t FileSizeBytes(const RecordFile& file);
bool AtEnd(const RecordFile& file);
IoResult TruncateHere(RecordFile& file);
// What the buffer holds, written to the file (not yet to the disk).
IoResult Flush(RecordFile& file);
// Flush, and the file on the disk: its data (fdatasync), and the name of a
// file that its open made (its directory flushed), so that a power cut
// cannot undo what was written in place. A disk that fails the flush is
// 101, a directory that cannot be flushed kIoNotOnDisk; a file system that
// keeps no such flush leaves it to its own guarantee (0).
IoResult FlushToDisk(RecordFile& file);
// Whether the file's name still leads to the file it is open on (links
// followed): kIoNotSaved when another file was put at the name since it
// was opened, so that what was written there is not what the name shows.
IoResult StillAtItsName(RecordFile& file);
IoResult CloseFile(RecordFile& file);
bool IsOpen(const RecordFile& file);

// Which file a record file is open on and how it stands: the same device,
// inode, size and time of last change of its contents mean the same
// contents, as far as anything short of reading it can tell. Pending writes
// are flushed first, so the size and the time are those of the file on
// the disk.
struct FileIdentity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedSec = 0, modifiedNsec = 0;
    bool operator==(const FileIdentity&) const = default;
};
IoResult IdentifyFile(RecordFile& file, FileIdentity& identity);

// The version of a data file that a station read and means to replace: the
// file it read and how that stood, or that there was no file at the name.
struct FileVersion {
    bool exists = false;
    FileIdentity identity;
    // The time of its last change of any kind (ctime, in ns since 1970),
    // which nobody can set back as a restore or `touch -d` sets the time
    // of its contents back.
    int64_t changedNs = 0;
    int64_t readAtNs = 0;                  // when it was looked at (the system's clock)
    std::string path;                      // the host path it was read at
    // The checksum of what was read (checksum.h), where the reader knows
    // it: a replace then tells a file changed within one tick of the
    // clock, or with its times set back, from one only looked at.
    bool summed = false;
    uint64_t sum = 0;
};
// The version a record file is open on (IdentifyFile).
IoResult VersionOfOpenFile(RecordFile& file, FileVersion& version);
// Whether the file a record file is open on is still the version `read`:
// the same file, size and times, or, where those cannot tell (a time
// within a tick of the look, a change of its times or mode only), the same
// checksum of its contents, read afresh. kIoChangedElsewhere when not.
// Without `sumWithinTick`, a file that looks the same is taken for it
// however recent the look: for a look before the work, which the replace's
// own look follows.
IoResult StillTheVersion(RecordFile& file, const FileVersion& read, bool sumWithinTick = true);
// The data file is no longer the version that a station read: another
// station has replaced, rewritten or removed it since, though the station
// lock was taken (someone removed or replaced the lock file, or a file
// server gave the lock away). The PC's "invalid disk change".
constexpr IoResult kIoChangedElsewhere = 34;

IoResult EraseFile(std::string_view dosName);
// As on the PC, a rename never replaces an existing file (5).
IoResult RenameFile(std::string_view fromDos, std::string_view toDos);

// --- scratch files and the durable atomic replace -------------------------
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
// gone afterwards, whatever happened.
IoResult ReplacePair(RecordFile& first, const FileVersion& read, RecordFile& second, bool& firstReplaced,
                     const VersionUpdate* update = nullptr);
// Close and remove a scratch file after a failure (results ignored).
void DiscardScratch(RecordFile& scratch);

// --- locks between stations -------------------------------------------------
// Several stations (terminals on one host or on hosts that mount the
// directory over NFS or SMB) work on one data directory. The locks are the
// kernel's record locks, so a process that ends, is killed or loses its
// host gives them up without anything left to clean; programs that read the
// files without locks are never stopped by them (they lie past the data).
constexpr IoResult kIoLockViolation = 33;  // held by another station (the PC's "lock violation")
// The locks that a station holds for a moment only (a save's look and
// rename, a record's read or write, the pair below) are waited for at most
// a few seconds, and not past an interrupt that a rewrite holds: whoever
// else holds one longer (a process of a user outside the office that opened
// a file for reading, a colleague's stuck program) keeps nobody waiting for
// good. Such a wait that ran out, or was cut short by Ctrl-C, SIGTERM or
// SIGHUP, is kIoLockTimedOut; nothing was changed.
constexpr IoResult kIoLockTimedOut = 37;
void SetLockWait(int64_t ms);              // 5 s unless a test shortens it

// Who holds a station lock, as that station wrote it beside the lock; only
// ever shown, never used to decide anything. Empty when not known.
struct LockHolder {
    std::string user;
    std::string host;
    int64_t since = 0;                     // seconds since 1970, UTC
    // Held, but by no station whose note is current: a read lock (which no
    // station takes), or a note left by a process of this host that has
    // ended. The note, if any, is not shown as the holder's.
    bool unnamed = false;
};

struct StationLock {
    int fd = -1;
    bool onLockFile = false;               // false: held on the data file itself
    std::string path;                      // the lock file's host path, when onLockFile
    uint64_t device = 0, inode = 0;        // the lock file locked, for whether it is still at its name
    // Where the lock could not be had for a fault of the lock file's own:
    // its name ("SYMBOLS.LCK") and what is wrong with it, for the message
    // ("is a symbolic link"). Empty otherwise.
    std::string lockFile;
    std::string refused;
};

// The exclusive lock that one station holds on a data file for a whole
// change, tried once and never waited for. It stands on the lock file
// beside the file that `dataDos` leads to, named as that file with the
// extension ".LCK" ("SYMBOLS.AUT": "SYMBOLS.LCK"), created when missing with
// the data file's group and mode and never removed; while held, the file
// says who holds it and since when. Where the directory takes no new file
// (read-only, its files writable), the lock is held on the data file itself.
// 0 when taken; kIoLockViolation with `holder` filled when another station
// holds it; otherwise the error that stopped it.
IoResult TryLockDataFile(StationLock& lock, std::string_view dataDos, LockHolder& holder);
void UnlockDataFile(StationLock& lock);
// Whether the lock file beside a data file could be used as TryLockDataFile
// uses it, without taking it: false with its name and what is wrong with it
// ("is a symbolic link") when not. A missing one is made by the first save.
bool LockFileUsable(std::string_view dataDos, std::string& lockFile, std::string& why);

// Whether a host's client of the file system that holds a file may show
// it an older version than the last save of another host (a network file
// system), as opposed to a local disk, where what is read is the file.
bool ClientsMayCache(std::string_view dosName);
// For tests: take every directory for one whose clients cache (1) or not
// (0), whatever its kind; -1 goes back to telling by the kind.
void AssumeClientsCache(int assumed);

// Which version of a data file is the current one: recorded by every save
// in the data file's lock file (past the note) while the station lock is
// held, and read there under the lock past every cache of a network
// client. A station compares what it reads of the data file with it before
// it builds a save on it, since a client of a network file system may go
// on showing it a version older than the last save for a while; and at the
// replace, so that a station that lost its lock without knowing it (a
// server that gave it to another after a network cut) finds another's save
// recorded and saves nothing.
struct SavedVersion {
    bool known = false;                    // no save has recorded one (or no lock file)
    uint64_t generation = 0;               // counts the saves
    // Recorded just before the rename: the data file may still be the one
    // before, versions[1], if the station died in between.
    bool pending = false;
    // The versions of the data file that the saves left, the newest first:
    // versions[0] is the one this record is of, then those before it, at
    // most kVersionsKept (fewer where the line has no room for them). A
    // host whose client shows one of the older ones, as that save left it
    // (the same file, changed no later than the last save's), is behind;
    // anything else is a file changed or put there by other means (a
    // restore, a copy of a new release, an edit), taken as it stands.
    struct Kept {
        uint64_t size = 0;                 // bytes
        uint64_t sum = 0;                  // checksum (checksum.h)
        // The file as the save left it, where known (0: not recorded, as
        // by an earlier release): its inode and the time of its last change.
        uint64_t inode = 0;
        int64_t changedNs = 0;
        // The same contents.
        bool operator==(const Kept& other) const { return size == other.size && sum == other.sum; }
    };
    std::vector<Kept> versions;
    // Not recorded: what the station that read the record then read of the
    // data file, for the versions of its own save.
    Kept read;
};
constexpr size_t kVersionsKept = 6;
// What a version read of a data file is, as the record keeps it.
SavedVersion::Kept KeptOf(const FileVersion& read, uint64_t size, uint64_t sum);
// kIoOk with known false where nothing is recorded, or the lock stands on
// the data file itself.
// The record is read from the lock file at its name, as the last save left
// it; where the name no longer leads to the file locked (removed, replaced,
// a link put there), from the file locked, and LockFileWasLost says so once.
IoResult ReadSavedVersion(const StationLock& lock, SavedVersion& version);
bool LockFileWasLost();
// The same for a reader that holds no station lock (a check), by the data
// file's name; nothing recorded where there is no lock file.
IoResult ReadSavedVersionOf(std::string_view dataDos, SavedVersion& version);
// A small file (an index) read whole past a network client's caches, as
// the record is; for a reader that must see what another host just saved.
// One of more than `most` bytes is refused unread (kIoTooLarge).
IoResult ReadWholeFilePastCaches(std::string_view dosName, std::string& contents, uint64_t most = kAnySize);
// Written over the record in place; `durable`: on the disk (and at the
// server) before the call returns.
IoResult RecordSavedVersion(const StationLock& lock, const SavedVersion& version, bool durable);

// A save that records its version: the replace looks, under its guard,
// whether the recorded version is still the one the save started from
// (kIoChangedElsewhere otherwise), records `next` as pending, renames, and
// records `next` done, with the new file's inode and time of change.
struct HistoryKeeping;
struct VersionUpdate {
    const StationLock* lock = nullptr;
    SavedVersion startedFrom;
    SavedVersion next;
    // The file replaced kept in the data file's history (below); none
    // without.
    const HistoryKeeping* history = nullptr;
};

// --- the history of a data file -------------------------------------------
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

// A data file and its index change together: a save holds the pair from
// before the data file is replaced until its index is, and a reader that
// looks at both (a check) shares the pair while it reads them, so that it
// never sees the new data file beside the old index. Both wait, but only
// ever for the moments of a save, never for a station that keeps a screen
// open. The hold is a byte far past the data of the file the station lock
// stands on (the lock file, or the data file itself). A hold that cannot be
// had (a file system without such locks) leaves the save as it always was.
// Each waits as a moment's lock does (kIoLockTimedOut above) and then goes
// on without the hold: only the readers' view of the pair depends on it.
// false when the wait ran out so.
bool HoldPairForSaving(StationLock& lock);
void ReleasePair(StationLock& lock);
struct PairReading {
    int fd = -1;
};
// Nothing to share (no lock file, or one that cannot be opened or locked):
// the reader goes on without, as it always could; false when a save's hold
// outlasted the wait.
bool HoldPairForReading(PairReading& hold, std::string_view dataDos);
void ReleasePair(PairReading& hold);

// A lock on records of an open record file, waited for (kIoLockTimedOut
// above): shared to read them, exclusive to write them, for the moment of a
// read or a write only.
IoResult LockRecords(RecordFile& file, uint64_t first, uint64_t count, bool exclusive);
void UnlockRecords(RecordFile& file, uint64_t first, uint64_t count);

// --- plain whole files (the data files read whole by the commands) --------
// Only a regular file is read; anything else is kIoNotRegularFile, never
// waited on. A file of more than `most` bytes when it is opened is refused
// (kIoTooLarge) before a byte of it is read, on the size that the open's
// own look found; one that grows past `most` while it is read is a read
// error (100).
IoResult ReadWholeFile(std::string_view dosName, std::string& contents, uint64_t most = kAnySize);
// The same, and the version read, taken from the descriptor the contents
// came through (a missing file: kIoNotFound, `version` saying so).
IoResult ReadWholeFile(std::string_view dosName, std::string& contents, FileVersion& version,
                       uint64_t most = kAnySize);
// The same file given to `take`, with `to`, a piece at a time from its
// start to its end, for a pass that looks at each byte once: it is never
// held whole. Every piece but the last is a whole number of `unit` bytes;
// the last holds the rest, perhaps a part of a unit, perhaps nothing, and
// is given whenever the file could be opened and read to its end. A read
// error after some pieces ends it with the error. The file's size when it
// was opened goes to `sizeAtOpen`, when given, before the first piece. A
// file of more than `most` bytes is refused, and grows past it, as above.
IoResult ReadFileInPieces(std::string_view dosName, uint32_t unit, void (*take)(void* to, std::string_view piece),
                          void* to, uint64_t* sizeAtOpen = nullptr, uint64_t most = kAnySize);

// --- byte streams (printer files and devices, the pipes of a printing command)
// Written in order from where they stand (a printer file at its end), never
// positioned, nothing cut. The program's end of each stream never blocks: a
// write moves what the sink takes now and the printer waits with
// AwaitStreams, so that a sink that takes nothing cannot hold the program.
// Every call passes through the seam like every other.
struct StreamFile {
    int fd = -1;
    std::string hostPath;                  // or what the descriptor leads to
    int error = 0;                         // errno of the last failure, for the reason shown to a person
};
// An existing file or device, for writing only (a regular file at the end).
IoResult OpenStream(StreamFile& stream, std::string_view dosName);
// A file for appending, made when missing: every write lands at the end as
// it stands then, whoever else has written since.
IoResult OpenAppendStream(StreamFile& stream, std::string_view dosName);
// The exclusive lock of a whole job, on a byte far past the data (readers
// without locks never meet it): kIoLockViolation when another station holds
// it and `wait` is false. Where the file system keeps no locks the stream is
// used without one (0). It goes with CloseStream.
IoResult LockStream(StreamFile& stream, bool wait);
// A pipe: `ours` is the program's end (the write end when oursWrites),
// which never blocks; `theirs` is the other end, for a child, which does.
IoResult OpenPipe(StreamFile& ours, StreamFile& theirs, bool oursWrites);
// Take over a descriptor made elsewhere.
void AttachStream(StreamFile& stream, int fd, std::string_view name);
// What the sink takes now: `moved` may be 0. 101 when it is full or its reader gone.
IoResult WriteStreamSome(StreamFile& stream, const uint8_t* data, size_t length, size_t& moved);
// Every byte, or the error, waiting as long as the sink wants.
IoResult WriteStream(StreamFile& stream, const uint8_t* data, size_t length);
// What a pipe holds now: `got` may be 0; kIoReadPastEnd once every writer is gone.
IoResult ReadStreamSome(StreamFile& stream, uint8_t* data, size_t length, size_t& got);
// Up to timeoutMs until `out` takes bytes or `in` has bytes or its end
// (either may be null; with neither, the time just passes): true when one of
// them is ready.
bool AwaitStreams(StreamFile* out, StreamFile* in, int timeoutMs);
IoResult CloseStream(StreamFile& stream);

// A settings or set-up file read whole, never waited on: opened without
// blocking, and refused unless it is a regular file (a named pipe, a device
// or a directory is kIoNotRegularFile), so that nothing planted at its name
// can hold a program at its start.
IoResult ReadSetupFile(std::string_view dosName, std::string& contents);

// --- the seam -------------------------------------------------------------
// Every system call above passes through here. A test arms a fault for the
// k-th call from now (1 = the next one); that call then fails as asked, or
// the process is killed there, as a power cut would. DiskFull and IoError
// fail any call (ENOSPC, EIO); ShortWrite makes a read or write move half of
// its bytes (the module carries on with the rest) and does nothing to other
// calls. Terminate sends the process SIGTERM at that call (a signal that
// arrives mid-write) and lets the call go on. StaleHandle fails it as a
// network file system does when the file it named is gone (ESTALE). The
// fault fires once.
enum class Fault { None, DiskFull, IoError, ShortWrite, Crash, Terminate, StaleHandle };
void ArmFault(long k, Fault fault);
void DisarmFault();
long FileCallCount();                      // calls since the last ArmFault/DisarmFault

// A test may watch the calls that change what a file system keeps (opens,
// writes, cuts, flushes, renames, removals): the watcher is told of each
// call before it is made, and again once it is made with its result, so
// that it can model what a power cut would take back. Every other call is
// told before it is made only, as Other, so that a watcher counts calls as
// FileCallCount does. One watcher at a time; null for none.
enum class SeamCallKind { Other, Open, Write, Truncate, Sync, Unlink, Rename, Link };
struct SeamCall {
    SeamCallKind kind = SeamCallKind::Other;
    int fd = -1;                           // Write, Truncate, Sync; an Open's new descriptor once made
    const std::string* path = nullptr;     // Open, Unlink, and a Rename's or a Link's old name
    const std::string* to = nullptr;       // a Rename's or a Link's new name
    int flags = 0;                         // an Open's
    bool done = false;                     // told after the call
    long result = 0;                       // then: what it returned (-1 failed)
};
using SeamWatcher = void (*)(const SeamCall& call);
void WatchSeam(SeamWatcher watcher);
