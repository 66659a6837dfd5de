// The printer channel (see printer.h): the port's setting read, the sink
// opened and locked, bytes gathered into blocks and handed over without
// blocking, and for a command the process started with posix_spawn, its
// standard error gathered, and its end waited for at close.
//
// While a job is open SIGPIPE is ignored, so a command or a pipe's reader
// that goes away early shows as a failed write (EPIPE) instead of killing
// the program. A command runs in a process group of its own, so that
// abandoning the job ends whatever it started as well.
#include "toolkit/printer/printer.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include "toolkit/host/launch.h"
#include "toolkit/host/settings.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/streams.h"
#include "toolkit/text/text.h"

extern char** environ;

namespace {

constexpr size_t kPrinterBlock = 4096;
constexpr size_t kMostSaid = 4096;  // of a command's standard error: its first line is what is shown
constexpr int kSliceMs = 50;
// How long a sink may take nothing before the hook is asked is the
// [printers] patience setting (1.5 s): a spooler takes a job at once, a
// printer off line or a command that never reads does not take it at all,
// and an office whose printer is slow to wake may want longer.
// A command given up has this long after SIGTERM before SIGKILL; a test of
// a command that will not go shortens it.
int endGraceMs = 1000;

struct sigaction savedPipeAction {};
bool pipeActionSaved = false;

bool StartsWithWord(std::string_view value, std::string_view word) {
    return value.size() >= word.size() && LowerCase(value.substr(0, word.size())) == word;
}

void IgnorePipeSignal() {
    if (pipeActionSaved) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &savedPipeAction);
    pipeActionSaved = true;
}

void RestorePipeSignal() {
    if (!pipeActionSaved) return;
    sigaction(SIGPIPE, &savedPipeAction, nullptr);
    pipeActionSaved = false;
}

// "NAME: reason" from the errno a stream kept, or the PC's number when the
// name could not even be looked up. A colleague's link at the name is
// refused by the file module, whose open saw only a link it may not follow
// (ELOOP): its own words say whose link it is.
std::string Reason(const std::string& name, const StreamFile& stream, IoResult result) {
    if (result == kIoForeignLink) {
        const RefusedLink& link = LastRefusedLink();
        return link.name + " is a symbolic link made by another user (" + link.maker + "); it was not followed.";
    }
    if (stream.error != 0) return name + ": " + std::strerror(stream.error);
    return name + ": error " + std::to_string(result);
}

IoResult Fail(PrinterChannel& channel, IoResult result, std::string trouble) {
    channel.failed = true;
    if (channel.trouble.empty()) channel.trouble = std::move(trouble);
    return result;
}

using Clock = std::chrono::steady_clock;

bool Ask(PrinterChannel& channel, PrinterWait what) { return channel.hook ? channel.hook(what) : true; }

// The wait the hook was told of is over: what it showed may go.
void EndWait(PrinterChannel& channel) {
    if (!channel.waiting) return;
    channel.waiting = false;
    Ask(channel, PrinterWait::Over);
}

// The person gave the job up while it waited.
IoResult GiveUp(PrinterChannel& channel) {
    channel.abandoned = true;
    EndWait(channel);
    return Fail(channel, kIoWriteFailed, "the printing was abandoned");
}

// Keeps what the command says, so that its standard error never fills and
// holds it; once it has closed it the pipe goes.
void GatherReport(PrinterChannel& channel) {
    while (channel.report.fd >= 0) {
        uint8_t block[1024];
        size_t got = 0;
        if (ReadStreamSome(channel.report, block, sizeof block, got) != kIoOk) {
            CloseStream(channel.report);
            return;
        }
        if (got == 0) return;
        size_t room = kMostSaid - std::min(kMostSaid, channel.said.size());
        channel.said.append(reinterpret_cast<const char*>(block), std::min(room, got));
    }
}

// One slice of a wait for the sink that has taken nothing since `since`
// (or, at the end, for the command to end); true when the hook, asked at
// every slice once the wait has lasted, said to abandon the job. The wait
// stays told until the sink takes again or the job ends.
bool WaitASlice(PrinterChannel& channel, StreamFile* out, Clock::time_point since) {
    AwaitStreams(out, channel.report.fd >= 0 ? &channel.report : nullptr, kSliceMs);
    GatherReport(channel);
    if (!channel.hook || Clock::now() - since < std::chrono::milliseconds(channel.patienceMs)) return false;
    channel.waiting = true;
    if (Ask(channel, PrinterWait::NotTaking)) return false;
    GiveUp(channel);
    return true;
}

// Takes the sink's lock, waiting while another station's job holds it:
// tried again at every slice, the hook asked in between, so that the
// person can give the job up meanwhile. Without a hook, the kernel waits.
IoResult LockSink(PrinterChannel& channel) {
    IoResult result = LockStream(channel.stream, false);
    if (result != kIoLockViolation) return result;
    if (!channel.hook) return LockStream(channel.stream, true);
    channel.waiting = true;
    while (result == kIoLockViolation) {
        if (!Ask(channel, PrinterWait::Queued)) return GiveUp(channel);
        AwaitStreams(nullptr, nullptr, kSliceMs);
        result = LockStream(channel.stream, false);
    }
    EndWait(channel);
    return result;
}

IoResult OpenSink(PrinterChannel& channel, const std::string& name, bool file) {
    channel.name = name;
    IoResult result = file ? OpenAppendStream(channel.stream, name) : OpenStream(channel.stream, name);
    if (result == kIoOk) result = LockSink(channel);
    if (result != kIoOk) {
        Fail(channel, result, Reason(name, channel.stream, result));
        CloseStream(channel.stream);
    }
    return result;
}

// The command runs with the read end of a pipe as its standard input,
// /dev/null as its output and the write end of another pipe as its error;
// the program keeps the other ends.
IoResult StartCommand(PrinterChannel& channel, const std::string& line) {
    std::vector<std::string> words = SplitCommand(line);
    if (words.empty()) return Fail(channel, kIoWriteFailed, "no printing command is set for the printer");
    channel.name = words[0];
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    StreamFile input, error, quiet;
    IoResult result = OpenPipe(channel.stream, input, true);
    if (result == kIoOk) result = OpenPipe(channel.report, error, false);
    if (result == kIoOk) result = OpenStream(quiet, "/dev/null");
    if (result != kIoOk) {
        StreamFile& broken = channel.stream.fd < 0 ? channel.stream : channel.report.fd < 0 ? channel.report : quiet;
        Fail(channel, kIoWriteFailed, Reason(channel.name, broken, result));
        for (StreamFile* s : {&channel.stream, &channel.report, &input, &error, &quiet})
            if (s->fd >= 0) CloseStream(*s);
        return kIoWriteFailed;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, quiet.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, error.fd, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    pid_t child = -1;
    // Found as the launcher finds a program: an empty entry of PATH never
    // means the current directory, where anyone who shares the data
    // directory could have put an "lp".
    std::string program = ProgramPath(argv[0]);
    int failed = program.empty() ? ENOENT
                                 : posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    CloseStream(input);
    CloseStream(error);
    CloseStream(quiet);
    if (failed != 0) {
        CloseStream(channel.stream);
        CloseStream(channel.report);
        return Fail(channel, kIoWriteFailed, channel.name + ": " + std::strerror(failed));
    }
    channel.child = child;
    return kIoOk;
}

// The command's end, reaped; false while it runs.
bool Reap(PrinterChannel& channel, int& status) {
    pid_t r;
    do r = waitpid(channel.child, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r < 0) status = -1;  // not ours to wait for any more: counted as a failure
    channel.child = -1;
    EndWait(channel);
    return true;
}

// The command, and whatever it started, are ended: asked first, then made to.
void EndCommand(PrinterChannel& channel) {
    if (channel.child < 0) return;
    int status = 0;
    kill(-channel.child, SIGTERM);
    for (int waited = 0; waited < endGraceMs; waited += kSliceMs) {
        if (Reap(channel, status)) return;
        AwaitStreams(nullptr, nullptr, kSliceMs);
    }
    kill(-channel.child, SIGKILL);
    pid_t r;
    do r = waitpid(channel.child, &status, 0);
    while (r < 0 && errno == EINTR);
    channel.child = -1;
}

// The first line the command wrote on its standard error, as the screen can show it.
std::string FirstLineSaid(const std::string& said) {
    size_t at = 0;
    std::string line;
    while (at < said.size() && line.empty()) {
        size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        line = Trimmed(std::string_view(said).substr(at, end - at), " \t");
        at = end + 1;
    }
    line = PrintableAscii(line);
    if (line.size() > kWidestBoxText) line.resize(kWidestBoxText);
    return line;
}

// Waits for the command's end once it has the whole job (or the job has
// failed) and judges the job by it.
IoResult FinishCommand(PrinterChannel& channel, bool delivered) {
    int status = 0;
    Clock::time_point since = Clock::now();
    while (!Reap(channel, status)) {
        if (WaitASlice(channel, nullptr, since)) {
            EndCommand(channel);
            return kIoWriteFailed;
        }
    }
    GatherReport(channel);
    if (channel.report.fd >= 0) CloseStream(channel.report);
    bool succeeded = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (delivered && succeeded) return kIoOk;
    std::string said = FirstLineSaid(channel.said);
    if (!said.empty()) return Fail(channel, kIoWriteFailed, said);
    if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return Fail(channel, kIoWriteFailed, channel.name + " ended with status " + std::to_string(WEXITSTATUS(status)));
    if (status >= 0 && WIFSIGNALED(status))
        return Fail(channel, kIoWriteFailed, channel.name + " was ended by signal " + std::to_string(WTERMSIG(status)));
    return Fail(channel, kIoWriteFailed, channel.name + " did not take the whole job");
}

void CloseChannel(PrinterChannel& channel) {
    EndWait(channel);
    if (channel.stream.fd >= 0) CloseStream(channel.stream);
    if (channel.report.fd >= 0) CloseStream(channel.report);
    EndCommand(channel);
    channel.sink = PrinterSink::None;
    channel.pending.clear();
    RestorePipeSignal();
}

}  // namespace

PrinterTarget ParsePrinterSetting(std::string_view value) {
    struct Word {
        std::string_view word;
        PrinterSink sink;
    };
    const Word words[] = {
        {"file:", PrinterSink::File}, {"device:", PrinterSink::Device}, {"command:", PrinterSink::Command}};
    for (const Word& w : words)
        if (StartsWithWord(value, w.word)) return {w.sink, std::string(Trimmed(value.substr(w.word.size()), " \t"))};
    return {PrinterSink::File, std::string(Trimmed(value, " \t"))};
}

PrinterTarget PrinterTargetFor(std::string_view portName) {
    const Settings& settings = CurrentSettings();
    bool second = portName.size() == 4 && StartsWithWord(portName, "lpt2");
    return ParsePrinterSetting(second ? settings.lpt2 : settings.lpt1);
}

void SetPrinterEndGrace(int ms) { endGraceMs = ms; }

IoResult OpenPrinterPort(PrinterChannel& channel, std::string_view portName, PrinterWaitHook hook) {
    if (PrinterIsOpen(channel)) AbandonPrinterJob(channel);
    channel = PrinterChannel{};
    channel.hook = hook;
    channel.patienceMs = CurrentSettings().printerPatienceMs;
    PrinterTarget target = PrinterTargetFor(portName);
    IgnorePipeSignal();
    IoResult result = kIoOk;
    switch (target.sink) {
    case PrinterSink::File: result = OpenSink(channel, target.where, true); break;
    case PrinterSink::Device: result = OpenSink(channel, target.where, false); break;
    case PrinterSink::Command: result = StartCommand(channel, target.where); break;
    case PrinterSink::None: result = kIoNotOpen; break;
    }
    if (result == kIoOk)
        channel.sink = target.sink;
    else
        RestorePipeSignal();
    return result;
}

IoResult PrinterWrite(PrinterChannel& channel, std::string_view bytes) {
    if (!PrinterIsOpen(channel)) return kIoNotOpen;
    if (channel.failed) return kIoWriteFailed;
    channel.pending.append(bytes);
    return channel.pending.size() >= kPrinterBlock ? FlushPrinter(channel) : kIoOk;
}

IoResult FlushPrinter(PrinterChannel& channel) {
    if (!PrinterIsOpen(channel)) return kIoNotOpen;
    if (channel.failed) return kIoWriteFailed;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(channel.pending.data());
    size_t done = 0;
    Clock::time_point since = Clock::now();
    IoResult result = kIoOk;
    while (done < channel.pending.size()) {
        size_t moved = 0;
        result = WriteStreamSome(channel.stream, data + done, channel.pending.size() - done, moved);
        if (result != kIoOk) {
            // A command's failure is told by the command itself, at close.
            Fail(channel, kIoWriteFailed, Reason(channel.name, channel.stream, result));
            result = kIoWriteFailed;
            break;
        }
        done += moved;
        if (moved > 0) {
            // Taking again: the job goes on by itself, and the wait is over.
            since = Clock::now();
            EndWait(channel);
            GatherReport(channel);
        } else if (WaitASlice(channel, &channel.stream, since)) {
            EndCommand(channel);
            result = kIoWriteFailed;
            break;
        }
    }
    channel.pending.clear();
    return result;
}

IoResult ClosePrinterPort(PrinterChannel& channel) {
    if (!PrinterIsOpen(channel)) return kIoNotOpen;
    IoResult result = channel.failed ? kIoWriteFailed : FlushPrinter(channel);
    IoResult closed = CloseStream(channel.stream);
    if (result == kIoOk && closed != kIoOk)
        result = Fail(channel, kIoWriteFailed, Reason(channel.name, channel.stream, closed));
    if (channel.child >= 0 && !channel.abandoned) {
        // What went wrong with a command is its own to say.
        if (result != kIoOk) channel.trouble.clear();
        IoResult ended = FinishCommand(channel, result == kIoOk);
        if (result == kIoOk) result = ended;
    }
    CloseChannel(channel);
    return result;
}

void AbandonPrinterJob(PrinterChannel& channel) {
    if (!PrinterIsOpen(channel)) return;
    channel.failed = true;
    CloseChannel(channel);
}

bool PrinterIsOpen(const PrinterChannel& channel) { return channel.sink != PrinterSink::None; }
