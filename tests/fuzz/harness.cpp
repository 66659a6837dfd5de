// The fuzz harness (see harness.h). The scratch directory is made once per
// process and removed at its exit; the wrappers of the fatal report sit
// here, named as the linker's --wrap names them (the mangled names of
// RunError and Check).
#include "tests/fuzz/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "symbols/data/loaders.h"
#include "symbols/data/records.h"
#include "symbols/screens/screens.h"
#include "toolkit/host/settings.h"
#include "toolkit/process/signals.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/display.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

// Runs a fuzz target's code against fresh state and turns every fatal stop into an exception.
// FreshRun does the one-time setup, moves into the emptied scratch directory, resets the program's
// globals and loads the scripted keys. The target then puts its files there and calls the code
// through RunGuarded, which catches FatalStop, releases held interrupts and sweeps up descriptors.
// FreshRun has to come first, since the file helpers build their paths from the scratch directory
// and the sweep compares against the baseline it records.
extern "C" void __sanitizer_set_report_fd(void* fd);

namespace {

// Empty until FuzzSetUp has run, which is how that function knows its work is done.
std::string scratchDir;
std::string startDir;  // where the process was started
std::set<int> baseline;  // descriptors open when the input began (libFuzzer opens some of its own between inputs)
int realStderr = -1;
int devNull = -1;

std::vector<int> keys;
size_t nextKey = 0;

// The listing itself opens a descriptor, which is left out because it is closed again before the
// caller sees the set. Without /proc the set is empty both before and after a run, so no leak is
// reported.
std::set<int> OpenDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return fds;
    int own = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        if (fd != own) fds.insert(fd);
    }
    closedir(dir);
    return fds;
}

void RemoveScratch() {
    if (scratchDir.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(scratchDir, ignored);
}

void NoOp() {}
void Today(int& year, int& month, int& day) {
    year = 1992;
    month = 3;
    day = 5;
}
// Running out of keys throws rather than returning a filler key, so a screen that loops on input
// still ends, unwinding to RunGuarded.
int NextKey() {
    if (nextKey >= keys.size()) throw FatalStop{kKeysUsedUp};
    return keys[nextKey++];
}
const ConsoleBackend kBackend{.present = NoOp, .readKey = NextKey, .bell = NoOp, .suspend = NoOp, .resume = NoOp,
                               .today = Today, .monochrome = false};

}  // namespace

// The fatal report and its check, as the targets are linked to call them.
extern "C" [[noreturn]] void __wrap__Z8RunErroriSt17basic_string_viewIcSt11char_traitsIcEE(int code,
                                                                                         std::string_view) {
    throw FatalStop{code};
}
extern "C" void __wrap__Z5CheckiSt17basic_string_viewIcSt11char_traitsIcEE(int result, std::string_view) {
    if (result != kIoOk) throw FatalStop{result};
}

void FuzzSetUp() {
    if (!scratchDir.empty()) return;
    // A file system in memory where there is one: the write-backs flush
    // every file they replace, and on a disk that is most of a run's time.
    const char* tmp = std::getenv("AUTORATE_FUZZ_TMPDIR");
    if (!tmp || !*tmp) tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/autorate-fuzz.XXXXXX";
    if (!mkdtemp(pattern.data())) Broken("cannot make the scratch directory");
    scratchDir = pattern;
    char* cwd = getcwd(nullptr, 0);
    // Taken before the first change into the scratch directory, because ScratchRun's destructor
    // returns here.
    startDir = cwd ? cwd : "/";
    std::free(cwd);
    std::atexit(RemoveScratch);
    setenv("XDG_CONFIG_HOME", (scratchDir + "/no-config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (scratchDir + "/no-config").c_str(), 1);
    CurrentSettings() = Settings{};
    devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // A copy of standard error numbered 10 or higher, kept because Quiet points descriptor 2 at
    // /dev/null; sanitizer reports go to this copy and stay visible.
    realStderr = fcntl(2, F_DUPFD_CLOEXEC, 10);
    if (devNull < 0 || realStderr < 0) Broken("cannot open /dev/null");
    __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(realStderr)));
    std::fflush(stdout);
    dup2(devNull, 1);
}

ScratchRun::~ScratchRun() {
    if (chdir(startDir.c_str()) != 0) Broken("the start directory is gone");
}

// The caller must hold the returned object for the whole run: its destructor changes back to the
// start directory, so a discarded result would leave the scratch directory at once.
ScratchRun FreshRun(const std::vector<int>& runKeys) {
    FuzzSetUp();
    if (chdir(scratchDir.c_str()) != 0) Broken("the scratch directory is gone");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratchDir, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    // Recorded after the clearing loop, when its directory iterator is closed again.
    baseline = OpenDescriptors();
    keys = runKeys;
    nextKey = 0;
    InitConsole(kBackend);
    colours = ColourScheme{};
    display = DisplayConfig{};
    display.startDir = display.storageDir = display.setupDir = scratchDir;
    symbolFile = RecordFile{};
    symbolBuffer = SymbolRecord{};
    changed = false;
    return {};
}

int RunGuarded(void (*body)(void*), void* context) {
    int code = 0;
    try {
        body(context);
    } catch (const FatalStop& stop) {
        code = stop.code;
    }
    for (int depth = 0; depth < 8; ++depth) HoldInterrupts(false);  // as deep as a stop may have left it
    std::set<int> now = OpenDescriptors();
    for (int fd : now) {
        // A descriptor still open after a normal return is a broken expectation. After a fatal
        // stop it is merely closed, since the stop can cut in between an open and its close.
        if (baseline.count(fd)) continue;
        if (code == 0) {
            char target[512] = {};
            std::string link = "/proc/self/fd/" + std::to_string(fd);
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            Quiet(false);
            std::fprintf(stderr, "fuzz: descriptor %d (%s) left open\n", fd, n > 0 ? target : "?");
            Broken("a descriptor was left open");
        }
        close(fd);
    }
    // The sweep may have closed the descriptor behind symbolFile, so the old state must not be
    // used again.
    if (code != 0) symbolFile = RecordFile{};
    return code;
}

// Splits at the first count - 1 marks; later marks stay in the last part. With count 2,
// "a\n@@\nb\n@@\nc" gives "a" and "b\n@@\nc". Missing parts come back empty, and the views point
// into the caller's data.
std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t count) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kMark = "\n@@\n";
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        size_t at = in.find(kMark);
        if (at == std::string_view::npos) break;
        parts.push_back(in.substr(0, at));
        in.remove_prefix(at + kMark.size());
    }
    parts.push_back(in);
    parts.resize(count);
    return parts;
}

void PutFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(scratchDir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) Broken("cannot write a file in the scratch directory");
}

// A missing file reads as an empty string, the same as an empty one.
std::string GetFile(const std::string& name) {
    std::ifstream in(scratchDir + "/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A zero byte joins with the next byte into one extended key: 65, 0, 59, 0 gives 65, kExtendedKey
// + 59 and 0, the last zero having nothing after it.
std::vector<int> KeysFrom(std::string_view bytes) {
    std::vector<int> out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t b = uint8_t(bytes[i]);
        if (b == 0 && i + 1 < bytes.size()) out.push_back(kExtendedKey + uint8_t(bytes[++i]));
        else out.push_back(b);
    }
    return out;
}

NameFacts FactsOf(const std::string& file) {
    NameFacts facts;
    // An incomplete record at the end is ignored.
    for (size_t at = 0; at + kSymbolRecordSize <= file.size(); at += kSymbolRecordSize) {
        SymbolRecord r = DecodeSymbolRecord(reinterpret_cast<const uint8_t*>(file.data()) + at);
        facts.byteZero |= r.name.find('\0') != std::string::npos;
        facts.lowerCase |= std::any_of(r.name.begin(), r.name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        facts.emptyName |= r.name.empty();
        facts.longMaker |= IsHeaderRecord(r) && r.name.size() > 15;
    }
    return facts;
}

void Quiet(bool quiet) {
    std::fflush(stderr);
    dup2(quiet ? devNull : realStderr, 2);
}

void Broken(const char* what) {
    // Standard error must be restored first, or the message would go to /dev/null.
    Quiet(false);
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}
