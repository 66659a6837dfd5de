// Stations sharing one directory: several real processes of vehcodes and
// quotecnv on the same SYMBOLS.AUT or QUOTES-2.AUT, stepped through their
// screens at gates. One station inside a selection keeps every other out
// (the in-use message, nothing touched); stations that go at the same moment
// take turns and every completed save is kept; a killed station leaves
// nothing locked; of two converters started together one converts.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "convert/quotecnv.h"
#include "tests/support/lock_file.h"
#include "tests/support/quotes_fixture.h"
#include "tests/support/vehcodes_screens.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/storage/replace.h"

namespace {

const std::string kInUse = "SYMBOLS.AUT IS IN USE AT ANOTHER STATION";
const std::string kMainMenu = "ENTER ONE OF THE SELECTIONS LISTED ABOVE";
const std::string kChoice = "ENTER NUMBER OF MANUFACTURER";
const std::string kBeingConverted = "QUOTES-2.AUT IS BEING CONVERTED AT ANOTHER STATION.";
const std::string kConverting = "PLEASE WAIT.  FILE CONVERSION IN PROGRESS.";
const std::string kAlreadyConverted = "THIS FILE APPEARS TO HAVE ALREADY BEEN CONVERTED.";

const std::vector<Make> kFord = {{"FORD", {M("ESCORT"), M("TAURUS")}}, {"OPEL", {M("ASTRA")}}};
const std::string kNoSymbols(20, '-');

std::string UserName() {
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : std::to_string(geteuid());
}

// Scratch files of either file of a program, wherever a run left them.
std::vector<std::string> ScratchFiles(const Scenario& s) {
    std::vector<std::string> left;
    for (const std::string& name : s.List())
        for (const char* target : {"SYMBOLS.AUT", "SYMBOLS.KWX", "QUOTES-2.AUT"})
            if (IsScratchName(name, target)) left.push_back(name);
    return left;
}

// The holder's note, "user host seconds pid".
struct Note {
    std::string user, host;
    long long since = 0;
    long pid = 0;
};

std::optional<Note> ReadNote(const std::string& text) {
    std::istringstream in(text);
    Note note;
    if (!(in >> note.user >> note.host >> note.since >> note.pid)) return std::nullopt;
    return note;
}

// The model added in sorted place, as the program keeps a manufacturer's models.
void AddModel(std::vector<Make>& makes, size_t make, const std::string& name) {
    std::vector<Model>& models = makes[make].models;
    auto at = std::find_if(models.begin(), models.end(), [&](const Model& m) { return m.name > name; });
    models.insert(at, M(name, kNoSymbols));
}

// A plain run at the main menu on the scenario's files.
RunResult RunVehcodes(Scenario& s, const std::vector<int>& keys) {
    s.keys = keys;
    return s.Run(VehcodesMain);
}

// --- one station inside a selection, the other refused -------------------------

struct HeldCase {
    const char* what;
    std::vector<int> enter;    // to a gate inside the selection, holding the lock
    std::vector<int> finish;   // from that gate to the end of the program
    std::vector<Make> after;   // the file once the holder is done
};

// While station 1 stands inside a selection, every other selection that
// takes the lock (all but F) shows the in-use message, waits for a key and
// returns to the menu, both files untouched. Once station 1 is done the
// other station's selection works on what station 1 saved.
TEST(Stations, ASelectionInUseElsewhereIsRefusedAndThenWorks) {
    std::vector<Make> withMustang = kFord;
    AddModel(withMustang, 0, "MUSTANG");
    std::vector<Make> withKia = kFord;
    withKia.insert(withKia.begin() + 1, {"KIA", {}});
    const HeldCase cases[] = {
        {"B, in the grid of a new model", KeyList('B', "1", Enter, "mustang", Enter, Gate), KeyList(Down, Enter, 'Z'),
         withMustang},
        {"A, at the name", KeyList('A', Gate), KeyList("kia", Enter, Enter, 'Z'), withKia},
        {"C, at the choice of model", KeyList('C', "1", Enter, Gate), KeyList(Esc, 'Z'), kFord},
        {"D, at the number", KeyList('D', Gate), KeyList("2", Enter, Enter, 'Y', 'Z'), {kFord[0]}},
        {"E, at the number", KeyList('E', "1", Enter, Gate), KeyList(Esc, 'Z'), kFord},
    };
    const std::string user = UserName();
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(kFord));
        s.Put("SYMBOLS.KWX", OldIndex(kFord));
        Station holder = s.Start(VehcodesMain, c.enter);
        ASSERT_TRUE(holder.AwaitGate());

        std::optional<Note> note = ReadNote(LockNote(s.File("SYMBOLS.LCK")));
        ASSERT_TRUE(note) << s.File("SYMBOLS.LCK");
        EXPECT_EQ(note->user, user);
        EXPECT_EQ(note->pid, long(holder.pid));

        for (char selection : {'A', 'B', 'C', 'D', 'E', 'G'}) {
            SCOPED_TRACE(selection);
            RunResult r = RunVehcodes(s, KeyList(selection, Shot, ' ', Shot, 'Z'));
            EXPECT_EQ(r.exitCode, 0) << r.err;
            ASSERT_EQ(r.shots.size(), 3u);
            EXPECT_TRUE(Shows(r.shots[0], kInUse));
            EXPECT_TRUE(Shows(r.shots[0], " (" + user)) << "the holder is named";
            EXPECT_FALSE(Shows(r.shots[1], kInUse));
            EXPECT_TRUE(Shows(r.shots[1], kMainMenu));
            EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(kFord));
            EXPECT_EQ(s.File("SYMBOLS.KWX"), OldIndex(kFord));
            EXPECT_FALSE(LockNote(s.File("SYMBOLS.LCK")).empty()) << "the refused station keeps the holder's note";
        }

        ASSERT_TRUE(holder.Continue(c.finish));
        RunResult done = holder.Finish();
        EXPECT_EQ(done.exitCode, 0) << done.err;
        EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(c.after));
        EXPECT_EQ(LockNote(s.File("SYMBOLS.LCK")), "");

        // Now the lock is free: a re-index works, and a model added is added
        // to what the first station saved.
        RunResult g = RunVehcodes(s, KeyList('G', Shot, 'Z'));
        EXPECT_EQ(g.exitCode, 0) << g.err;
        EXPECT_FALSE(Shows(g.shots[0], kInUse));
        EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(c.after));
        std::vector<Make> want = c.after;
        AddModel(want, 0, "FIESTA");
        RunResult b = RunVehcodes(s, KeyList('B', "1", Enter, "fiesta", Down, Down, Enter, 'Z'));
        EXPECT_EQ(b.exitCode, 0) << b.err;
        EXPECT_EQ(Describe(s.File("SYMBOLS.AUT")), Describe(DataFile(want)));
        EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(want));
        EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(want));
        EXPECT_EQ(s.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.HIS", "SYMBOLS.KWX", "SYMBOLS.LCK"}));
        EXPECT_EQ(LockNote(s.File("SYMBOLS.LCK")), "");
    }
}

// --- two stations at the same moment ---------------------------------------------

// Sixty manufacturers of fifty models: a file of some 3000 records, so that
// a save and the index rebuild after it take long enough for the other
// station's tries to fall inside them.
std::vector<Make> BigFile() {
    std::vector<Make> makes;
    for (int n = 1; n <= 60; ++n) makes.push_back({(n < 10 ? "MAKE 0" : "MAKE ") + std::to_string(n), Numbered(50)});
    return makes;
}

// Which file stands at the name: a file put in place of another, even one
// of the same bytes, is a new one.
ino_t FileId(const Scenario& s, const std::string& name) {
    struct stat st {};
    return stat((s.dir + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
}

// How often the program put up the re-index box.
int ReindexBoxes(const RunResult& r) {
    int boxes = 0;
    for (const Presentation& p : r.presented) boxes += !p.keyWait && Shows(p.shot, " RE-INDEXING ");
    return boxes;
}

// The keys of a station that has the lock at the manufacturer choice: the
// two-digit number fills its field, Down takes the name to the grid and a
// second Down to a fresh entry, and Enter on that saves.
std::vector<int> AddModelKeys(size_t make, const std::string& name) {
    std::string number = std::to_string(make + 1);
    if (number.size() < 2) number = "0" + number;
    return KeyList(number, name, Down, Down, Enter, 'Z');
}

// Each round both stations leave the menu together with B. Whichever finds
// the lock held is refused and tries again at once, over and over, while
// the other saves and re-indexes; it gets the lock only when that is all
// done, and then adds to the file as the other left it. Never both at once,
// and after every round the file holds every model saved so far and the
// index matches it.
TEST(Stations, TwoStationsAddingAtOnceTakeTurnsAndKeepEverySave) {
    constexpr int kRounds = 40;
    constexpr int kMaxTries = 20000;
    Scenario s;
    std::vector<Make> want = BigFile();
    s.Put("SYMBOLS.AUT", DataFile(want));
    s.Put("SYMBOLS.KWX", IndexFile(want));
    s.recordPresentations = true;  // to see which station re-indexed when
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Station st[2] = {s.Start(VehcodesMain, {Gate}), s.Start(VehcodesMain, {Gate})};
        for (Station& one : st) ASSERT_TRUE(one.AwaitGate());
        for (Station& one : st) ASSERT_TRUE(one.Continue(KeyList('B', Gate)));

        std::optional<ScreenShot> at[2] = {st[0].AwaitGate(), st[1].AwaitGate()};
        ASSERT_TRUE(at[0] && at[1]);
        bool has[2] = {Shows(*at[0], kChoice), Shows(*at[1], kChoice)};
        ASSERT_NE(has[0], has[1]) << "exactly one station has the lock";
        int first = has[0] ? 0 : 1, second = 1 - first;
        EXPECT_TRUE(Shows(*at[second], kInUse));

        // Both go on at once: the holder saves, the other keeps trying.
        size_t make[2] = {size_t(round * 7 % 60), size_t(round * 13 % 60)};
        std::string name[2];
        for (int k = 0; k < 2; ++k) name[k] = "ROUND " + std::to_string(round) + " STATION " + std::to_string(k + 1);
        ASSERT_TRUE(st[first].Continue(AddModelKeys(make[first], name[first])));
        int tries = 0;
        for (std::optional<ScreenShot> shot = at[second]; !Shows(*shot, kChoice); ++tries) {
            ASSERT_TRUE(Shows(*shot, kInUse)) << shot->text[24];
            ASSERT_LT(tries, kMaxTries) << "the lock was never given up";
            ASSERT_TRUE(st[second].Continue(KeyList(' ', 'B', Gate)));
            shot = st[second].AwaitGate();
            ASSERT_TRUE(shot);
        }
        // The second station holds the lock now: the first has nothing left
        // to change, not even by putting an equal file in place.
        std::vector<ino_t> held = {FileId(s, "SYMBOLS.AUT"), FileId(s, "SYMBOLS.KWX")};
        RunResult done[2];
        done[first] = st[first].Finish();
        EXPECT_EQ((std::vector<ino_t>{FileId(s, "SYMBOLS.AUT"), FileId(s, "SYMBOLS.KWX")}), held)
            << "a file was replaced under the other station's lock";
        ASSERT_TRUE(st[second].Continue(AddModelKeys(make[second], name[second])));
        done[second] = st[second].Finish();
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(done[k].exitCode, 0) << "station " << st[k].number << ": " << done[k].err;
            // Its own save's rebuild only: whoever came second found the
            // index in step, as the first left it before giving up the lock.
            EXPECT_EQ(ReindexBoxes(done[k]), 1) << "station " << st[k].number;
        }
        AddModel(want, make[first], name[first]);
        AddModel(want, make[second], name[second]);
        std::string data = s.File("SYMBOLS.AUT");
        ASSERT_EQ(data.size() % 47, 0u) << "a torn file";
        ASSERT_EQ(data, DataFile(want)) << Describe(data);
        ASSERT_EQ(s.File("SYMBOLS.KWX"), IndexFile(want));
        ASSERT_EQ(ScratchFiles(s), std::vector<std::string>{});
        ASSERT_EQ(LockNote(s.File("SYMBOLS.LCK")), "");
    }
}

// --- a station killed inside a selection ---------------------------------------------

// The kernel's lock goes with the killed process: the next station gets in
// at once, though the dead station's note is still in the lock file, and
// what the dead station had typed and not saved is simply not there.
TEST(Stations, AStationKilledInsideASelectionLocksNothing) {
    struct Case {
        const char* what;
        std::vector<int> enter;
    };
    const Case cases[] = {
        {"B, in the grid of a new model", KeyList('B', "1", Enter, "mustang", Enter, Gate)},
        {"B, at the manufacturer choice", KeyList('B', Gate)},
        {"D, with a manufacturer marked", KeyList('D', "2", Enter, Gate)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(kFord));
        s.Put("SYMBOLS.KWX", OldIndex(kFord));
        Station dead = s.Start(VehcodesMain, c.enter);
        ASSERT_TRUE(dead.AwaitGate());
        pid_t deadPid = dead.pid;
        dead.Kill();
        EXPECT_EQ(dead.Finish().exitCode, 128 + SIGKILL);
        std::optional<Note> stale = ReadNote(LockNote(s.File("SYMBOLS.LCK")));
        ASSERT_TRUE(stale) << "the killed station's note stays behind";
        EXPECT_EQ(stale->pid, long(deadPid));

        RunResult r = RunVehcodes(s, KeyList('B', Shot, "1", Enter, "fiesta", Down, Down, Enter, 'Z'));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(Shows(r.shots[0], kChoice));
        EXPECT_FALSE(Shows(r.shots[0], kInUse));
        std::vector<Make> want = kFord;
        AddModel(want, 0, "FIESTA");
        EXPECT_EQ(s.File("SYMBOLS.AUT"), DataFile(want));
        EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(want));
        EXPECT_EQ(s.List(), (std::vector<std::string>{"SYMBOLS.AUT", "SYMBOLS.HIS", "SYMBOLS.KWX", "SYMBOLS.LCK"}));
        EXPECT_EQ(LockNote(s.File("SYMBOLS.LCK")), "");
    }
}

// The holder's note is written by whoever may write the lock file: what it
// holds reaches the in-use box with its control characters shown as "?",
// and a box of the longest note that is shown whole (a user and a host of
// 18 and 19 characters) keeps its frame on the screen.
TEST(Stations, TheHoldersNoteIsShownCleanInABoxThatFits) {
    const std::string today = std::to_string(int64_t(time(nullptr)));
    struct Case {
        const char* what;
        std::string note;
        std::string shown;                 // in the box, between the parentheses
    };
    const Case cases[] = {
        {"escape sequence and bell", "\x1b]2;pwned\x07 h\bost " + today + " 1\n", "?]2;pwned?@h?ost, SINCE "},
        {"C1 control", "\xc2\x9b" "31m x " + today + " 1\n", "??31m@x, SINCE "},
        {"user and host of 18 and 19", "agent-with-18chars host-with-19-chars " + today + " 1\n", "SINCE "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        s.Put("SYMBOLS.AUT", DataFile(kFord));
        s.Put("SYMBOLS.KWX", OldIndex(kFord));
        Station holder = s.Start(VehcodesMain, KeyList('C', "1", Enter, Gate));
        ASSERT_TRUE(holder.AwaitGate());
        // The same file, written over in place: the holder keeps its lock.
        s.Put("SYMBOLS.LCK", LockFileWithNote(c.note));
        RunResult r = RunVehcodes(s, KeyList('B', Shot, ' ', 'Z'));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const ScreenShot& box = r.shots[0];
        int row = 0;
        for (int y = 1; y <= 25 && !row; ++y)
            if (box.text[y - 1].find(kInUse) != std::string::npos) row = y;
        ASSERT_NE(row, 0) << "no in-use box";
        const std::string& line = box.text[row - 1];
        size_t from = line.find(kInUse), to = line.find(").", from);
        ASSERT_NE(to, std::string::npos) << line;
        std::string text = line.substr(from, to + 2 - from);
        EXPECT_LE(text.size(), kWidestBoxText) << text;
        EXPECT_NE(text.find(" (" + c.shown), std::string::npos) << text;
        for (char ch : text) EXPECT_GE(uint8_t(ch), 32) << text;
        // The frame: a corner at each end of the top row, the sides beside the text.
        const std::string& top = box.text[row - 2];
        size_t left = top.find(char(201)), right = top.find(char(187));
        ASSERT_NE(left, std::string::npos) << top;
        ASSERT_NE(right, std::string::npos) << top;
        EXPECT_LT(left, from);
        EXPECT_GT(right, to + 1);
        EXPECT_EQ(line[left], char(186));
        EXPECT_EQ(line[right], char(186));
        EXPECT_EQ(box.bells, 0);
        ASSERT_TRUE(holder.Continue(KeyList(Esc, 'Z')));
        EXPECT_EQ(holder.Finish().exitCode, 0);
    }
}

// A note nobody holds a lock for (left by a machine that went down, or
// written by hand) is only a note.
TEST(Stations, ANoteWithoutALockBlocksNothing) {
    Scenario s;
    s.Put("SYMBOLS.AUT", DataFile(kFord));
    s.Put("SYMBOLS.KWX", OldIndex(kFord));
    s.Put("SYMBOLS.LCK", LockFileWithNote("someone elsewhere 700000000 1\n"));
    RunResult r = RunVehcodes(s, KeyList('G', Shot, 'Z'));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(Shows(r.shots[0], kInUse));
    EXPECT_EQ(s.File("SYMBOLS.KWX"), IndexFile(kFord));
    EXPECT_EQ(LockNote(s.File("SYMBOLS.LCK")), "");
}

// --- two converters at the same moment -------------------------------------------------

// A file large enough that a conversion takes a while, and whose converted
// size is no multiple of the old record size (every 89 converted records
// are, see the quote converter's scenarios).
constexpr uint32_t kQuotes = 3000;

TEST(Stations, OfTwoConvertersStartedTogetherOneConverts) {
    constexpr int kRounds = 20;
    const std::string oldQuotes = OldQuotes(kQuotes), newQuotes = NewQuotes(kQuotes);
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Scenario s;
        s.Put("QUOTES-2.AUT", oldQuotes);
        Station st[2] = {s.Start(QuotecnvMain, {Gate}), s.Start(QuotecnvMain, {Gate})};
        for (Station& one : st) ASSERT_TRUE(one.AwaitGate());
        for (Station& one : st) ASSERT_TRUE(one.Continue(KeyList('Y')));
        int converted = 0;
        for (Station& one : st) {
            RunResult r = one.Finish();
            SCOPED_TRACE("station " + std::to_string(one.number));
            EXPECT_EQ(r.exitCode, 0) << r.err;
            bool converts = Shows(r.Last(), kConverting);
            bool refused = Shows(r.Last(), kBeingConverted);
            bool after = Shows(r.Last(), kAlreadyConverted);
            EXPECT_EQ(int(converts) + int(refused) + int(after), 1) << r.Row(14) << "|" << r.Row(15);
            converted += converts;
        }
        EXPECT_EQ(converted, 1);
        std::string file = s.File("QUOTES-2.AUT");
        ASSERT_EQ(file.size(), newQuotes.size());
        ASSERT_EQ(file, newQuotes);
        EXPECT_EQ(s.List(), (std::vector<std::string>{"QUOTES-2.AUT", "QUOTES-2.LCK"}));
        EXPECT_EQ(LockNote(s.File("QUOTES-2.LCK")), "");
    }
}

}  // namespace
