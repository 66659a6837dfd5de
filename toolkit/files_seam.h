// The seam, inside the file module: one wrapper per system call the module
// makes, the loops that move a whole block, and the PC's error numbers for
// what the calls report. Internal to toolkit/files*.cpp; the rest of the
// programs reach files through toolkit/files.h alone.
//
// Each Sys* wrapper counts itself and takes the fault armed for it (ArmFault
// in files.h) before it calls the OS, so a test can stop at any one of them.
// A call that fails returns as the real one does and leaves errno saying
// why. Nothing in the module calls the OS for files except through these.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/files.h"

int SysOpen(const std::string& path, int flags, mode_t mode = 0);
// Reads and writes are positioned (pread/pwrite): a record file keeps its
// position itself.
ssize_t SysRead(int fd, void* data, size_t length, uint64_t offset);
ssize_t SysWrite(int fd, const void* data, size_t length, uint64_t offset);
int SysFstat(int fd, struct stat& st);
int SysStat(const std::string& path, struct stat& st);
int SysTruncate(int fd, uint64_t length);
int SysSync(int fd);
int SysChmod(int fd, mode_t mode);
// The descriptor is gone afterwards whatever the outcome, as with close(2).
int SysChown(int fd, uid_t owner, gid_t group);
int SysClose(int fd);
int SysUnlink(const std::string& path);
int SysRename(const std::string& from, const std::string& to);
int SysChdir(const std::string& path);
bool SysGetcwd(std::string& cwd);
DIR* SysOpendir(const std::string& path);
dirent* SysReaddir(DIR* dir);
// A write at the stream's own position, for devices and pipes.
ssize_t SysWriteStream(int fd, const void* data, size_t length);
void SysClosedir(DIR* dir);

// pread/pwrite until everything has moved; a short count is retried. A read
// that meets the end of the file succeeds with what it got.
bool ReadFully(int fd, uint8_t* data, size_t length, uint64_t offset, size_t& got);
bool WriteFully(int fd, const uint8_t* data, size_t length, uint64_t offset);

// The PC's number for a failed call; `otherwise` for the failures that only
// the operation can name (a read error is 100, a write error 101).
IoResult FromErrno(int err, IoResult otherwise);
