// A save from the screens on a real small file system: a tmpfs with little
// space or few inodes, and another process that takes at once whatever
// space or inode is freed. Round after round an agent adds a manufacturer
// (A) and leaves; afterwards SYMBOLS.AUT and SYMBOLS.KWX are both as they
// were, and the agent was told so in a box, or both new; the program never
// stops with a run-time error over a save it has already refused. Rounds
// with the disk full, with room, and with a little room that the other
// process races the save for.
//
// Needs root to mount the file system; skipped otherwise, except where the
// run says every test must run (AUTORATE_REQUIRE_TOOLS, set by CI).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "symbols/vehcodes.h"
#include "tests/support/scenario.h"
#include "tests/support/symbols_fixture.h"

namespace {

// A tmpfs mounted for the test, unmounted when it goes.
struct SmallDisk {
    std::string path;
    bool mounted = false;
    SmallDisk(const std::string& at, long kib, long inodes) : path(at) {
        std::filesystem::create_directories(path);
        std::string options = "size=" + std::to_string(kib) + "k,nr_inodes=" + std::to_string(inodes);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
    bool Full() const {
        struct statvfs st {};
        return statvfs(path.c_str(), &st) == 0 && (st.f_bavail == 0 || st.f_favail == 0);
    }
};

// Another process that keeps taking every block and inode it can: a file
// of 4 KiB after another in grab/, tried again at once when one fails.
struct Grabber {
    pid_t pid = -1;
    void Start(const std::string& disk) {
        std::string dir = disk + "/grab";
        pid = fork();
        if (pid != 0) return;
        static char page[4096];
        for (long i = 0;; ++i) {
            std::string name = dir + "/" + std::to_string(i);
            int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0) {
                --i;
                continue;
            }
            if (write(fd, page, sizeof page) != ssize_t(sizeof page)) unlink(name.c_str()), --i;
            close(fd);
        }
    }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Grabber() { Stop(); }
};

// Up to `count` of the grabber's files removed (all: -1).
void Free(const std::string& grab, long count) {
    for (const auto& entry : std::filesystem::directory_iterator(grab)) {
        if (count-- == 0) break;
        std::filesystem::remove(entry.path());
    }
}

std::string IndexOf(const std::vector<Group>& groups) {
    std::vector<std::pair<std::string, int>> entries;
    for (const Group& g : groups) entries.emplace_back(g.name, int(g.models.size()));
    return IndexFileBytes(entries);
}

bool Shows(const RunResult& r, const std::string& text) {
    for (const ScreenShot& shot : r.shots)
        for (const std::string& line : shot.text)
            if (line.find(text) != std::string::npos) return true;
    return false;
}

enum class Room { None, Plenty, Raced };

struct DiskCase {
    const char* what;
    long kib;       // 0: room for the files three times over
    long inodes;
    long raceFree;  // the grabber's files freed for a raced round: about what a save needs
};

// The inodes case has the directories, the three files and two more.
const DiskCase kDisks[] = {
    {"little space", 0, 64, 30},
    {"few inodes", 1024, 7, 2},
};

TEST(SmallDisk, ASaveFromTheScreensLeavesBothFilesOldOrBothNew) {
    if (geteuid() != 0) {
        if (std::getenv("AUTORATE_REQUIRE_TOOLS")) FAIL() << "not root: no file system can be mounted";
        GTEST_SKIP() << "not root: no file system can be mounted";
    }
    std::vector<Group> start;
    for (int m = 10; m < 50; ++m) {
        Group g{"MAKE " + std::to_string(m), {}};
        for (int n = 10; n < 60; ++n) g.models.push_back("MODEL " + std::to_string(n));
        start.push_back(g);
    }
    for (const DiskCase& disk : kDisks) {
        SCOPED_TRACE(disk.what);
        Scenario s;
        const long kib = disk.kib ? disk.kib : long(SymbolFileBytes(start).size() * 3 / 1024 + 64);
        SmallDisk tmpfs(s.root + "/disk", kib, disk.inodes);
        if (!tmpfs.mounted) {
            if (std::getenv("AUTORATE_REQUIRE_TOOLS")) FAIL() << "a tmpfs cannot be mounted here";
            GTEST_SKIP() << "a tmpfs cannot be mounted here";
        }
        s.dir = tmpfs.path;
        std::vector<Group> groups = start;
        s.Put("SYMBOLS.AUT", SymbolFileBytes(groups));
        s.Put("SYMBOLS.KWX", IndexOf(groups));
        s.Put("SYMBOLS.LCK", "");
        std::filesystem::create_directory(tmpfs.path + "/grab");
        Grabber grabber;
        int saved = 0, refused = 0;
        for (int round = 1; round <= 24; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const Room room = round % 3 == 0 ? Room::Plenty : round % 3 == 1 ? Room::None : Room::Raced;
            grabber.Stop();
            Free(tmpfs.path + "/grab", -1);
            if (room != Room::Plenty) {
                grabber.Start(tmpfs.path);
                while (!tmpfs.Full()) usleep(1000);
                if (room == Room::Raced) Free(tmpfs.path + "/grab", disk.raceFree);  // raced for
            }
            const std::string data = s.File("SYMBOLS.AUT"), index = s.File("SYMBOLS.KWX");
            const std::string name = "ADDED " + std::to_string(round);
            s.keys.clear();
            s.Keys('A', name.c_str(), Enter, Enter, Shot, ' ', 'Z');
            RunResult r = s.Run(VehcodesMain);
            ASSERT_EQ(r.exitCode, 0) << r.err;

            std::vector<Group> added = groups;
            added.push_back({name, {}});
            std::sort(added.begin(), added.end(), [](const Group& a, const Group& b) { return a.name < b.name; });
            const std::string nowData = s.File("SYMBOLS.AUT"), nowIndex = s.File("SYMBOLS.KWX");
            if (nowData == data) {
                EXPECT_EQ(nowIndex, index) << "the data file was left as it was, and the index changed";
                EXPECT_TRUE(Shows(r, "INSUFFICIENT DISK SPACE.  REQUESTED PROCEDURE ABANDONED.") ||
                            Shows(r, "UNABLE TO REPLACE SYMBOLS.AUT.  REQUESTED PROCEDURE ABANDONED."))
                    << "refused without a word";
                ++refused;
            } else {
                ASSERT_EQ(Describe(nowData), Describe(SymbolFileBytes(added)));
                ASSERT_EQ(nowIndex, IndexOf(added)) << "the data file was saved beside another index";
                groups = added;
                ++saved;
            }
            if (room == Room::None) {
                EXPECT_EQ(nowData, data) << "saved on a full disk";
            }
            if (room == Room::Plenty) {
                EXPECT_NE(nowData, data) << "refused with room to spare";
            }
        }
        std::printf("%s: %d saved, %d refused\n", disk.what, saved, refused);
        grabber.Stop();
    }
}

}  // namespace
