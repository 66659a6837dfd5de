// Signals (see signals.h): the handlers of the signals that end the
// program, and the hold on the interrupts.
//
// One global state, shared with the handlers: flags of type sig_atomic_t
// and the hooks, fixed before any handler is installed. A handler writes
// with write() and calls the hooks, nothing else.
#include "toolkit/process/signals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "toolkit/text/text.h"

namespace {

volatile sig_atomic_t holdDepth = 0;
volatile sig_atomic_t heldSignal = 0;
EndingHooks hooks;

const char* SignalName(int sig) {
    struct Named {
        int sig;
        const char* name;
    };
    static const Named names[] = {
        {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGSEGV, "SIGSEGV"},
        {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
        {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"}, {SIGXCPU, "SIGXCPU"},
        {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
    };
    for (const Named& n : names)
        if (n.sig == sig) return n.name;
    return "a signal";
}

void WriteToStandardError(const char* data, size_t length) {
    for (size_t done = 0; done < length;) {
        ssize_t k = write(STDERR_FILENO, data + done, length - done);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        done += size_t(k);
    }
}

// Without a terminal to say it on: standard error, anything of the
// program's name outside printable ASCII as "?". PrintableAscii's rule
// (toolkit/text.h), but into a buffer of its own: a signal handler may not
// allocate.
void SayOnStandardError(const char* line, size_t length) {
    char out[130];
    size_t n = 0;
    for (size_t i = 0; i < length && n + 1 < sizeof out; ++i) out[n++] = IsPrintableAscii(line[i]) ? line[i] : '?';
    out[n++] = '\n';
    WriteToStandardError(out, n);
}

// "ratemenu: ended by signal SIGTERM", where a person sees it.
void ReportSignal(int sig) {
    int saved = errno;
    char line[128];
    size_t n = 0;
    auto put = [&](const char* s) {
        while (*s && n < sizeof line) line[n++] = *s++;
    };
    put(program_invocation_short_name);
    put(": ended by signal ");
    put(SignalName(sig));
    (hooks.say ? hooks.say : SayOnStandardError)(line, n);
    errno = saved;
}

void OnInterrupt(int sig) {
    if (holdDepth > 0) {
        heldSignal = sig;
        return;
    }
    if (hooks.leaveNow) hooks.leaveNow();
    ReportSignal(sig);
    Reraise(sig);
}

void OnCrash(int sig) {
    if (hooks.leaveNow) hooks.leaveNow();
    ReportSignal(sig);
    Reraise(sig);
}

}  // namespace

void SetEndingHooks(const EndingHooks& given) { hooks = given; }

void LeaveForGood() {
    if (hooks.leaveForGood) hooks.leaveForGood();
}

void SayAtEnd(std::string_view line) {
    if (hooks.say) {
        hooks.say(line.data(), line.size());
        return;
    }
    char clean[512];
    WriteToStandardError(clean, CleanLastWord(line.data(), line.size(), clean, sizeof clean, true));
    WriteToStandardError("\n", 1);
}

void CatchSignal(int sig, void (*handler)(int), int flags, bool unlessIgnored) {
    struct sigaction action {};
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (unlessIgnored && old.sa_handler == SIG_IGN) return;  // nohup and the like: stay ignored
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | flags;
    sigaction(sig, &action, nullptr);
}

void Reraise(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void CatchInterrupts() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) CatchSignal(sig, OnInterrupt, 0, true);
}

void CatchEndingSignals() {
    static char altStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    sigaltstack(&stack, nullptr);
    CatchInterrupts();
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM,
                    SIGUSR1, SIGUSR2})
        CatchSignal(sig, OnCrash, SA_ONSTACK | SA_RESETHAND, false);
}

bool InterruptHeld() { return heldSignal != 0; }

void HoldInterrupts(bool hold) {
    if (hold) {
        holdDepth = holdDepth + 1;
        return;
    }
    if (holdDepth == 0) return;
    holdDepth = holdDepth - 1;
    if (holdDepth > 0 || heldSignal == 0) return;
    int sig = heldSignal;
    heldSignal = 0;
    LeaveForGood();
    ReportSignal(sig);
    Reraise(sig);
}
