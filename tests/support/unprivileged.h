// Running a scenario as an unprivileged user, for the cases where a file's
// permissions must stop the program: root (as the tests run in CI) may
// write any file, so there the program is started as "nobody" instead.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/scenario.h"

constexpr uid_t kNobody = 65534;
constexpr int kCannotDropRoot = 97;

// The entry, after giving up root: the scenario's child has already changed
// to its directory and read its settings.
template <int (*Entry)()>
int RunAsNobody() {
    if (getuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return kCannotDropRoot;
    return Entry();
}

// Makes a file of the scenario read-only, and lets the unprivileged child
// leave its screens behind in the scenario's root.
inline void MakeReadOnly(Scenario& s, const std::string& name) {
    chmod((s.dir + "/" + name).c_str(), 0444);
    chmod(s.root.c_str(), 0777);
    chmod(s.dir.c_str(), 0755);
}
