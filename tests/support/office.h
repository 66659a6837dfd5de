// An office for the tests: two agents, real users of one group, who share a
// data directory. Made on first use by a test run as root (as CI runs) and
// kept while the test run lasts: the group "autorate-office" and the users
// "autorate-agent1" and "autorate-agent2", with no home and no login shell,
// and a user outside the office, "autorate-outsider", of a group of its own.
// ctest removes them all once the last test that may use them has ended
// (support/remove_office.sh). Elsewhere there is no office and the tests
// that need one skip.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

struct Agent {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;                         // the office's group, the agent's only one
};

struct Office {
    gid_t group = 0;
    Agent agent[2];
    Agent outsider;                        // gid: a group of its own, not the office's
};

// The office, made when missing; nothing when the run is not root or the
// users cannot be made (the reason in `why`).
std::optional<Office> TheOffice(std::string& why);

// A directory of the office as an administrator sets one up: the office's
// group, mode 2775 (group-writable, new files taking the group).
void MakeOfficeDirectory(const Office& office, const std::string& path);

// A directory of the office ("data", set up as above) under a scratch root
// that everyone may enter; both removed when it goes.
struct OfficeDir {
    std::string root, path;
    explicit OfficeDir(const Office& office);
    ~OfficeDir();
    OfficeDir(const OfficeDir&) = delete;
    OfficeDir& operator=(const OfficeDir&) = delete;
    std::string Read(const std::string& name) const;  // empty when missing
};

// Becomes the agent, for good, in a child process: the office's group
// alone, the agent's user, and the umask most systems give (022). False
// when that fails.
bool BecomeAgent(const Agent& agent, mode_t umaskOfAgent = 022);

// A program's entry run as an agent, for a scenario's Run: its child
// becomes `runAs` (set before the Run) and then runs the entry; 97 when it
// could not become the agent.
extern Agent runAs;
template <int (*Entry)()>
int AsAgent() {
    if (!BecomeAgent(runAs)) return 97;
    return Entry();
}

// Runs `body` as the agent in a child process started in `dir`; its result
// is the exit status (97 when the child could not become the agent).
int RunAsAgent(const Agent& agent, const std::string& dir, int (*body)(void*), void* with = nullptr);
