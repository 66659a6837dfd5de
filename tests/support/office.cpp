// The tests' office (see office.h). The users are made under an exclusive
// lock of a file of their own, so that test programs run side by side do
// not race each other in useradd.
//
// The test program that makes them also leaves a watcher behind, a process
// of its own session with no file of the test's open, that waits for the
// end of the run (ctest, when the program is one of its tests, else the
// program itself) and then runs remove_office.sh, as ctest's cleanup does:
// the cleanup removes them after a run that ends, failed tests or not; the
// watcher after one that is killed or stopped midway, where no cleanup runs.
#include "tests/support/office.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kGroup = "autorate-office";
constexpr const char* kAgents[2] = {"autorate-agent1", "autorate-agent2"};
constexpr const char* kOutsider = "autorate-outsider";
// RunAsAgent's child exits with this when it could not change user or directory, so a body that
// returns 97 itself cannot be told from that case.
constexpr int kCannotBecomeAgent = 97;

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

constexpr const char* kLock = "/tmp/autorate-office.lock";

// The process whose end ends the run: ctest, which starts each test
// program itself, or else this program.
pid_t TheRun() {
    pid_t parent = getppid();
    std::ifstream comm("/proc/" + std::to_string(parent) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "ctest" ? parent : getpid();
}

// The watcher (see the top of the file): forked twice, so that nobody
// waits for it, in a session of its own, so that a Ctrl-C of the run does
// not reach it, and with every file of the test closed, so that ctest does
// not wait for it on the test's output.
void LeaveWatcher() {
    pid_t run = TheRun();
    std::fflush(nullptr);
    pid_t child = fork();
    if (child != 0) {
        if (child > 0) waitpid(child, nullptr, 0);
        return;
    }
    if (fork() != 0) _exit(0);
    setsid();
    int pidfd = int(syscall(SYS_pidfd_open, run, 0));
    for (int fd = 0; fd < 1024; ++fd)
        if (fd != pidfd) close(fd);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (pidfd >= 0) {
        pollfd ended{pidfd, POLLIN, 0};
        while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
    } else {
        while (kill(run, 0) == 0 || errno != ESRCH) usleep(100000);  // a kernel without pidfd_open
    }
    // The script that ctest's cleanup runs, which takes the lock itself.
    execl("/bin/sh", "sh", AUTORATE_REMOVE_OFFICE, static_cast<char*>(nullptr));
    _exit(0);
}

}  // namespace

std::optional<Office> TheOffice(std::string& why) {
    if (geteuid() != 0) {
        why = "not root: no users can be made for an office";
        return std::nullopt;
    }
    int guard = open(kLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (guard >= 0) flock(guard, LOCK_EX);
    // The watcher first: a program killed while it makes them leaves none.
    if (!getgrnam(kGroup) || !getpwnam(kAgents[0]) || !getpwnam(kAgents[1]) || !getpwnam(kOutsider))
        LeaveWatcher();
    if (!getgrnam(kGroup)) Run(std::string("groupadd ") + kGroup);
    const std::string noLogin = "useradd -M -d /nonexistent -s /usr/sbin/nologin ";
    for (const char* name : kAgents)
        if (!getpwnam(name)) Run(noLogin + "-N -g " + kGroup + " " + name);
    if (!getpwnam(kOutsider)) Run(noLogin + "-U " + kOutsider);
    if (guard >= 0) close(guard);
    const group* gr = getgrnam(kGroup);
    if (!gr) {
        why = std::string("no group ") + kGroup + " (groupadd failed)";
        return std::nullopt;
    }
    Office office;
    office.group = gr->gr_gid;
    for (int i = 0; i < 2; ++i) {
        const passwd* pw = getpwnam(kAgents[i]);
        if (!pw) {
            why = std::string("no user ") + kAgents[i] + " (useradd failed)";
            return std::nullopt;
        }
        office.agent[i] = {kAgents[i], pw->pw_uid, office.group};
    }
    const passwd* pw = getpwnam(kOutsider);
    if (!pw) {
        why = std::string("no user ") + kOutsider + " (useradd failed)";
        return std::nullopt;
    }
    office.outsider = {kOutsider, pw->pw_uid, pw->pw_gid};
    return office;
}

void MakeOfficeDirectory(const Office& office, const std::string& path) {
    mkdir(path.c_str(), 0775);
    if (chown(path.c_str(), 0, office.group) != 0) std::perror("chown");
    // mkdir's mode is cut by the umask (0775 under 022 becomes 0755), so the group's write bit and
    // the set-group-ID bit are set here.
    chmod(path.c_str(), 02775);
}

Agent runAs;

OfficeDir::OfficeDir(const Office& office) {
    char pattern[] = "/tmp/autorate-office-XXXXXX";
    root = mkdtemp(pattern);
    // mkdtemp makes the root 0700, which would keep the agents from reaching "data" below it.
    chmod(root.c_str(), 0755);
    path = root + "/data";
    MakeOfficeDirectory(office, path);
}

OfficeDir::~OfficeDir() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

std::string OfficeDir::Read(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool BecomeAgent(const Agent& agent, mode_t umaskOfAgent) {
    // The order matters: setuid comes last because it gives up root, and without root neither the
    // group list nor the group could be changed.
    if (setgroups(1, &agent.gid) != 0 || setgid(agent.gid) != 0 || setuid(agent.uid) != 0) return false;
    umask(umaskOfAgent);
    return true;
}

int RunAsAgent(const Agent& agent, const std::string& dir, int (*body)(void*), void* with) {
    // Output still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (!BecomeAgent(agent) || chdir(dir.c_str()) != 0) _exit(kCannotBecomeAgent);
        std::fflush(nullptr);
        _exit(body(with));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A body ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
