// The tests' office (see office.h). The users are made under an exclusive
// lock of a file of their own, so that test programs run side by side do
// not race each other in useradd.
#include "tests/support/office.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kGroup = "autorate-office";
constexpr const char* kAgents[2] = {"autorate-agent1", "autorate-agent2"};
constexpr const char* kOutsider = "autorate-outsider";
constexpr int kCannotBecomeAgent = 97;

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

std::optional<Office> TheOffice(std::string& why) {
    if (geteuid() != 0) {
        why = "not root: no users can be made for an office";
        return std::nullopt;
    }
    int guard = open("/tmp/autorate-office.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (guard >= 0) flock(guard, LOCK_EX);
    if (!getgrnam(kGroup)) Run(std::string("groupadd ") + kGroup);
    for (const char* name : kAgents)
        if (!getpwnam(name))
            Run(std::string("useradd -M -N -d /nonexistent -s /usr/sbin/nologin -g ") + kGroup + " " + name);
    if (!getpwnam(kOutsider)) Run(std::string("useradd -M -U -d /nonexistent -s /usr/sbin/nologin ") + kOutsider);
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
    chmod(path.c_str(), 02775);
}

Agent runAs;

OfficeDir::OfficeDir(const Office& office) {
    char pattern[] = "/tmp/autorate-office-XXXXXX";
    root = mkdtemp(pattern);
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
    if (setgroups(1, &agent.gid) != 0 || setgid(agent.gid) != 0 || setuid(agent.uid) != 0) return false;
    umask(umaskOfAgent);
    return true;
}

int RunAsAgent(const Agent& agent, const std::string& dir, int (*body)(void*), void* with) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (!BecomeAgent(agent) || chdir(dir.c_str()) != 0) _exit(kCannotBecomeAgent);
        std::fflush(nullptr);
        _exit(body(with));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
