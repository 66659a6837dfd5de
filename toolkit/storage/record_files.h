// Storage: record files, with the PC's error numbers, and which file one is
// open on.
//
// Record files are buffered: sequential reads and writes go to the disk in
// large blocks, so a pass over a file costs a few system calls, not one per
// record. Seeking, the size, truncating and closing flush what is pending,
// so a failed write may be reported by the call that flushes it. A pass
// that holds large blocks itself moves them with ReadBlock and WriteBlock,
// straight between its memory and the file, past the file's own buffer.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/storage/results.h"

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
// The data file is no longer the version that a station read: another
// station has replaced, rewritten or removed it since, though the station
// lock was taken (someone removed or replaced the lock file, or a file
// server gave the lock away). The PC's "invalid disk change".
constexpr IoResult kIoChangedElsewhere = 34;

IoResult EraseFile(std::string_view dosName);
// As on the PC, a rename never replaces an existing file (5).
IoResult RenameFile(std::string_view fromDos, std::string_view toDos);

// Inside the storage layer.

// How a file stands, as FileIdentity tells it, from what fstat or stat said.
FileIdentity IdentityOf(const struct stat& st);
// The time of a file's last change of any kind, in ns.
int64_t ChangedNs(const struct stat& st);
// The version of the file that fstat or stat described, at `path`, as of now.
FileVersion VersionOf(const struct stat& st, const std::string& path);

// A file this program has just made at `path`, on its descriptor: in a
// directory that its group may write, the file is the group's too, given
// the directory's group where the user is in it and read and write for the
// group whatever the umask, as a shared folder's inherited permissions
// give. Elsewhere it keeps what the umask gave. Failures leave it as it is.
void ShareWithDirectoryGroup(int fd, const std::string& path);

// The directory that holds `path` flushed, so that the names made, renamed
// or removed in it outlive a power cut: 0, also where the file system
// keeps no such flush (it refuses the call as not supported), else
// kIoNotOnDisk.
IoResult FlushDirectoryOf(const std::string& path);
// Whether a failed flush (errno) only says that the file system keeps none.
bool FlushNotSupported(int err);

// A record file on a descriptor opened here in the module (a scratch file
// made exclusively), as OpenExisting would have left it.
void AdoptDescriptor(RecordFile& file, int fd, const std::string& host, uint32_t recordSize, bool writable,
                     uint64_t size);
