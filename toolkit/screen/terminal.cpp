// The terminal backend: raw mode, its signals (a resize, a stop and a
// continue; those that end the program are signals.cpp's), key reading
// and the writes.
//
// One global state. Signal handlers touch only what is safe there: flags of
// type sig_atomic_t, the saved terminal modes (fixed before any handler is
// installed), write() and tcsetattr(). Anything that needs more (a repaint
// after a resize or a continue) is flagged and done by the next present or
// key wait, which a byte on the wake pipe gets out of poll().
#include "toolkit/screen/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "toolkit/host/notices.h"
#include "toolkit/host/settings.h"
#include "toolkit/process/signals.h"
#include "toolkit/screen/keys.h"
#include "toolkit/text/text.h"

namespace {

struct TerminalState {
    bool started = false;
    bool isTerminal = false;  // stdin is a terminal: raw mode applies
    bool outIsTerminal = false;   // stdout is a terminal: the last word goes there
    bool errIsElsewhere = true;   // stderr is not that terminal: the last word goes there too
    termios saved{};          // the modes as found
    TerminalLook look;
    TerminalView view;
    KeyDecoder decoder;
    std::vector<int> keys;  // decoded, not yet read
    size_t nextKey = 0;
    int escWaitMs = 25;
    int cols = kScreenCols, rows = kScreenRows;
    bool tooSmallShown = false;
    int wake[2] = {-1, -1};  // self-pipe: handlers write, poll() wakes
    std::string frame;       // reused, so a frame costs no allocation
};

TerminalState term;

// Shared with the signal handlers.
volatile sig_atomic_t rawActive = 0;      // the terminal is in our modes now
volatile sig_atomic_t suspended = 0;      // a child program has the terminal
volatile sig_atomic_t restored = 0;       // handed back for good
volatile sig_atomic_t repaintWanted = 0;  // resize or continue: measure and repaint all
volatile sig_atomic_t cursorCol = 0, cursorRow = 0;  // the program's cursor as last shown
volatile sig_atomic_t lastWords = 0;      // lines said below the last screen so far

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

void WriteAll(const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(kOut, data, length);
        if (n > 0) {
            data += n;
            length -= size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{kOut, POLLOUT, 0};
            poll(&out, 1, -1);
        } else {
            return;  // the terminal is gone; nothing left to tell it
        }
    }
}

void Wake() {
    if (term.wake[1] < 0) return;
    int saved = errno;
    char byte = 1;
    ssize_t ignored = write(term.wake[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

// The bytes that hand the terminal back: default attributes, the cursor
// shown in its own shape, at the program's cursor; at the next line's
// start when that is not a line's start already, so that a shell prompt
// does not run on from the program's text. No allocation: handlers use it.
size_t FormatLeave(char* buf, bool newLine) {
    size_t n = 0;
    auto put = [&](const char* s) {
        while (*s) buf[n++] = *s++;
    };
    auto number = [&](int v) {
        char digits[8];
        int k = 0;
        do {
            digits[k++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0 && k < 8);
        while (k > 0) buf[n++] = digits[--k];
    };
    put("\x1b[0m\x1b[?25h");
    if (term.look.charset == Charset::LineDrawing) put("\x1b(B");
    put(term.look.linuxConsole ? "\x1b[?0c" : "\x1b[0 q");
    int col = cursorCol, row = cursorRow;
    if (col > 0 && row > 0) {
        put("\x1b[");
        number(row);
        put(";");
        number(col);
        put("H");
        if (newLine && col > 1) put("\r\n");
    }
    return n;
}

void LeaveModes(bool newLine) {
    if (!rawActive) return;
    char buf[64];
    WriteAll(buf, FormatLeave(buf, newLine));
    if (term.isTerminal) tcsetattr(kIn, TCSADRAIN, &term.saved);
    rawActive = 0;
}

void EnterModes() {
    if (term.isTerminal) {
        termios raw = term.saved;
        raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
        raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
        raw.c_lflag |= ISIG;  // Ctrl-C and Ctrl-Z keep their jobs
        raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        raw.c_cc[VQUIT] = _POSIX_VDISABLE;  // Ctrl-\ is a key, not a core dump
        tcsetattr(kIn, TCSADRAIN, &raw);
    }
    rawActive = 1;
}

void WriteTo(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= size_t(n);
    }
}

// The last word, once the terminal is handed back: on the terminal below
// the 80x25 screen (on its last line, the screen scrolled up one, when it
// has no more), a later word on the line below an earlier one; then on
// standard error when that is elsewhere, a file or a pipe, unless it was
// said there already. No allocation: the signal handlers use it.
void WriteLastWord(const char* raw, size_t rawLength, bool toStandardError = true) {
    int saved = errno;
    char clean[512];
    size_t length = CleanLastWord(raw, rawLength, clean, sizeof clean, term.look.charset == Charset::Utf8);
    const char* text = clean;
    if (term.started && term.outIsTerminal && lastWords > 0) {
        WriteAll("\x1b[2K", 4);  // the cursor stands at the start of the line below the last word
        WriteAll(text, length < 512 ? length : 512);
        WriteAll("\r\n", 2);
    } else if (term.started && term.outIsTerminal) {
        char buf[640];
        size_t n = 0;
        auto put = [&](const char* s, size_t k) {
            for (size_t i = 0; i < k && n < sizeof buf; ++i) buf[n++] = s[i];
        };
        winsize size{};
        int rows = ioctl(kOut, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : kScreenRows;
        if (rows > kScreenRows) {
            put("\x1b[26H\x1b[2K", 10);
        } else {
            char cup[16] = "\x1b[";
            size_t k = 2;
            if (rows >= 10) cup[k++] = char('0' + rows / 10);
            cup[k++] = char('0' + rows % 10);
            cup[k++] = 'H';
            put(cup, k);
            put("\r\n", 2);
        }
        put(text, length < 512 ? length : 512);
        put("\r\n", 2);
        WriteAll(buf, n);
    }
    if (term.started && term.outIsTerminal) lastWords = lastWords + 1;
    if (toStandardError && (!term.started || !term.outIsTerminal || term.errIsElsewhere)) {
        WriteTo(STDERR_FILENO, text, length);
        WriteTo(STDERR_FILENO, "\n", 1);
    }
    errno = saved;
}

// The terminal handed back at once, from a handler that ends the program.
void LeaveNow() { LeaveModes(true); }

void SayLastWord(const char* line, size_t length) { WriteLastWord(line, length); }

void OnResize(int) {
    repaintWanted = 1;
    Wake();
}

void OnStop(int) {
    if (suspended || restored) return;  // a child has the terminal; the launcher stops us when it stops
    int saved = errno;
    LeaveModes(false);
    Reraise(SIGTSTP);
    // Continued.
    CatchSignal(SIGTSTP, OnStop, 0, false);
    if (!suspended && !restored) {
        EnterModes();
        repaintWanted = 1;
        Wake();
    }
    errno = saved;
}

void OnContinue(int) {
    // Also after a SIGSTOP, which passes no handler on the way down; the
    // shell may have put its own modes back meanwhile.
    if (suspended || restored) return;
    int saved = errno;
    EnterModes();
    repaintWanted = 1;
    Wake();
    errno = saved;
}

void Restore();

void InstallHandlers() {
    SetEndingHooks(EndingHooks{LeaveNow, Restore, SayLastWord});
    CatchEndingSignals();
    CatchSignal(SIGWINCH, OnResize, 0, false);
    CatchSignal(SIGTSTP, OnStop, 0, true);
    CatchSignal(SIGCONT, OnContinue, 0, false);
}

void MeasureTerminal() {
    winsize size{};
    if (ioctl(kOut, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        term.cols = size.ws_col;
        term.rows = size.ws_row;
    } else {
        term.cols = kScreenCols;  // not a terminal we can measure: take it as big enough
        term.rows = kScreenRows;
    }
}

bool TooSmall() { return term.cols < kScreenCols || term.rows < kScreenRows; }

void Present() {
    if (!term.started || restored || suspended || !rawActive) return;
    if (repaintWanted) {
        repaintWanted = 0;
        MeasureTerminal();
        term.view.valid = false;
        term.tooSmallShown = false;
    }
    if (TooSmall()) {
        if (!term.tooSmallShown) {
            std::string line = TooSmallFrame(term.cols, term.rows);
            WriteAll(line.data(), line.size());
            term.tooSmallShown = true;
            term.view.valid = false;
            cursorCol = 0;
            cursorRow = 0;
        }
        return;
    }
    Frame frame{ScreenCells(), WindowLeft() + WhereX() - 1, WindowTop() + WhereY() - 1, CursorStartLine(),
                CursorEndLine()};
    term.frame.clear();
    BuildFrame(term.view, term.look, frame, term.frame);
    if (!term.frame.empty()) WriteAll(term.frame.data(), term.frame.size());
    cursorCol = term.view.col;
    cursorRow = term.view.row;
}

void Restore() {
    if (!term.started || restored) return;
    if (!suspended) {
        Present();
        LeaveModes(true);
    }
    restored = 1;
    // What was passed over at the start stays in view after the program.
    for (const Notice& notice : HeldNotices())
        WriteLastWord(notice.line.data(), notice.line.size(), !notice.onStandardError);
}

[[noreturn]] void TerminalGone() {
    Restore();
    std::exit(1);
}

// Wait for input or a wake-up; feed what came to the decoder. With timeoutMs
// >= 0 a wait that runs out ends the Esc wait.
void WaitForBytes(int timeoutMs, bool discard) {
    pollfd fds[2] = {{kIn, POLLIN, 0}, {term.wake[0], POLLIN, 0}};
    int ready = poll(fds, 2, timeoutMs);
    if (ready < 0) return;  // a signal: the caller looks at the flags
    if (ready == 0) {
        EndKeyWait(term.decoder, term.keys);
        return;
    }
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (read(term.wake[0], drain, sizeof drain) > 0) {
        }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
        uint8_t bytes[256];
        ssize_t n = read(kIn, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) TerminalGone();
        if (discard) return;
        for (ssize_t i = 0; i < n; ++i) FeedKeyByte(term.decoder, bytes[i], term.keys);
    }
}

int ReadKeyFromTerminal() {
    for (;;) {
        if (term.nextKey < term.keys.size()) return term.keys[term.nextKey++];
        term.keys.clear();
        term.nextKey = 0;
        if (repaintWanted) Present();
        if (TooSmall()) {
            WaitForBytes(-1, true);  // typing at a screen one cannot see is lost
            continue;
        }
        WaitForBytes(KeyWaitPending(term.decoder) ? term.escWaitMs : -1, false);
    }
}

// A key within timeoutMs. A sequence or character begun by then is read
// whole: its Esc wait is part of reading the key.
int ReadKeyFromTerminalWithin(int timeoutMs) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    auto left = [&] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long gone = long(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        return gone >= timeoutMs ? 0 : int(timeoutMs - gone);
    };
    for (bool looked = false;; looked = true) {
        if (term.nextKey < term.keys.size()) return term.keys[term.nextKey++];
        term.keys.clear();
        term.nextKey = 0;
        if (repaintWanted) Present();
        bool pending = KeyWaitPending(term.decoder);
        int wait = left();
        if (looked && !pending && wait == 0) return kNoKey;
        if (TooSmall())
            WaitForBytes(wait, true);
        else
            WaitForBytes(pending ? term.escWaitMs : wait, false);
    }
}

void Bell() { WriteAll("\a", 1); }

void Suspend() {
    if (!term.started || restored || suspended) return;
    LeaveModes(false);
    suspended = 1;
}

void Resume() {
    if (!term.started || restored || !suspended) return;
    suspended = 0;
    EnterModes();
    repaintWanted = 1;  // the child may have drawn anything, or the size changed
}

void TodayFromClock(int& year, int& month, int& day) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

// The locale's character set. A locale that is not installed still names
// what the terminal was set up for ("en_US.UTF-8"), so its name decides.
std::string LocaleCodeset() {
    const char* current = setlocale(LC_CTYPE, nullptr);
    std::string saved = current ? current : "C";
    if (setlocale(LC_CTYPE, "")) {
        std::string codeset = nl_langinfo(CODESET);
        setlocale(LC_CTYPE, saved.c_str());  // the rest of the program keeps the C locale's rules
        return codeset;
    }
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string name = value;
        size_t dot = name.find('.');
        if (dot == std::string::npos) return {};
        return name.substr(dot + 1, name.find('@', dot) - dot - 1);
    }
    return {};
}

// Whether two descriptors lead to the same terminal.
bool SameTerminal(int a, int b) {
    struct stat sa {}, sb {};
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

}  // namespace

bool HaveTerminal() { return isatty(kIn) && isatty(kOut); }

ConsoleBackend TerminalBackend() {
    ConsoleBackend backend{};
    backend.present = Present;
    backend.readKey = ReadKeyFromTerminal;
    backend.readKeyWithin = ReadKeyFromTerminalWithin;
    backend.bell = Bell;
    backend.suspend = Suspend;
    backend.resume = Resume;
    backend.today = TodayFromClock;
    backend.monochrome = term.look.monochrome;
    return backend;
}

void StartTerminal() {
    if (term.started) return;
    const Settings& settings = CurrentSettings();
    auto env = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string_view(value ? value : "");
    };
    term.look = ChooseLook(env("TERM"), env("NO_COLOR"), env("COLORTERM"), settings.displayMode,
                           settings.brightBackground);
    std::string codeset = LocaleCodeset();
    term.look.charset = ChooseCharset(env("TERM"), codeset, env("AUTORATE_CHARSET"));
    // Keys come as the terminal sends them: UTF-8 where the screen goes so
    // or the locale says so, else in the locale's own single-byte set.
    if (term.look.charset != Charset::Utf8 && ChooseCharset("", codeset, "") != Charset::Utf8) {
        char32_t high[128];
        SingleByteSet(codeset, high);
        UseSingleByteSet(term.decoder, high);
    }
    term.escWaitMs = settings.escWaitMs > 0 ? settings.escWaitMs : 25;
    // Started with standard input, output or error closed, the wake pipe
    // below would take their place and the program would wait on itself.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDWR);
    term.isTerminal = tcgetattr(kIn, &term.saved) == 0;
    term.outIsTerminal = isatty(kOut);
    term.errIsElsewhere = !SameTerminal(kOut, STDERR_FILENO);
    if (pipe(term.wake) == 0) {
        for (int fd : term.wake) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    MeasureTerminal();
    InitConsole(TerminalBackend());
    EnterModes();
    term.started = true;
    InstallHandlers();
    std::atexit(Restore);
}
