// LaunchProgram: fork and exec, no shell. While the child runs the parent
// ignores SIGINT and SIGQUIT, so Ctrl-C reaches the child only; SIGTERM and
// SIGHUP are passed on to the child and end the parent after it. When Ctrl-Z
// stops the child, the parent stops with it so that the shell gets the job
// back, and on resumption continues the child and waits again.
#include "toolkit/host/launch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/host/settings.h"
#include "toolkit/storage/names.h"
#include "toolkit/text/text.h"

extern char** environ;

namespace {

std::string ProgramDirectory() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string self(path, size_t(n));
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

// SIGTERM and SIGHUP while a child runs are passed on to it; the parent
// ends after it, so that no child is left behind on the terminal.
volatile sig_atomic_t runningChild = 0;
volatile sig_atomic_t endingSignal = 0;

void (*handOverTerminal)() = nullptr;
void (*takeBackTerminal)() = nullptr;

void PassOnToChild(int sig) {
    endingSignal = sig;
    if (runningChild > 0) kill(pid_t(runningChild), sig);
}

// The directories of PATH in order, the empty entries (which would mean
// the current directory, the shared data directory) left out.
std::vector<std::string> PathDirectories() {
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (end > start) out.push_back(dirs.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Runs the program directly: a name with a slash as it stands, a bare name
// from the directories of PATH only and never through a shell, whatever the
// file holds.
void ExecProgram(char** argv) {
    if (std::strchr(argv[0], '/')) {
        execve(argv[0], argv, environ);
        return;
    }
    for (const std::string& dir : PathDirectories()) execve((dir + "/" + argv[0]).c_str(), argv, environ);
}

}  // namespace

void SetChildTerminalHooks(void (*handOver)(), void (*takeBack)()) {
    handOverTerminal = handOver;
    takeBackTerminal = takeBack;
}

std::string ProgramPath(const std::string& word) {
    if (word.find('/') != std::string::npos) return word;
    if (word.empty()) return "";
    for (const std::string& dir : PathDirectories()) {
        std::string candidate = dir + "/" + word;
        if (IsExecutableHostFile(candidate)) return candidate;
    }
    return "";
}

std::vector<std::string> SplitCommand(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        if (quote) {
            if (c == quote) quote = 0;
            else if (c == '\\' && quote == '"' && i + 1 < command.size()) word += command[++i];
            else word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == '\\' && i + 1 < command.size()) {
            word += command[++i];
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::vector<std::string> ProgramCommand(std::string_view programName) {
    std::string name = UpperCase(programName);
    const Settings& settings = CurrentSettings();
    auto entry = settings.programs.find(name);
    if (entry != settings.programs.end()) return SplitCommand(entry->second);
    // A DOS program file copied over with the data is not executable here;
    // it must not stand in the way of the utility installed beside us.
    if (IsExecutableFile(name)) {
        // A full path, so that the program is never looked for along PATH.
        std::string path = HostPath(name);
        if (path.front() != '/') path = CurrentHostDirectory() + "/" + path;
        return {path};
    }
    if (name == "VEHCODES.EXE") {
        std::string sibling = ProgramDirectory() + "/vehcodes";
        if (IsExecutableFile(sibling)) return {sibling};
    }
    return {};
}

void LaunchProgram(std::string_view programName) {
    std::vector<std::string> command = ProgramCommand(programName);
    if (command.empty()) return;
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    if (handOverTerminal) handOverTerminal();
    struct sigaction ignore {}, passOn {}, oldInt {}, oldQuit {}, oldTerm {}, oldHup {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    passOn.sa_handler = PassOnToChild;
    sigemptyset(&passOn.sa_mask);
    endingSignal = 0;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigaction(SIGTERM, &passOn, &oldTerm);
    sigaction(SIGHUP, &passOn, &oldHup);

    pid_t child = fork();
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        ExecProgram(argv.data());
        _exit(127);
    }
    if (child > 0) {
        runningChild = child;
        if (endingSignal) kill(child, endingSignal);  // it came before the child was known
        int status = 0;
        for (;;) {
            pid_t r = waitpid(child, &status, WUNTRACED);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) break;
            if (WIFSTOPPED(status)) {
                raise(SIGSTOP);
                kill(child, SIGCONT);
                continue;
            }
            break;
        }
        runningChild = 0;
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    // Told to end while the child ran: it has been told too and has ended,
    // so now this program ends the way the signal says.
    if (endingSignal) raise(endingSignal);
    if (takeBackTerminal) takeBackTerminal();
}
