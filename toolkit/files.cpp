// Files: the drive map, DOS names on the host, buffered record files, the
// fatal report, the durable replace, and the seam.
//
// Every system call for files is made by one of the Sys* wrappers below and
// by nothing else in the programs; each wrapper first asks EnterSeam whether
// a test has armed a fault for this call. Record files use pread/pwrite at
// a position kept here, so a seek costs no system call and the buffer can
// serve as read-ahead and write-behind for the same window of the file.
//
// The current drive is the one chosen last by ChangeDirectory while its root
// still holds the working directory; otherwise the drive with the longest
// root that holds it. Each drive left behind remembers its directory.
#include "toolkit/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>

#include "toolkit/console.h"
#include "toolkit/settings.h"

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
constexpr IoResult kIoTooManyFiles = 4;
constexpr IoResult kIoNotSameDevice = 17;

// --- the seam ---------------------------------------------------------------

struct SeamState {
    long calls = 0;
    long armedAt = 0;
    Fault armed = Fault::None;
};

SeamState seam;

// Counts the call and hands back the fault armed for it, once.
Fault EnterSeam() {
    ++seam.calls;
    if (seam.armed == Fault::None || seam.calls != seam.armedAt) return Fault::None;
    Fault fault = seam.armed;
    seam.armed = Fault::None;
    if (fault == Fault::Crash) raise(SIGKILL);  // a power cut: nothing after this call happens
    return fault;
}

// True when the fault makes the whole call fail; errno is then set.
bool SeamFails(Fault fault) {
    if (fault == Fault::DiskFull) {
        errno = ENOSPC;
        return true;
    }
    if (fault == Fault::IoError) {
        errno = EIO;
        return true;
    }
    return false;
}

// A short transfer moves half of what was asked; a single byte cannot be cut.
size_t SeamLength(Fault fault, size_t length) {
    return fault == Fault::ShortWrite && length > 1 ? length / 2 : length;
}

int SysOpen(const std::string& path, int flags, mode_t mode = 0) {
    if (SeamFails(EnterSeam())) return -1;
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

ssize_t SysRead(int fd, void* data, size_t length, uint64_t offset) {
    Fault fault = EnterSeam();
    if (SeamFails(fault)) return -1;
    return ::pread(fd, data, SeamLength(fault, length), off_t(offset));
}

ssize_t SysWrite(int fd, const void* data, size_t length, uint64_t offset) {
    Fault fault = EnterSeam();
    if (SeamFails(fault)) return -1;
    return ::pwrite(fd, data, SeamLength(fault, length), off_t(offset));
}

int SysFstat(int fd, struct stat& st) {
    if (SeamFails(EnterSeam())) return -1;
    return ::fstat(fd, &st);
}

int SysStat(const std::string& path, struct stat& st) {
    if (SeamFails(EnterSeam())) return -1;
    return ::stat(path.c_str(), &st);
}

int SysTruncate(int fd, uint64_t length) {
    if (SeamFails(EnterSeam())) return -1;
    return ::ftruncate(fd, off_t(length));
}

int SysSync(int fd) {
    if (SeamFails(EnterSeam())) return -1;
    return ::fsync(fd);
}

int SysChmod(int fd, mode_t mode) {
    if (SeamFails(EnterSeam())) return -1;
    return ::fchmod(fd, mode);
}

// The descriptor is gone afterwards whatever the outcome, as with close(2).
int SysClose(int fd) {
    if (SeamFails(EnterSeam())) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return ::close(fd);
}

int SysUnlink(const std::string& path) {
    if (SeamFails(EnterSeam())) return -1;
    return ::unlink(path.c_str());
}

int SysRename(const std::string& from, const std::string& to) {
    if (SeamFails(EnterSeam())) return -1;
    return ::rename(from.c_str(), to.c_str());
}

int SysChdir(const std::string& path) {
    if (SeamFails(EnterSeam())) return -1;
    return ::chdir(path.c_str());
}

bool SysGetcwd(std::string& cwd) {
    if (SeamFails(EnterSeam())) return false;
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return false;
    cwd = buf;
    return true;
}

DIR* SysOpendir(const std::string& path) {
    if (SeamFails(EnterSeam())) return nullptr;
    return ::opendir(path.c_str());
}

dirent* SysReaddir(DIR* dir) {
    if (SeamFails(EnterSeam())) return nullptr;
    return ::readdir(dir);
}

// A write at the stream's own position, for devices and pipes.
ssize_t SysWriteStream(int fd, const void* data, size_t length) {
    Fault fault = EnterSeam();
    if (SeamFails(fault)) return -1;
    return ::write(fd, data, SeamLength(fault, length));
}

void SysClosedir(DIR* dir) {
    EnterSeam();  // counted (and may crash) but cannot fail: the handle is released either way
    ::closedir(dir);
}

// pread/pwrite until everything has moved; a short count is retried.
bool ReadFully(int fd, uint8_t* data, size_t length, uint64_t offset, size_t& got) {
    got = 0;
    while (got < length) {
        ssize_t n = SysRead(fd, data + got, length - got, offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;  // end of file
        got += size_t(n);
    }
    return true;
}

bool WriteFully(int fd, const uint8_t* data, size_t length, uint64_t offset) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = SysWrite(fd, data + done, length - done, offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {  // no progress: the disk takes no more
            errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// The PC's number for a failed call; `otherwise` for the failures that only
// the operation can name (a read error is 100, a write error 101).
IoResult FromErrno(int err, IoResult otherwise) {
    switch (err) {
    case ENOENT: return kIoNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kIoPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    case EBADF: return kIoAccessDenied;
    case EMFILE:
    case ENFILE: return kIoTooManyFiles;
    case EXDEV: return kIoNotSameDevice;
    default: return otherwise;
    }
}

// --- drives and names ---------------------------------------------------------

struct DriveState {
    char current = 0;                      // chosen by ChangeDirectory, 0 when not
    std::map<char, std::string> left;      // drive -> host directory it was left in
};

DriveState drives;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// The host root of a drive letter, without a trailing slash (except "/"), or
// empty when the letter is not mapped.
std::string DriveRoot(char letter) {
    letter = UpperAscii(letter);
    const std::map<char, std::string>& map = CurrentSettings().drives;
    auto it = map.find(letter);
    std::string root = it != map.end() ? it->second : (letter == 'C' ? "/" : "");
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

bool RootHolds(const std::string& root, const std::string& path) {
    if (root.empty()) return false;
    if (root == "/") return path.starts_with('/');
    return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

// The current drive for a working directory, or 0 when no drive holds it.
char DriveOf(const std::string& cwd) {
    if (drives.current && RootHolds(DriveRoot(drives.current), cwd)) return drives.current;
    char best = 0;
    size_t bestLength = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root = DriveRoot(letter);
        if (RootHolds(root, cwd) && (!best || root.size() > bestLength)) {
            best = letter;
            bestLength = root.size();
        }
    }
    return best;
}

// The directory a drive was left in, when it still lies on the drive.
std::string DriveDirectory(char letter) {
    std::string root = DriveRoot(letter);
    auto it = drives.left.find(letter);
    if (it != drives.left.end() && RootHolds(root, it->second)) return it->second;
    return root;
}

std::string Join(const std::string& base, std::string_view name) {
    if (base.empty()) return std::string(name);
    if (base.back() == '/') return base + std::string(name);
    return base + "/" + std::string(name);
}

// Whether a path names anything: 1 yes, 0 no, -1 when the question itself
// failed (errno says why).
int Lookup(const std::string& path) {
    struct stat st;
    if (SysStat(path, st) == 0) return 1;
    return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

// The entry of a directory that matches a name without regard to case (the
// first in byte order when several do), or empty; false when the directory
// could not be read (errno says why). A missing directory holds nothing.
bool MatchInDirectory(const std::string& dir, std::string_view name, std::string& found) {
    found.clear();
    DIR* d = SysOpendir(dir.empty() ? "." : dir);
    if (!d) return errno == ENOENT || errno == ENOTDIR;
    int err = 0;
    for (;;) {
        errno = 0;
        dirent* entry = SysReaddir(d);
        if (!entry) {
            err = errno;
            break;
        }
        std::string_view candidate = entry->d_name;
        if (SameNameIgnoringCase(candidate, name) && (found.empty() || candidate < found)) found = candidate;
    }
    SysClosedir(d);
    errno = err;
    return err == 0;
}

struct Resolved {
    std::string host;
    IoResult error = kIoOk;                // the name could not be looked up
};

// A DOS name on the host: drive, root or relative start, then each component
// exactly or else without regard to case; once a component is missing the
// rest keep their spelling. A name relative to the current drive stays
// relative, so it costs no getcwd. A lookup that fails is an error, never a
// missing name: a replace must not put a second file beside the first.
Resolved Resolve(std::string_view name) {
    Resolved out;
    if (name.starts_with('/')) {
        // A host path, perhaps with a DOS name joined on ("/srv/auto\\SCREEN.AUT").
        out.host = std::string(name);
        for (char& c : out.host)
            if (c == '\\') c = '/';
        return out;
    }
    std::string base;
    char drive = 0;
    if (name.size() >= 2 && name[1] == ':' && UpperAscii(name[0]) >= 'A' && UpperAscii(name[0]) <= 'Z') {
        drive = UpperAscii(name[0]);
        name.remove_prefix(2);
        if (DriveRoot(drive).empty()) {
            out.error = kIoPathNotFound;   // as the PC says for a drive it does not have
            return out;
        }
    }
    bool rooted = name.starts_with('\\') || name.starts_with('/');
    if (rooted && drive) {
        base = DriveRoot(drive);
    } else if (rooted || drive) {
        std::string cwd;
        if (!SysGetcwd(cwd)) {
            out.error = FromErrno(errno, kIoPathNotFound);
            return out;
        }
        char current = DriveOf(cwd);
        if (rooted)
            base = current ? DriveRoot(current) : "/";
        else if (drive != current)
            base = DriveDirectory(drive);
    }

    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    if (parts.empty()) {
        out.host = base.empty() ? "." : base;
        return out;
    }

    std::string exact = base;
    for (const std::string& p : parts) exact = Join(exact, p);
    int found = Lookup(exact);
    if (found == 1) {
        out.host = exact;
        return out;
    }
    std::string path = base;
    bool lost = false;                     // a component is missing: no directory to look in
    for (const std::string& p : parts) {
        std::string candidate = Join(path, p);
        if (!lost && found >= 0) found = Lookup(candidate);
        if (!lost && found == 0) {
            std::string match;
            if (!MatchInDirectory(path, p, match))
                found = -1;
            else if (!match.empty())
                candidate = Join(path, match);
            else
                lost = true;
        }
        if (found < 0) {
            out.error = FromErrno(errno, kIoAccessDenied);
            return out;
        }
        path = candidate;
    }
    out.host = path;
    return out;
}

// 2 when the directory of a missing file exists, 3 when it does not.
IoResult MissingFileResult(const std::string& host) {
    size_t slash = host.rfind('/');
    if (slash == std::string::npos) return kIoNotFound;
    struct stat st;
    std::string dir = slash == 0 ? "/" : host.substr(0, slash);
    if (SysStat(dir, st) == 0 && S_ISDIR(st.st_mode)) return kIoNotFound;
    return kIoPathNotFound;
}

IoResult OpenFailure(int err, const std::string& host) {
    if (err == ENOENT) return MissingFileResult(host);
    return FromErrno(err, kIoAccessDenied);
}

// --- record files -------------------------------------------------------------

uint64_t Position(const RecordFile& f) { return f.bufferStart + f.bufferPos; }

// An empty window at a file offset.
void StartWindow(RecordFile& f, uint64_t offset) {
    f.bufferStart = size_t(offset);
    f.bufferFill = 0;
    f.bufferPos = 0;
}

// Writes what the window holds if anything in it is unwritten. After a
// failure the window is dropped: its bytes are lost and the error says so.
IoResult WriteBack(RecordFile& f) {
    if (!f.bufferDirty) return kIoOk;
    f.bufferDirty = false;
    if (!WriteFully(f.fd, f.buffer.data(), f.bufferFill, f.bufferStart)) {
        IoResult result = FromErrno(errno, kIoWriteFailed);
        StartWindow(f, Position(f));
        return result;
    }
    return kIoOk;
}

IoResult OpenRecordFile(RecordFile& file, std::string_view dosName, uint32_t recordSize, int flags) {
    if (IsOpen(file)) CloseFile(file);
    file = RecordFile{};
    Resolved name = Resolve(dosName);
    if (name.error) return name.error;
    int fd = SysOpen(name.host, flags, 0666);
    if (fd < 0) return OpenFailure(errno, name.host);
    // A new file is empty, and open(2) refuses a directory for writing; only
    // an existing file opened for reading needs a look at what it is.
    struct stat st{};
    if (!(flags & O_TRUNC)) {
        IoResult result = kIoOk;
        if (SysFstat(fd, st) != 0)
            result = FromErrno(errno, kIoAccessDenied);
        else if (S_ISDIR(st.st_mode))
            result = kIoAccessDenied;  // a directory opened as a file
        if (result != kIoOk) {
            SysClose(fd);
            return result;
        }
    }
    file.fd = fd;
    file.recordSize = recordSize ? recordSize : 1;
    file.hostPath = name.host;
    file.writable = (flags & O_ACCMODE) != O_RDONLY;
    file.fileSize = uint64_t(st.st_size);
    // Whole records per block, so a sequential pass never splits one.
    size_t records = kBufferBytes / file.recordSize;
    file.buffer.resize(records ? records * file.recordSize : file.recordSize);
    return kIoOk;
}

}  // namespace

// --- the fatal report -----------------------------------------------------------

void RunError(int code, std::string_view place) {
    RestoreConsole();
    std::fprintf(stderr, "Runtime error %d at %.*s.\n", code, int(place.size()), place.data());
    std::fflush(stderr);
    std::exit(code);  // atexit handlers run: the scripted console records its last screen there
}

void Check(IoResult result, std::string_view place) {
    if (result != kIoOk) RunError(result, place);
}

// --- names, drives and directories ------------------------------------------------

std::string HostPath(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    return name.error ? std::string() : name.host;
}

std::string CurrentHostDirectory() {
    std::string cwd;
    return SysGetcwd(cwd) ? cwd : std::string();
}

std::string CurrentDosDirectory() {
    std::string cwd;
    if (!SysGetcwd(cwd)) return {};
    char drive = DriveOf(cwd);
    if (!drive) return cwd;
    std::string root = DriveRoot(drive);
    std::string rest = cwd.substr(root == "/" ? 1 : root.size());
    if (rest.starts_with('/')) rest.erase(0, 1);
    std::string dos = std::string(1, drive) + ":\\";
    for (char c : rest) dos += c == '/' ? '\\' : c;
    return dos;
}

IoResult ChangeDirectory(std::string_view dosPath) {
    if (dosPath.empty()) return kIoPathNotFound;
    std::string before;
    if (!SysGetcwd(before)) return FromErrno(errno, kIoPathNotFound);
    char leaving = DriveOf(before);

    bool named = dosPath.size() >= 2 && dosPath[1] == ':' && !dosPath.starts_with('/');
    char target = 0;                       // the drive that becomes current, 0: from the new directory
    std::string host;
    if (named) {
        target = UpperAscii(dosPath[0]);
        if (target < 'A' || target > 'Z' || DriveRoot(target).empty()) return kIoInvalidDrive;
    }
    if (named && dosPath.size() == 2) {
        if (target == leaving) return kIoOk;
        host = DriveDirectory(target);
        if (SysChdir(host) != 0) {
            // The directory it was left in has gone: the drive's root, as after a disk change.
            if (host == DriveRoot(target) || SysChdir(DriveRoot(target)) != 0) return kIoInvalidDrive;
        }
    } else {
        Resolved name = Resolve(dosPath);
        if (name.error) return name.error;
        host = name.host;
        if (SysChdir(host) != 0) {
            int err = errno;
            return err == ENOENT ? kIoPathNotFound : FromErrno(err, kIoPathNotFound);
        }
        if (!named && !dosPath.starts_with('/')) target = leaving;
    }

    if (!target) {
        std::string after;
        drives.current = 0;                // a host path: the drive follows from where it led
        target = SysGetcwd(after) ? DriveOf(after) : 0;
    }
    if (leaving && target != leaving) drives.left[leaving] = before;
    drives.current = target;
    return kIoOk;
}

bool FileExists(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    if (name.error) return false;
    struct stat st;
    return SysStat(name.host, st) == 0 && !S_ISDIR(st.st_mode);
}

// --- record files ---------------------------------------------------------------

IoResult OpenExisting(RecordFile& file, std::string_view dosName, uint32_t recordSize) {
    return OpenRecordFile(file, dosName, recordSize, O_RDWR);
}

IoResult OpenForReading(RecordFile& file, std::string_view dosName, uint32_t recordSize) {
    return OpenRecordFile(file, dosName, recordSize, O_RDONLY);
}

IoResult CreateFile(RecordFile& file, std::string_view dosName, uint32_t recordSize) {
    return OpenRecordFile(file, dosName, recordSize, O_RDWR | O_CREAT | O_TRUNC);
}

IoResult ReadRecord(RecordFile& file, uint8_t* record) { return ReadRecords(file, record, 1); }

IoResult WriteRecord(RecordFile& file, const uint8_t* record) { return WriteRecords(file, record, 1); }

IoResult ReadRecords(RecordFile& file, uint8_t* records, uint32_t count) {
    if (!IsOpen(file)) return kIoNotOpen;
    uint64_t remaining = uint64_t(count) * file.recordSize;
    // All or nothing: a partial last record counts as past the end.
    if (Position(file) + remaining > file.fileSize) return kIoReadPastEnd;
    while (remaining > 0) {
        size_t held = file.bufferFill - file.bufferPos;
        size_t take = size_t(std::min<uint64_t>(held, remaining));
        std::memcpy(records, file.buffer.data() + file.bufferPos, take);
        records += take;
        file.bufferPos += take;
        remaining -= take;
        if (remaining == 0) break;

        if (IoResult r = WriteBack(file)) return r;
        uint64_t at = Position(file);
        StartWindow(file, at);
        if (remaining >= file.buffer.size()) {
            // A block larger than the buffer goes straight to the caller.
            size_t got = 0;
            if (!ReadFully(file.fd, records, size_t(remaining), at, got)) return FromErrno(errno, kIoReadPastEnd);
            if (got < remaining) return kIoReadPastEnd;  // the file shrank under us
            StartWindow(file, at + remaining);
            return kIoOk;
        }
        size_t want = size_t(std::min<uint64_t>(file.buffer.size(), file.fileSize - at));
        size_t got = 0;
        if (!ReadFully(file.fd, file.buffer.data(), want, at, got)) return FromErrno(errno, kIoReadPastEnd);
        file.bufferFill = got;
        if (got < remaining) return kIoReadPastEnd;
    }
    return kIoOk;
}

IoResult WriteRecords(RecordFile& file, const uint8_t* records, uint32_t count) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (!file.writable) return kIoAccessDenied;
    uint64_t remaining = uint64_t(count) * file.recordSize;
    while (remaining > 0) {
        if (file.bufferFill == 0 && remaining >= file.buffer.size()) {
            uint64_t at = Position(file);
            if (!WriteFully(file.fd, records, size_t(remaining), at)) return FromErrno(errno, kIoWriteFailed);
            StartWindow(file, at + remaining);
            file.fileSize = std::max(file.fileSize, at + remaining);
            return kIoOk;
        }
        size_t room = file.buffer.size() - file.bufferPos;
        if (room == 0) {
            if (IoResult r = WriteBack(file)) return r;
            StartWindow(file, Position(file));
            continue;
        }
        size_t put = size_t(std::min<uint64_t>(room, remaining));
        std::memcpy(file.buffer.data() + file.bufferPos, records, put);
        records += put;
        remaining -= put;
        file.bufferPos += put;
        file.bufferFill = std::max(file.bufferFill, file.bufferPos);
        file.bufferDirty = true;
        file.fileSize = std::max(file.fileSize, Position(file));
    }
    return kIoOk;
}

IoResult SeekRecord(RecordFile& file, uint64_t recordNumber) {
    if (!IsOpen(file)) return kIoNotOpen;
    IoResult result = WriteBack(file);
    uint64_t at = recordNumber * file.recordSize;
    // Within the window the bytes held stay valid: reading on costs nothing.
    if (at >= file.bufferStart && at <= file.bufferStart + file.bufferFill)
        file.bufferPos = size_t(at - file.bufferStart);
    else
        StartWindow(file, at);
    return result;
}

uint64_t FilePosition(const RecordFile& file) { return IsOpen(file) ? Position(file) / file.recordSize : 0; }

uint64_t FileSizeRecords(const RecordFile& file) { return IsOpen(file) ? file.fileSize / file.recordSize : 0; }

uint64_t FileSizeBytes(const RecordFile& file) { return IsOpen(file) ? file.fileSize : 0; }

bool AtEnd(const RecordFile& file) { return FilePosition(file) >= FileSizeRecords(file); }

IoResult TruncateHere(RecordFile& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    if (!file.writable) return kIoAccessDenied;
    if (IoResult r = WriteBack(file)) return r;
    uint64_t at = Position(file);
    if (SysTruncate(file.fd, at) != 0) return FromErrno(errno, kIoWriteFailed);
    file.fileSize = at;
    file.bufferFill = file.bufferPos;
    return kIoOk;
}

IoResult Flush(RecordFile& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    return WriteBack(file);
}

IoResult CloseFile(RecordFile& file) {
    if (!IsOpen(file)) return kIoNotOpen;
    IoResult result = WriteBack(file);
    if (SysClose(file.fd) != 0 && result == kIoOk) result = FromErrno(errno, kIoWriteFailed);
    file.fd = -1;
    file.buffer.clear();
    file.buffer.shrink_to_fit();
    StartWindow(file, 0);
    file.fileSize = 0;
    return result;
}

bool IsOpen(const RecordFile& file) { return file.fd >= 0; }

IoResult EraseFile(std::string_view dosName) {
    Resolved name = Resolve(dosName);
    if (name.error) return name.error;
    if (SysUnlink(name.host) != 0) return OpenFailure(errno, name.host);
    return kIoOk;
}

// As on the PC, a rename never replaces a file: an existing target is 5.
IoResult RenameFile(std::string_view fromDos, std::string_view toDos) {
    Resolved from = Resolve(fromDos);
    Resolved to = Resolve(toDos);
    if (from.error || to.error) return from.error ? from.error : to.error;
    struct stat fromSt, toSt;
    if (SysStat(from.host, fromSt) != 0) return OpenFailure(errno, from.host);
    if (SysStat(to.host, toSt) == 0 && (toSt.st_dev != fromSt.st_dev || toSt.st_ino != fromSt.st_ino))
        return kIoAccessDenied;
    if (SysRename(from.host, to.host) != 0) return OpenFailure(errno, to.host);
    return kIoOk;
}

// --- the durable atomic replace ---------------------------------------------------

IoResult ReplaceWithScratch(RecordFile& scratch, std::string_view targetDos) {
    if (!IsOpen(scratch)) return kIoNotOpen;
    IoResult result = WriteBack(scratch);
    if (result == kIoOk && SysSync(scratch.fd) != 0) result = FromErrno(errno, kIoWriteFailed);
    Resolved target = Resolve(targetDos);
    if (result == kIoOk) result = target.error;
    if (result == kIoOk) {
        struct stat st;
        if (SysStat(target.host, st) == 0) {
            if (SysChmod(scratch.fd, st.st_mode & 07777) != 0) result = FromErrno(errno, kIoWriteFailed);
        } else if (errno != ENOENT && errno != ENOTDIR) {  // no target yet: the rename says the rest
            result = FromErrno(errno, kIoAccessDenied);
        }
    }
    if (result != kIoOk) {
        DiscardScratch(scratch);
        return result;
    }
    std::string scratchPath = scratch.hostPath;
    result = CloseFile(scratch);
    if (result == kIoOk && SysRename(scratchPath, target.host) != 0) result = FromErrno(errno, kIoWriteFailed);
    if (result != kIoOk) {
        SysUnlink(scratchPath);
        scratch.hostPath.clear();
        return result;
    }
    scratch.hostPath.clear();

    // The rename has happened: the target is the new file from here on, and
    // the result must not say otherwise. Flushing the directory makes the
    // new name survive a power cut; where that cannot be done it is the
    // file system's own guarantee that remains.
    size_t slash = target.host.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.host.substr(0, slash));
    int dirFd = SysOpen(dir, O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        SysSync(dirFd);
        SysClose(dirFd);
    }
    return kIoOk;
}

void DiscardScratch(RecordFile& scratch) {
    if (IsOpen(scratch)) {
        scratch.bufferDirty = false;       // nothing of it is wanted
        CloseFile(scratch);
    }
    if (!scratch.hostPath.empty()) SysUnlink(scratch.hostPath);
    scratch.hostPath.clear();
}

// --- plain whole files ------------------------------------------------------------

IoResult ReadWholeFile(std::string_view dosName, std::string& contents) {
    contents.clear();
    Resolved name = Resolve(dosName);
    if (name.error) return name.error;
    int fd = SysOpen(name.host, O_RDONLY);
    if (fd < 0) return OpenFailure(errno, name.host);
    IoResult result = kIoOk;
    uint8_t block[16 * 1024];
    for (uint64_t at = 0;;) {
        size_t got = 0;
        if (!ReadFully(fd, block, sizeof block, at, got)) {
            result = FromErrno(errno, kIoReadPastEnd);
            break;
        }
        contents.append(reinterpret_cast<const char*>(block), got);
        at += got;
        if (got < sizeof block) break;
    }
    SysClose(fd);
    if (result != kIoOk) contents.clear();
    return result;
}

// --- byte streams -------------------------------------------------------------------

IoResult OpenStream(StreamFile& stream, std::string_view dosName) {
    if (stream.fd >= 0) CloseStream(stream);
    stream = StreamFile{};
    Resolved name = Resolve(dosName);
    if (name.error) return name.error;
    int fd = SysOpen(name.host, O_WRONLY | O_NOCTTY);
    if (fd < 0) return OpenFailure(errno, name.host);
    stream.fd = fd;
    stream.hostPath = name.host;
    return kIoOk;
}

void AttachStream(StreamFile& stream, int fd, std::string_view name) {
    if (stream.fd >= 0) CloseStream(stream);
    stream.fd = fd;
    stream.hostPath = std::string(name);
}

IoResult WriteStream(StreamFile& stream, const uint8_t* data, size_t length) {
    if (stream.fd < 0) return kIoNotOpen;
    size_t done = 0;
    while (done < length) {
        ssize_t n = SysWriteStream(stream.fd, data + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FromErrno(errno, kIoWriteFailed);
        if (n == 0) return kIoWriteFailed;
        done += size_t(n);
    }
    return kIoOk;
}

IoResult CloseStream(StreamFile& stream) {
    if (stream.fd < 0) return kIoNotOpen;
    IoResult result = SysClose(stream.fd) != 0 ? FromErrno(errno, kIoWriteFailed) : kIoOk;
    stream.fd = -1;
    return result;
}

// --- the seam -----------------------------------------------------------------------

void ArmFault(long k, Fault fault) {
    seam.calls = 0;
    seam.armedAt = k;
    seam.armed = k > 0 ? fault : Fault::None;
}

void DisarmFault() { ArmFault(0, Fault::None); }

long FileCallCount() { return seam.calls; }
