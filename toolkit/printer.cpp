// The printer channel (see printer.h): the port's setting read, the sink
// opened, bytes gathered into blocks, and for a command the process started
// with posix_spawn and waited for at close.
//
// While a command's pipe is open SIGPIPE is ignored, so a command that goes
// away early shows as a failed write (EPIPE) instead of killing the program
// without its fatal report.
#include "toolkit/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "toolkit/launch.h"
#include "toolkit/settings.h"

// Carries print output from a channel to a file, a device or a child process. Opening turns the
// port name into a target and sets the channel's sink only on success, so the later calls use sink
// as their open flag. Written bytes collect in pending until a flush hands them on; closing
// flushes, closes the sink and then reaps the child. The former SIGPIPE action sits in one
// process-wide variable from the start of a command until its end is collected.
extern char** environ;

namespace {

// A threshold, not a maximum: a flush hands over everything pending in one call, even when that is
// more than a block.
constexpr size_t kPrinterBlock = 4096;

struct sigaction savedPipeAction {};

// Only value is folded to lower case, so word must be passed in lower case already.
bool StartsWithWord(std::string_view value, std::string_view word) {
    if (value.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = value[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

std::string Trimmed(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

// Records are one byte long, so the size in records is also the offset of the end: a file of 120
// bytes is positioned at record 120 and its old content stays.
IoResult OpenFileSink(PrinterChannel& channel, const std::string& name) {
    IoResult result = OpenExisting(channel.file, name, 1);
    if (result == kIoNotFound) result = CreateFile(channel.file, name, 1);
    if (result == kIoOk) result = SeekRecord(channel.file, FileSizeRecords(channel.file));
    // A failed seek leaves the file open while the sink stays None, and ClosePrinterPort would
    // then refuse to close it.
    if (result != kIoOk && IsOpen(channel.file)) CloseFile(channel.file);
    return result;
}

// The command runs with the read end of a pipe as its standard input and
// /dev/null as its output; the program keeps the write end.
IoResult StartCommand(PrinterChannel& channel, const std::string& line) {
    std::vector<std::string> words = SplitCommand(line);
    if (words.empty()) return kIoWriteFailed;
    std::vector<char*> argv;
    // argv points into the strings of words, which must stay alive and unchanged until the spawn
    // has returned.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    StreamFile quiet;
    if (OpenStream(quiet, "/dev/null") != kIoOk) return kIoWriteFailed;
    int ends[2];
    // Close-on-exec keeps the write end out of the command; holding a copy of it, the command
    // would never see the end of its input. The dup2 copies made below don't inherit the flag.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        CloseStream(quiet);
        return kIoWriteFailed;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_adddup2(&actions, quiet.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, quiet.fd, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so the command is given the default actions
    // back explicitly.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &savedPipeAction);

    pid_t child = -1;
    // A first word with a "/" is run as it stands, any other is looked for on PATH.
    int failed = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With the program's copy of the read end gone, the command's exit leaves no reader, and a
    // write then fails instead of filling the pipe and blocking.
    close(ends[0]);
    CloseStream(quiet);
    if (failed != 0) {
        close(ends[1]);
        sigaction(SIGPIPE, &savedPipeAction, nullptr);
        return kIoWriteFailed;
    }
    AttachStream(channel.stream, ends[1], line);
    channel.child = child;
    return kIoOk;
}

// The command's end: 0 when it exited with status 0.
IoResult WaitForCommand(PrinterChannel& channel) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(channel.child, &status, 0);
    } while (r < 0 && errno == EINTR);
    channel.child = -1;
    sigaction(SIGPIPE, &savedPipeAction, nullptr);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first; death by
    // a signal counts as failure.
    if (r < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return kIoWriteFailed;
    return kIoOk;
}

}  // namespace

PrinterTarget ParsePrinterSetting(std::string_view value) {
    struct Word {
        std::string_view word;
        PrinterSink sink;
    };
    const Word words[] = {
        {"file:", PrinterSink::File}, {"device:", PrinterSink::Device}, {"command:", PrinterSink::Command}};
    // "Command: lp -s" gives the Command sink with "lp -s" as its line.
    for (const Word& w : words)
        if (StartsWithWord(value, w.word)) return {w.sink, Trimmed(value.substr(w.word.size()))};
    return {PrinterSink::File, Trimmed(value)};
}

PrinterTarget PrinterTargetFor(std::string_view portName) {
    const Settings& settings = CurrentSettings();
    // The length test turns the prefix match into an exact one: "LPT2" is the second port, while
    // "LPT2:" falls to the first.
    bool second = portName.size() == 4 && StartsWithWord(portName, "lpt2");
    return ParsePrinterSetting(second ? settings.lpt2 : settings.lpt1);
}

IoResult OpenPrinterPort(PrinterChannel& channel, std::string_view portName) {
    // A job still open is ended first, because the reset below would lose its descriptor and child
    // id.
    if (PrinterIsOpen(channel)) ClosePrinterPort(channel);
    channel = PrinterChannel{};
    PrinterTarget target = PrinterTargetFor(portName);
    IoResult result = kIoOk;
    switch (target.sink) {
    case PrinterSink::File: result = OpenFileSink(channel, target.where); break;
    case PrinterSink::Device: result = OpenStream(channel.stream, target.where); break;
    case PrinterSink::Command: result = StartCommand(channel, target.where); break;
    case PrinterSink::None: result = kIoNotOpen; break;
    }
    if (result == kIoOk) channel.sink = target.sink;
    return result;
}

IoResult PrinterWrite(PrinterChannel& channel, std::string_view bytes) {
    if (!PrinterIsOpen(channel)) return kIoNotOpen;
    channel.pending.append(bytes);
    return channel.pending.size() >= kPrinterBlock ? FlushPrinter(channel) : kIoOk;
}

IoResult FlushPrinter(PrinterChannel& channel) {
    if (!PrinterIsOpen(channel)) return kIoNotOpen;
    if (channel.pending.empty()) return kIoOk;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(channel.pending.data());
    uint32_t length = uint32_t(channel.pending.size());
    IoResult result = channel.sink == PrinterSink::File ? WriteRecords(channel.file, data, length)
                                                        : WriteStream(channel.stream, data, length);
    // Cleared on failure too, so a later flush or close doesn't send the same bytes again.
    channel.pending.clear();
    // A reader that has gone is the command failing, whatever the errno said.
    if (result != kIoOk && channel.sink == PrinterSink::Command) result = kIoWriteFailed;
    return result;
}

IoResult ClosePrinterPort(PrinterChannel& channel) {
    if (!PrinterIsOpen(channel)) return kIoNotOpen;
    IoResult result = FlushPrinter(channel);
    // Closing the pipe is what tells the command its input has ended; it must come before
    // WaitForCommand, or a command reading to the end and this program would wait for each other.
    IoResult closed =
        channel.sink == PrinterSink::File ? CloseFile(channel.file) : CloseStream(channel.stream);
    if (result == kIoOk) result = closed;
    // Done even after a failed flush, so that the child is reaped and the SIGPIPE action put back.
    if (channel.sink == PrinterSink::Command) {
        IoResult ended = WaitForCommand(channel);
        if (result != kIoOk || ended != kIoOk) result = kIoWriteFailed;
    }
    channel.sink = PrinterSink::None;
    channel.pending.clear();
    return result;
}

bool PrinterIsOpen(const PrinterChannel& channel) { return channel.sink != PrinterSink::None; }
