// Changes made outside the programs, as an office's administrator makes
// them on a local disk, each at three moments, with real processes:
//
// - between selections: the next selection (B) and the next command
//   (--import) work from the file as it now stands, after a notice, at
//   once (well under 2 s), and the index comes out in step;
// - while a station stands inside a selection (A to E): its save is
//   refused in words and the file stays as the change left it;
// - while a command saves (the change made by the test process just
//   before the command's rename, the command waiting for it): the command
//   refuses with status 2 and the file stays as the change left it.
//
// Never a silent overwrite, never a refusal for ever: after every refusal
// the next selection goes through.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/lock_file.h"
#include "tests/support/vehcodes_command.h"
#include "tests/support/vehcodes_screens.h"
#include "toolkit/storage/seam.h"

namespace {

namespace fs = std::filesystem;

const std::string kChangedOutside = "SYMBOLS.AUT WAS CHANGED OUTSIDE THIS PROGRAM: USED AS IT NOW STANDS.";
const std::string kRefused = "SYMBOLS.AUT WAS CHANGED AT ANOTHER STATION.  YOUR CHANGES WERE NOT SAVED.";
const std::string kNoFile = "ERROR - UNABLE TO LOCATE SYMBOL DATA FILE.";
const std::string kMainMenu = "ENTER ONE OF THE SELECTIONS LISTED ABOVE";

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes, int flags = O_WRONLY | O_CREAT | O_TRUNC) {
    int fd = open(path.c_str(), flags, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
}

// The times of a file set to another's (as cp -a, tar -x and rsync -t do).
void TimesOf(const std::string& path, const std::string& from) {
    struct stat st;
    ASSERT_EQ(stat(from.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

const std::vector<Make> kRelease = {{"AUDI", {M("A4")}}, {"FORD", {M("RELEASE")}}, {"SAAB", {M("900")}}};

// One change made outside: what it does to the directory, and whether the
// file then holds it.
struct Change {
    const char* what;
    std::function<void(const std::string& dir, const std::string& backup)> make;
    std::function<bool(const std::string& data)> holds;
    bool noticed = true;       // the next selection says it was changed outside
    bool deletes = false;
    bool refusedDuring = true;  // a save in progress meanwhile saves nothing
};

std::vector<Change> Changes() {
    auto has = [](const char* model) {
        return [model](const std::string& data) { return data.find(model) != std::string::npos; };
    };
    auto restored = [](const std::string& data) {
        return data.find("RIO") != std::string::npos && data.find("SEDONA") == std::string::npos;
    };
    return {
        {"a backup restored by cp onto the file",
         [](const std::string& dir, const std::string& backup) {
             Write(dir + "/SYMBOLS.AUT", Slurp(backup + "/SYMBOLS.AUT"));
         },
         restored},
        {"a backup restored as a new file, its times kept (tar -x, cp -a, rsync)",
         [](const std::string& dir, const std::string& backup) {
             fs::remove(dir + "/SYMBOLS.AUT");
             Write(dir + "/SYMBOLS.AUT", Slurp(backup + "/SYMBOLS.AUT"));
             TimesOf(dir + "/SYMBOLS.AUT", backup + "/SYMBOLS.AUT");
         },
         restored},
        {"the whole directory restored from a backup without the lock file (cp -a backup/. dir/)",
         [](const std::string& dir, const std::string& backup) {
             for (const char* name : {"SYMBOLS.AUT", "SYMBOLS.KWX"}) {
                 Write(dir + "/" + name, Slurp(backup + "/" + name));
                 TimesOf(dir + "/" + name, backup + "/" + name);
             }
         },
         restored},
        {"the file of a new release copied in",
         [](const std::string& dir, const std::string&) {
             std::string path = dir + "/SYMBOLS.AUT", copy = dir + "/release.tmp";
             Write(copy, DataFile(kRelease));
             fs::rename(copy, path);
         },
         has("RELEASE")},
        {"one symbol byte edited in place, its times set back (dd conv=notrunc; touch -d)",
         [](const std::string& dir, const std::string&) {
             std::string path = dir + "/SYMBOLS.AUT", before = dir + "/times";
             Write(before, "");
             TimesOf(before, path);
             std::string data = Slurp(path);
             size_t at = data.find("MODEL 01");
             ASSERT_NE(at, std::string::npos);
             int fd = open(path.c_str(), O_WRONLY);
             ASSERT_EQ(pwrite(fd, "*", 1, off_t(at)), 1);  // "*ODEL 01"
             close(fd);
             TimesOf(path, before);
             fs::remove(before);
         },
         has("*ODEL 01")},
        {"a record appended by hand",
         [](const std::string& dir, const std::string&) {
             Write(dir + "/SYMBOLS.AUT", RecordBytes("ZZ TOP", ModelSymbols("ZZ TOP")), O_WRONLY | O_APPEND);
         },
         has("ZZ TOP")},
        {"the data file and its index deleted",
         [](const std::string& dir, const std::string&) {
             fs::remove(dir + "/SYMBOLS.AUT");
             fs::remove(dir + "/SYMBOLS.KWX");
         },
         [](const std::string&) { return true; }, true, true},
        {"a forged first line of the lock file",
         [](const std::string& dir, const std::string&) {
             std::string lock = Slurp(dir + "/SYMBOLS.LCK");
             std::string line = "version 99 done 47:0000000000000000";
             line.resize(kLockVersionBytes - 1, ' ');
             lock.replace(0, kLockVersionBytes, line + "\n");
             Write(dir + "/SYMBOLS.LCK", lock);
         },
         [](const std::string&) { return true; }},
        {"a snapshot made with hard links (cp -al)",
         [](const std::string& dir, const std::string&) {
             fs::create_directory(dir + "/../snapshot");
             for (const char* name : {"SYMBOLS.AUT", "SYMBOLS.KWX", "SYMBOLS.LCK"})
                 ASSERT_EQ(link((dir + "/" + name).c_str(), (dir + "/../snapshot/" + name).c_str()), 0);
         },
         [](const std::string&) { return true; }, false, false, false},
    };
}

std::string Csv(const char* make, const char* model) {
    return std::string(kCsvHeader) + make + "," + model + ",,,,,,,,,,,,,,,,,,,,\n";
}

// The office as it stands after two saves, and a backup taken after the first.
struct Office {
    Scenario s;
    std::string backup;
    Office() {
        s.Put("SYMBOLS.AUT", DataFile(WithModels(3)));
        s.Put("SYMBOLS.KWX", IndexFile(WithModels(3)));
        s.Put("rio.csv", Csv("KIA", "RIO"));
        s.Put("sedona.csv", Csv("KIA", "SEDONA"));
        s.Put("corsa.csv", Csv("OPEL", "CORSA"));
        EXPECT_EQ(VehcodesIn(s.dir, {"--import", "rio.csv"}), 0);
        backup = s.root + "/backup";
        fs::create_directory(backup);
        for (const char* name : {"SYMBOLS.AUT", "SYMBOLS.KWX"}) fs::copy_file(s.dir + "/" + name, backup + "/" + name);
        EXPECT_EQ(VehcodesIn(s.dir, {"--import", "sedona.csv"}), 0);
    }
    std::string Data() const { return s.Exists("SYMBOLS.AUT") ? s.File("SYMBOLS.AUT") : std::string(); }
    // The index in step, and the next selection not refused.
    void ExpectInStep() {
        if (!s.Exists("SYMBOLS.AUT")) return;
        EXPECT_EQ(VehcodesIn(s.dir, {"--check"}), 0);
    }
};

double SecondsOf(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(OutsideChanges, BetweenSelectionsTheFileIsTakenAsItStandsAtOnce) {
    for (const Change& change : Changes()) {
        SCOPED_TRACE(change.what);
        {
            // The screens, open at the main menu meanwhile: B adds a model to FORD.
            Office office;
            Station station = office.s.Start(VehcodesMain, KeyList(Gate));
            ASSERT_TRUE(station.AwaitGate());
            change.make(office.s.dir, office.backup);
            std::vector<int> keys;
            if (change.deletes) {
                keys = KeyList('B', Shot, ' ', 'Z');
            } else if (change.noticed) {
                keys = KeyList('B', Shot, ' ', "2", Enter, "mustang", Enter, Down, Enter, 'Z');
            } else {
                keys = KeyList('B', "2", Enter, "mustang", Enter, Down, Enter, 'Z');
            }
            RunResult r;
            double took = SecondsOf([&] {
                station.Continue(keys);
                r = station.Finish();
            });
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_LT(took, 2.0) << "no wait on a local disk";
            if (change.deletes) {
                ASSERT_EQ(r.shots.size(), 2u);
                EXPECT_TRUE(Shows(r.shots[0], kNoFile));
                EXPECT_FALSE(office.s.Exists("SYMBOLS.AUT"));
                continue;
            }
            if (change.noticed) {
                ASSERT_GE(r.shots.size(), 1u);
                EXPECT_TRUE(Shows(r.shots[0], kChangedOutside));
            }
            std::string data = office.Data();
            EXPECT_TRUE(change.holds(data)) << Describe(data);
            EXPECT_NE(data.find("MUSTANG"), std::string::npos) << Describe(data);
            office.ExpectInStep();
        }
        {
            // A command: --import.
            Office office;
            change.make(office.s.dir, office.backup);
            std::string err = office.s.root + "/err";
            int status = -1;
            double took = SecondsOf([&] { status = RunVehcodesIn(office.s.dir, {"--import", "corsa.csv"}, "/dev/null", err); });
            EXPECT_EQ(status, 0) << Slurp(err);
            EXPECT_LT(took, 2.0) << "no wait on a local disk";
            if (change.noticed && !change.deletes) {
                EXPECT_EQ(Slurp(err),
                          "vehcodes: SYMBOLS.AUT: changed outside this program since the last save; taken as it stands\n");
            }
            if (change.deletes) {
                EXPECT_EQ(Slurp(err), "vehcodes: SYMBOLS.AUT: not found: made anew\n");
            }
            std::string data = office.Data();
            EXPECT_TRUE(change.holds(data)) << Describe(data);
            EXPECT_NE(data.find("CORSA"), std::string::npos) << Describe(data);
            office.ExpectInStep();
        }
    }
}

// A station stands inside a selection while the change is made; then the
// agent ends the selection.
struct Inside {
    char selection;
    std::vector<int> enter;   // to a gate inside the selection
    std::vector<int> finish;  // the keys that end it and save
};

const Inside kInside[] = {
    {'A', KeyList('A', Gate), KeyList("lada", Enter, Enter)},
    {'B', KeyList('B', "2", Enter, "mustang", Enter, Gate), KeyList(Down, Enter)},
    {'C', KeyList('C', "2", Enter, "2", Enter, Gate), KeyList("1", "9", Enter, Up, Enter)},
    {'D', KeyList('D', "2", Enter, Gate), KeyList(Enter, 'Y')},
    {'E', KeyList('E', "2", Enter, "3", Enter, Gate), KeyList(Enter)},
};

TEST(OutsideChanges, DuringASelectionItsSaveIsRefusedInWords) {
    for (const Change& change : Changes()) {
        for (const Inside& inside : kInside) {
            SCOPED_TRACE(std::string(change.what) + ", during " + inside.selection);
            Office office;
            Station station = office.s.Start(VehcodesMain, inside.enter);
            ASSERT_TRUE(station.AwaitGate());
            change.make(office.s.dir, office.backup);
            std::string changed = office.Data();
            // The save, its box, a key for it (and one for the box that
            // says the file is gone, after a deletion), the main menu.
            std::vector<int> keys = inside.finish;
            AppendKeys(keys, KeyList(Shot, ' '));
            if (change.deletes) AppendKeys(keys, ' ');
            AppendKeys(keys, 'Z');
            ASSERT_TRUE(station.Continue(keys));
            RunResult r = station.Finish();
            EXPECT_EQ(r.exitCode, 0) << r.err;
            if (!change.refusedDuring) {
                // Only the file's names changed: the save goes through.
                EXPECT_NE(office.Data(), changed);
                continue;
            }
            ASSERT_GE(r.shots.size(), 1u);
            EXPECT_TRUE(Shows(r.shots[0], kRefused)) << r.shots[0].text[12];
            EXPECT_EQ(office.Data(), changed) << "the change made outside is kept";
            EXPECT_EQ(office.s.Exists("SYMBOLS.AUT"), !change.deletes);
            // And the office goes on: the next save works from the file.
            if (!change.deletes) {
                EXPECT_EQ(VehcodesIn(office.s.dir, {"--import", "corsa.csv"}), 0);
                EXPECT_TRUE(change.holds(office.Data()));
                office.ExpectInStep();
            }
        }
    }
}

// The change made while a command saves: by the test's own process, when
// the command, about to rename its new file into place, asks for it.
int changeRequest = -1, changeDone = -1;

// Asked once the new file is on the disk, before the replace looks at the
// file it replaces: at the flush of the scratch file of SYMBOLS.AUT.
void AskForTheChange(const SeamCall& call) {
    if (call.done || call.kind != SeamCallKind::Sync) return;
    char name[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(call.fd)).c_str(), name, sizeof name - 1);
    if (n <= 0 || std::string(name, size_t(n)).find("/.SYMBOLS.AUT.") == std::string::npos) return;
    char byte = 'c';
    if (write(changeRequest, &byte, 1) != 1 || read(changeDone, &byte, 1) != 1) _exit(97);
    WatchSeam(nullptr);
}

TEST(OutsideChanges, DuringACommandItsSaveIsRefused) {
    for (const Change& change : Changes()) {
        if (!change.refusedDuring) continue;
        SCOPED_TRACE(change.what);
        Office office;
        int request[2], done[2];
        ASSERT_EQ(pipe(request), 0);
        ASSERT_EQ(pipe(done), 0);
        std::string err = office.s.root + "/err";
        std::fflush(nullptr);
        pid_t command = fork();
        if (command == 0) {
            changeRequest = request[1];
            changeDone = done[0];
            WatchSeam(AskForTheChange);
            if (chdir(office.s.dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
                !std::freopen(err.c_str(), "w", stderr))
                _exit(98);
            std::vector<std::string> args = {"vehcodes", "--import", "corsa.csv"};
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            int code = VehcodesProgram(int(args.size()), argv.data());
            std::fflush(nullptr);
            _exit(code);
        }
        close(request[1]);
        close(done[0]);
        char byte = 0;
        std::string changed;
        bool asked = read(request[0], &byte, 1) == 1;
        if (asked) {
            change.make(office.s.dir, office.backup);
            changed = office.Data();
        }
        EXPECT_EQ(write(done[1], "d", 1), 1);
        close(request[0]);
        close(done[1]);
        int status = 0;
        waitpid(command, &status, 0);
        ASSERT_TRUE(asked) << "the command never came to its rename";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << Slurp(err);
        EXPECT_NE(Slurp(err).find("nothing was changed"), std::string::npos) << Slurp(err);
        EXPECT_EQ(office.Data(), changed) << "the change made outside is kept";
        if (!change.deletes) {
            EXPECT_EQ(VehcodesIn(office.s.dir, {"--import", "corsa.csv"}), 0);
            office.ExpectInStep();
        }
    }
}

}  // namespace
