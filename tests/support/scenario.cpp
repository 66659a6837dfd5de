// The scenario harness (see scenario.h).
//
// The program's screens come back in a file the child writes at its exit;
// a station's gates talk over a socket pair, so that a station that is
// killed or gone shows as the end of its channel and never as a signal to
// the test. Every child closes the test's ends of the other stations'
// channels, or a station would never see the end of its own.
#include "tests/support/scenario.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "tests/support/large_files.h"
#include "toolkit/host/settings.h"
#include "toolkit/printer/printer.h"
#include "toolkit/storage/results.h"

namespace {

// Long enough for any program under the sanitizers; only a hung station
// ever waits this long.
constexpr int kGateWaitMs = 120000;

// A file that cannot be opened reads as an empty string, which Collect relies on when a killed
// child has left no shots.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Copies the value's raw bytes, so T must be trivially copyable. Writer and reader are forks of
// one process, so sizes and byte order agree, but Take must use the same types in the same order.
template <typename T>
void Put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// On short input returns false and leaves both the view and the value as they were. The bytes are
// copied out because the view may stand at an address not aligned for T.
template <typename T>
bool Take(std::string_view& in, T& value) {
    if (in.size() < sizeof value) return false;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
}

// Rows go out without a length, so each line of the shot must hold at least 80 characters.
void PutShot(std::string& out, const ScreenShot& shot) {
    for (const std::string& line : shot.text) out.append(line.data(), 80);
    out.append(reinterpret_cast<const char*>(shot.attr), sizeof shot.attr);
    for (int v : {shot.bells, shot.cursorCol, shot.cursorRow, shot.cursorStart, shot.cursorEnd}) Put(out, v);
}

// Must equal what PutShot writes: 25 rows of 80 make 2000 bytes of text, then the attributes, then
// five ints. AwaitGate reads exactly this many bytes, so a field added to PutShot alone would
// leave the channel out of step.
constexpr size_t kShotBytes = 25 * 80 + sizeof(ScreenShot::attr) + 5 * sizeof(int);

// The size is checked once for the whole shot, so the Takes at the end cannot fail and their
// results are ignored.
bool TakeShot(std::string_view& in, ScreenShot& shot) {
    if (in.size() < kShotBytes) return false;
    for (std::string& line : shot.text) {
        line.assign(in.data(), 80);
        in.remove_prefix(80);
    }
    std::memcpy(shot.attr, in.data(), sizeof shot.attr);
    in.remove_prefix(sizeof shot.attr);
    for (int* v : {&shot.bells, &shot.cursorCol, &shot.cursorRow, &shot.cursorStart, &shot.cursorEnd}) Take(in, *v);
    return true;
}

// The socket may take only part of the bytes at a time, hence the loop. MSG_NOSIGNAL turns a peer
// that is gone into a false result instead of a SIGPIPE.
bool SendAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// False also when the channel ends part way, in which case `into` may be partly filled.
bool ReceiveAll(int fd, char* into, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = recv(fd, into + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// --- in the child -------------------------------------------------------------

std::string dumpPath;
int gateChannel = -1;
// The test's ends of the channels of the stations still running.
std::vector<int> openChannels;

// Runs at the child's exit and writes what LoadShots reads, in this order: shot count, suspends,
// shots, presentation count, then for each presentation its shot, key wait, note length and note.
// The screen at exit is added last, so a run that exits normally leaves at least one shot. A child
// ended by a signal never gets here and leaves no file.
void DumpShots() {
    std::vector<ScreenShot> shots = ScriptShots();
    shots.push_back(TakeScreenShot());
    std::string out;
    Put(out, int(shots.size()));
    Put(out, ScriptSuspends());
    for (const ScreenShot& shot : shots) PutShot(out, shot);
    const std::vector<Presentation>& presented = ScriptPresentations();
    Put(out, int(presented.size()));
    for (const Presentation& p : presented) {
        PutShot(out, p.shot);
        Put(out, int(p.keyWait));
        Put(out, uint32_t(p.note.size()));
        out += p.note;
    }
    std::ofstream(dumpPath, std::ios::binary).write(out.data(), std::streamsize(out.size()));
}

// At a gate: the screen goes to the test, and the keys it answers with are
// the rest of the script. No answer (the test finished or is gone) leaves
// the script empty, so the program ends there.
std::vector<int> AtGate() {
    // The message is the tag G and one shot. The answer is a 32-bit count and that many 32-bit
    // keys, so two keys come as 4 + 8 = 12 bytes.
    std::string arrived = "G";
    PutShot(arrived, TakeScreenShot());
    uint32_t count = 0;
    if (!SendAll(gateChannel, arrived) || !ReceiveAll(gateChannel, reinterpret_cast<char*>(&count), sizeof count))
        return {};
    std::vector<int32_t> keys(count);
    if (count && !ReceiveAll(gateChannel, reinterpret_cast<char*>(keys.data()), count * sizeof(int32_t))) return {};
    return std::vector<int>(keys.begin(), keys.end());
}

// Failures during the set-up leave through _exit with 99 or 98, so that neither exit handlers nor
// buffers copied from the test run in the child. The paths for shots and errors lie under the
// absolute root, so the chdir does not affect them.
[[noreturn]] void RunChild(const Scenario& s, int (*entry)(), const std::vector<int>& keys,
                           const std::string& shots, const std::string& err, int channel) {
    for (int fd : openChannels) close(fd);
    if (chdir(s.dir.c_str()) != 0) _exit(99);
    // Set before LoadSettings, so that the configuration directories point into the scenario's
    // root and not at those of the user running the tests.
    setenv("XDG_CONFIG_HOME", (s.root + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (s.root + "/none").c_str(), 1);
    if (!std::freopen(err.c_str(), "w", stderr)) _exit(98);
    dumpPath = shots;
    LoadSettings();
    StartScript(keys, s.date, s.monochrome);
    if (s.recordPresentations) RecordPresentations(s.presentationNote);
    if (channel >= 0) {
        gateChannel = channel;
        SetGateHook(AtGate);
    }
    // Exit handlers run in reverse order of registration, so those the program registers later run
    // before the dump is taken.
    std::atexit(DumpShots);
    LimitAddressSpace(s.addressSpace);
    // An exception out of the program ends it as it ends the real program,
    // never in the test's own handlers, which the fork has copied.
    try {
        std::exit(entry());
    } catch (...) {
        // Ends the child by SIGABRT, which Collect reports as 128 + 6 = 134. No exit handler runs,
        // so such a run has no dump.
        std::abort();
    }
}

// --- in the test ----------------------------------------------------------------

void LoadShots(const std::string& path, RunResult& result) {
    std::string bytes = Slurp(path);
    std::string_view in = bytes;
    int count = 0, presented = 0;
    if (!Take(in, count) || !Take(in, result.suspends)) return;
    for (int i = 0; i < count; ++i) {
        ScreenShot shot;
        if (!TakeShot(in, shot)) return;
        result.shots.push_back(shot);
    }
    if (!Take(in, presented)) return;
    for (int i = 0; i < presented; ++i) {
        Presentation p;
        int keyWait = 0;
        uint32_t size = 0;
        if (!TakeShot(in, p.shot) || !Take(in, keyWait) || !Take(in, size) || in.size() < size) return;
        p.keyWait = keyWait != 0;
        p.note.assign(in.data(), size);
        in.remove_prefix(size);
        result.presented.push_back(std::move(p));
    }
}

// Waits without a limit for the child to end, and only then reads its files, since the dump is
// written during its exit.
RunResult Collect(pid_t child, const std::string& shots, const std::string& err) {
    RunResult result;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal is reported as a shell does it: a station killed with SIGKILL (9) gives 137, while
    // a plain exit gives its own status.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    result.err = Slurp(err);
    LoadShots(shots, result);
    // Keeps the shot list from being empty, so the last shot can be asked for even after a run
    // that left no dump.
    if (result.shots.empty()) result.shots.push_back(ScreenShot{});
    return result;
}

// The descriptor also leaves openChannels. Its number may be reused, and a child forked later
// would otherwise close something unrelated. Setting it to -1 makes a second call harmless.
void CloseChannel(int& fd) {
    if (fd < 0) return;
    close(fd);
    openChannels.erase(std::remove(openChannels.begin(), openChannels.end(), fd), openChannels.end());
    fd = -1;
}

}  // namespace

// Columns and rows count from 1: column 1, row 25, length 80 is the whole of text[24]. A length
// past the end of the row is cut short.
std::string ShotText(const ScreenShot& shot, int col, int row, int len) {
    return shot.text[size_t(row - 1)].substr(size_t(col - 1), size_t(len));
}

std::string RunResult::Text(int col, int row, int len) const { return ShotText(Last(), col, row, len); }
uint8_t RunResult::Attr(int col, int row) const { return Last().attr[row - 1][col - 1]; }
std::string RunResult::Row(int row) const { return Last().text[size_t(row - 1)]; }

// The work directory is apart from the configuration, the shots and the error output, which sit
// beside it in the root, so List shows none of the harness's own files.
Scenario::Scenario() {
    char pattern[] = "/tmp/autorate-scenario-XXXXXX";
    root = mkdtemp(pattern);
    dir = root + "/work";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root + "/config/autorate");
}

Scenario::~Scenario() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

void Scenario::Put(std::string_view name, std::string_view bytes) {
    std::filesystem::path path = std::filesystem::path(dir) / std::string(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A missing file and an empty one both give an empty string; Exists tells them apart.
std::string Scenario::File(std::string_view name) const { return Slurp(dir + "/" + std::string(name)); }

bool Scenario::Exists(std::string_view name) const {
    return std::filesystem::exists(std::filesystem::path(dir) / std::string(name));
}

std::vector<std::string> Scenario::List() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    // The directory iterator gives names in no particular order, so they are sorted to make
    // comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

// Takes effect in children started afterwards, as each loads its settings once before its entry
// runs.
void Scenario::Settings(std::string_view iniText) {
    std::ofstream out(root + "/config/autorate/autorate.ini", std::ios::binary | std::ios::trunc);
    out.write(iniText.data(), std::streamsize(iniText.size()));
}

RunResult Scenario::Run(int (*entry)()) {
    std::string shots = root + "/shots.bin";
    std::string err = root + "/stderr.txt";
    // A child that dies before its dump must not be credited with the shots of an earlier Run,
    // which uses the same path.
    std::remove(shots.c_str());
    // Text still buffered at the fork would be copied into the child and written a second time at
    // its exit.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) RunChild(*this, entry, keys, shots, err, -1);
    return Collect(child, shots, err);
}

// Returns while the station is still running. The number keeps the files of several stations
// apart. When the socket pair or the fork fails, the test is marked failed and the station comes
// back without a process.
Station Scenario::Start(int (*entry)(), const std::vector<int>& stationKeys) {
    Station st;
    st.number = ++stations;
    st.shotsPath = root + "/station-" + std::to_string(st.number) + ".shots";
    st.errPath = root + "/station-" + std::to_string(st.number) + ".err";
    std::remove(st.shotsPath.c_str());
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ADD_FAILURE() << "socketpair: " << std::strerror(errno);
        return st;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // This end is not in openChannels yet, so RunChild would not close it.
        close(pair[0]);
        RunChild(*this, entry, stationKeys, st.shotsPath, st.errPath, pair[1]);
    }
    // While the test held a copy of the station's end, the death of the station would not show as
    // the end of the channel.
    close(pair[1]);
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(pair[0]);
        return st;
    }
    st.pid = child;
    st.channel = pair[0];
    openChannels.push_back(st.channel);
    return st;
}

// The assignment looks at pid first, so the members' initial values must not look like a running
// process.
Station::Station(Station&& other) noexcept { *this = std::move(other); }

Station& Station::operator=(Station&& other) noexcept {
    if (this != &other) {
        // The station being replaced is ended and reaped first; otherwise its process and channel
        // would be lost track of.
        if (pid > 0) {
            Kill();
            Finish();
        }
        pid = std::exchange(other.pid, -1);
        number = other.number;
        channel = std::exchange(other.channel, -1);
        shotsPath = std::move(other.shotsPath);
        errPath = std::move(other.errPath);
    }
    return *this;
}

// Killed first, because Finish waits without a limit and a hung station would block the test.
Station::~Station() {
    if (pid > 0) {
        Kill();
        Finish();
    }
}

// Gives nothing when there is no channel, when the station ended before another gate, or when two
// minutes pass. Only the timeout marks the test as failed; after a normal end the caller gets the
// outcome from Finish.
std::optional<ScreenShot> Station::AwaitGate() {
    if (channel < 0) return std::nullopt;
    pollfd p{channel, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, kGateWaitMs)) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
        ADD_FAILURE() << "station " << number << " neither reached a gate nor ended";
        return std::nullopt;
    }
    char tag = 0;
    // A closed channel also wakes the poll, and then this read finds no tag.
    if (!ReceiveAll(channel, &tag, 1) || tag != 'G') return std::nullopt;
    std::string bytes(kShotBytes, '\0');
    if (!ReceiveAll(channel, bytes.data(), bytes.size())) return std::nullopt;
    std::string_view in = bytes;
    ScreenShot shot;
    TakeShot(in, shot);
    return shot;
}

// An empty list is a valid answer that leaves the station's script without keys. True means the
// bytes were handed to the socket, not that the station has read them.
bool Station::Continue(const std::vector<int>& keys) {
    if (channel < 0) return false;
    std::string message;
    Put(message, uint32_t(keys.size()));
    for (int key : keys) Put(message, int32_t(key));
    return SendAll(channel, message);
}

void Station::Kill() {
    // The check matters beyond tidiness: kill with -1 would signal every process the user may
    // signal. The pid is kept, so Finish still has to reap the child.
    if (pid > 0) kill(pid, SIGKILL);
}

// The channel is closed before the wait, since a station standing at a gate would otherwise wait
// for keys while the test waited for it. A second call finds no pid and returns a result with one
// default shot.
RunResult Station::Finish() {
    CloseChannel(channel);
    if (pid <= 0) {
        RunResult none;
        none.shots.push_back(ScreenShot{});
        return none;
    }
    RunResult result = Collect(pid, shotsPath, errPath);
    pid = -1;
    return result;
}

// Each value keeps its low eight bits, and zeros are kept as well: 65, 0, 255 gives three bytes.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(uint8_t(v));
    return out;
}

PlantedNoFile::PlantedNoFile(const std::string& at, NoFile kind) : path(at) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    switch (kind) {
    case NoFile::Pipe: planted = mkfifo(path.c_str(), 0644) == 0; break;
    case NoFile::Directory: planted = mkdir(path.c_str(), 0755) == 0; break;
    case NoFile::Device: planted = symlink("/dev/zero", path.c_str()) == 0; break;
    case NoFile::DeviceNode:
        // Making a device node takes privileges a normal user lacks; without them a link to the
        // device stands in.
        planted = mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0 || symlink("/dev/zero", path.c_str()) == 0;
        break;
    case NoFile::Socket: {
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        // The address must hold the path and its closing zero; a path too long for that leaves
        // `planted` unset by this case.
        if (path.size() >= sizeof at.sun_path) break;
        std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        planted = s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
        if (s >= 0) close(s);  // the socket file stays, with nobody behind it
        break;
    }
    }
    if (!planted || kind != NoFile::Pipe) return;
    std::fflush(nullptr);
    // A program that blocks opening the pipe for reading would hang the test. After 20 seconds
    // this child opens the writing end and closes it, which lets such a reader go on to an end of
    // file. With O_NONBLOCK the open fails at once when nobody is reading.
    unsticker = fork();
    if (unsticker == 0) {
        sleep(20);
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        _exit(0);
    }
}

PlantedNoFile::~PlantedNoFile() {
    if (unsticker > 0) {
        kill(unsticker, SIGKILL);
        waitpid(unsticker, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

const char* Describe(NoFile kind) {
    switch (kind) {
    case NoFile::Pipe: return "a named pipe";
    case NoFile::Directory: return "a directory";
    case NoFile::Device: return "a device";
    case NoFile::DeviceNode: return "a device";
    case NoFile::Socket: return "a socket";
    }
    return "";
}

// Two pipes keep the sides in step: a byte on `held` says the holder has the printer, and the end
// of `release` tells it to finish the job. The holder exits with 0 when the job closed well, 1
// when the port did not open, 2 when closing failed, and 3 to 5 for trouble with the pipes or the
// directory.
PrinterHolder HoldPrinter(const std::string& dir, const std::string& setting) {
    int held[2], release[2];
    if (pipe(held) != 0) return {};
    if (pipe(release) != 0) {
        close(held[0]);
        close(held[1]);
        return {};
    }
    std::fflush(nullptr);
    pid_t holder = fork();
    if (holder == 0) {
        close(held[0]);
        // With its own copy of the writing end open, the holder would never see the end it waits
        // for.
        close(release[1]);
        if (chdir(dir.c_str()) != 0) _exit(4);
        CurrentSettings().lpt1 = setting;
        PrinterChannel channel;
        if (OpenPrinterPort(channel, "LPT1") != kIoOk) _exit(1);
        PrinterWrite(channel, "FIRST JOB ");
        FlushPrinter(channel);
        char holding = 'H';
        if (write(held[1], &holding, 1) != 1) _exit(5);  // the printer is held: the test may go on
        close(held[1]);
        char c;
        // Blocks until LetGo closes the other end; a result of 0 is that end, and anything else is
        // unexpected.
        if (read(release[0], &c, 1) != 0) _exit(3);
        PrinterWrite(channel, "ENDS\n");
        _exit(ClosePrinterPort(channel) == kIoOk ? 0 : 2);
    }
    // Closed before the read below, so that a holder that exits early gives an end of file there
    // instead of a wait without end.
    close(held[1]);
    close(release[0]);
    char c;
    bool holds = holder > 0 && read(held[0], &c, 1) == 1;
    close(held[0]);
    PrinterHolder result{holder, release[1]};
    // The holder ended without getting the printer, so it is reaped here and the caller sees a pid
    // of -1.
    if (!holds && holder > 0) {
        LetGo(result);
        result.pid = -1;
    }
    return result;
}

// Closing the release end is what lets the holder finish, so it comes before the wait. Returns the
// holder's exit code, or -1 when there is no holder, when it was already let go, or when a signal
// ended it.
int LetGo(PrinterHolder& holder) {
    if (holder.release >= 0) close(holder.release);
    holder.release = -1;
    if (holder.pid <= 0) return -1;
    int status = 0;
    while (waitpid(holder.pid, &status, 0) < 0 && errno == EINTR) {
    }
    holder.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
