// The settings: what each line of the INI file sets, and which file of the
// search path is the one read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/scenario.h"
#include "tests/support/tempdir.h"
#include "toolkit/host/notices.h"
#include "toolkit/host/settings.h"
#include "toolkit/screen/console.h"

namespace {

// These small readers each turn one field into text, so a single table can check strings, numbers,
// flags and map entries through one function-pointer type and compare them all as strings.
std::string Mode(const Settings& s) { return s.displayMode; }
// The flag is given as the words the INI file uses for it, so a row's expected value reads like
// its input.
std::string Bright(const Settings& s) { return s.brightBackground ? "bright" : "blink"; }
std::string EscWait(const Settings& s) { return std::to_string(s.escWaitMs); }
// The count comes first because at() throws on a missing key; "-" then stands for a drive that has
// no entry.
std::string DriveB(const Settings& s) { return s.drives.count('B') ? s.drives.at('B') : "-"; }
std::string DriveD(const Settings& s) { return s.drives.count('D') ? s.drives.at('D') : "-"; }
// Counting the entries shows that a malformed drive letter added nothing, whatever key it might
// have been stored under.
std::string DriveCount(const Settings& s) { return std::to_string(s.drives.size()); }
// The key is looked up in capitals, so the row that writes "auto.exe" passes only if the parser
// stores program names in upper case.
std::string Auto(const Settings& s) { return s.programs.count("AUTO.EXE") ? s.programs.at("AUTO.EXE") : "-"; }
std::string Lpt1(const Settings& s) { return s.lpt1; }
std::string Lpt2(const Settings& s) { return s.lpt2; }
std::string Phone(const Settings& s) { return s.supportPhone; }
std::string Keep(const Settings& s) { return std::to_string(s.historyKeep); }
std::string Days(const Settings& s) { return std::to_string(s.historyDays); }
std::string Patience(const Settings& s) { return std::to_string(s.printerPatienceMs); }
std::string Settle(const Settings& s) { return std::to_string(s.settleWaitMs); }

TEST(SettingsTest, EachLineSetsItsSetting) {
    struct Case {
        const char* ini;
        // A plain function pointer is enough, since the readers above capture nothing.
        std::string (*get)(const Settings&);
        const char* want;
    };
    // Rows with an empty text pin the defaults, and the rows with unusable values expect those
    // same defaults back. Limits are probed from just outside: a patience of 10001 gives 1500 and
    // a settle of 60001 gives 5000. A later line overrides an earlier one, so "colour" then "auto"
    // ends as "auto", and "D =" takes away the drive set a line before. A # inside a value stays
    // part of it, as in "file:/tmp/a#b".
    const Case cases[] = {
        {"", Mode, "auto"},
        {"[display]\nmode = colour\n", Mode, "colour"},
        {"[DISPLAY]\nMode=Color", Mode, "colour"},
        {"[display]\nmode = mono", Mode, "monochrome"},
        {"[display]\nmode = colour\nmode = auto", Mode, "auto"},
        {"[display]\nmode = plaid", Mode, "auto"},
        {"mode = colour", Mode, "auto"},                       // before any section
        {"[display]\n; mode = colour\n# mode = mono", Mode, "auto"},
        {"[display]\r\nmode = monochrome\r\n", Mode, "monochrome"},
        {"\xEF\xBB\xBF[display]\r\nmode = monochrome\r\n", Mode, "monochrome"},  // as Notepad saves it
        {"[display]\nmode = colour ; for the new screen", Mode, "colour"},
        {"[ display ]\n  mode   =   colour  ", Mode, "colour"},
        {"[display\nmode = colour", Mode, "auto"},             // a broken header opens no section
        {"[display]\nblink = bright", Bright, "bright"},
        {"[display]\nblink = BLINK", Bright, "blink"},
        {"[display]\nescwait = 100", EscWait, "100"},
        {"[display]\nescwait = fast", EscWait, "25"},
        {"[display]\nescwait = -5", EscWait, "25"},
        {"[display]\nescwait = 99999999999", EscWait, "25"},
        {"[drives]\nB = /mnt/floppy", DriveB, "/mnt/floppy"},
        {"[drives]\nb: = /mnt/floppy", DriveB, "/mnt/floppy"},
        {"[drives]\nD = /srv/d\nD =", DriveD, "-"},
        {"[drives]\nBB = /x\n1 = /y\n: = /z", DriveCount, "0"},
        {"[programs]\nauto.exe = /opt/rating/auto -q", Auto, "/opt/rating/auto -q"},
        {"[Programs]\nAUTO.EXE = /opt/a\n[other]\nAUTO.EXE = /opt/b", Auto, "/opt/a"},
        {"[printers]\nLPT1 = command:lp -d office -o raw", Lpt1, "command:lp -d office -o raw"},
        {"[printers]\nlpt2: = device:/dev/usb/lp0", Lpt2, "device:/dev/usb/lp0"},
        {"[printers]\nLPT2 = file:/tmp/a#b", Lpt2, "file:/tmp/a#b"},
        {"[printers]\nLPT1 =", Lpt1, "file:LPT1.PRN"},
        {"[support]\nphone = (800) 555-0100 ; the help desk", Phone, "(800) 555-0100"},
        {"[support]\nphone", Phone, "(555) 555-0142"},
        {"", Keep, "30"},
        {"", Days, "365"},
        {"[history]\nkeep = 5", Keep, "5"},
        {"[History]\nKEEP = 0 ; none", Keep, "0"},
        {"[history]\ndays = 7", Days, "7"},
        {"[history]\nkeep = -1\ndays = many", Keep, "30"},
        {"[history]\ndays = 1000001", Days, "365"},
        {"[support]\nkeep = 3", Keep, "30"},               // another section's
        {"", Patience, "1500"},
        {"[printers]\npatience = 4000", Patience, "4000"},
        {"[printers]\nPatience = 0", Patience, "0"},
        {"[printers]\npatience = 10001", Patience, "1500"},
        {"[printers]\npatience = 1.5", Patience, "1500"},
        {"[printers]\npatience = 200\nLPT1 = patience", Lpt1, "patience"},  // a port is still a port
        {"[display]\npatience = 200", Patience, "1500"},
        {"", Settle, "5000"},
        {"[network]\nsettle = 30000", Settle, "30000"},
        {"[Network]\nSETTLE = 0", Settle, "0"},
        {"[network]\nsettle = 60001", Settle, "5000"},
        {"[network]\nsettle = -1", Settle, "5000"},
        {"[history]\nsettle = 100", Settle, "5000"},
    };
    for (const Case& c : cases) {
        // Every row needs its own Settings: ParseSettings writes into the one it is given, so a
        // shared one would carry values from row to row and hide a wrong default.
        Settings s;
        ParseSettings(c.ini, s);
        EXPECT_EQ(c.get(s), c.want) << "INI text:\n" << c.ini;
    }
}

// The environment and the current settings belong to the whole process, so this fixture copies
// them before a test changes them and puts them back afterwards. Without that, later tests in the
// same run would depend on which of these ran first.
struct SearchPathTest : ::testing::Test {
    TempDir dir;
    // This is a copy, not a reference: CurrentSettings() hands out the live object, which
    // LoadSettings changes and the destructor assigns back to.
    Settings saved = CurrentSettings();
    std::optional<std::string> home, configHome, configDirs;

    // An unset variable gives nullopt and an empty one gives "", so Restore can bring back exactly
    // what was there. The text is copied because a later setenv may invalidate the pointer that
    // getenv returned.
    static std::optional<std::string> Get(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    SearchPathTest() : home(Get("HOME")), configHome(Get("XDG_CONFIG_HOME")), configDirs(Get("XDG_CONFIG_DIRS")) {}
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~SearchPathTest() override {
        Restore("HOME", home);
        Restore("XDG_CONFIG_HOME", configHome);
        Restore("XDG_CONFIG_DIRS", configDirs);
        CurrentSettings() = saved;
    }
    // The result is the full path of the settings file below one base directory of the temporary
    // tree, in the form the search path and LoadSettings report it.
    std::string Ini(const std::string& under) const { return dir.Path(under + "/autorate/autorate.ini"); }
};

TEST_F(SearchPathTest, FollowsTheXdgVariables) {
    setenv("XDG_CONFIG_HOME", dir.Path("home").c_str(), 1);
    // The middle entry is not an absolute path, and the expected search path leaves it out while
    // keeping the order of the other two.
    setenv("XDG_CONFIG_DIRS", (dir.Path("one") + ":relative:" + dir.Path("two")).c_str(), 1);
    EXPECT_EQ(SettingsSearchPath(), Ini("home") + ":" + Ini("one") + ":" + Ini("two") + ":/etc/autorate/autorate.ini");

    // With both variables unset the path falls back to .config under HOME and to /etc/xdg, so HOME
    // is pointed into the temporary tree to make the result predictable.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_CONFIG_DIRS");
    setenv("HOME", dir.Path("user").c_str(), 1);
    const std::string fromHome = dir.Path("user/.config/autorate/autorate.ini") +
                                 ":/etc/xdg/autorate/autorate.ini:/etc/autorate/autorate.ini";
    EXPECT_EQ(SettingsSearchPath(), fromHome);

    // A relative XDG_CONFIG_HOME and an empty XDG_CONFIG_DIRS must count as unset, which is why
    // the same fallback string is expected again.
    setenv("XDG_CONFIG_HOME", "not/absolute", 1);
    setenv("XDG_CONFIG_DIRS", "", 1);
    EXPECT_EQ(SettingsSearchPath(), fromHome);
}

TEST_F(SearchPathTest, TheFirstFileFoundIsTheOneRead) {
    // The files are planted from the back of the search path to the front, so each new one has to
    // win over those already there.
    setenv("XDG_CONFIG_HOME", dir.Path("home").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (dir.Path("one") + ":" + dir.Path("two")).c_str(), 1);

    // rfind with position 0 returns 0 only when the result starts with the temporary directory.
    // The test doesn't ask for an empty result, because the path also ends in /etc, where the
    // machine may have a file of its own.
    EXPECT_NE(LoadSettings().rfind(dir.path, 0), 0u) << "no file of ours yet";

    dir.Put("two/autorate/autorate.ini", "[support]\nphone = two\n");
    EXPECT_EQ(LoadSettings(), Ini("two"));
    EXPECT_EQ(CurrentSettings().supportPhone, "two");

    dir.Put("one/autorate/autorate.ini", "[display]\nmode = mono\n");
    EXPECT_EQ(LoadSettings(), Ini("one"));
    EXPECT_EQ(CurrentSettings().displayMode, "monochrome");
    // The phone number read from "two" a moment ago must be gone: each load starts again from the
    // defaults instead of adding to the previous one.
    EXPECT_EQ(CurrentSettings().supportPhone, "(555) 555-0142") << "only one file is read";

    dir.Put("home/autorate/autorate.ini", "[support]\nphone = home\n");
    EXPECT_EQ(LoadSettings(), Ini("home"));
    EXPECT_EQ(CurrentSettings().supportPhone, "home");
    // The mode set by "one" falls back to its default for the same reason.
    EXPECT_EQ(CurrentSettings().displayMode, "auto");
}

// A file on the path that is not a regular file is passed over for the next
// one, and held as a notice for the screens, which paint over standard error.
TEST_F(SearchPathTest, ANoFileOnThePathIsPassedOverAndHeldAsANotice) {
    setenv("XDG_CONFIG_HOME", dir.Path("home").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", dir.Path("two").c_str(), 1);
    // A good file further down the path shows that the search goes on after the bad entry instead
    // of giving up.
    dir.Put("two/autorate/autorate.ini", "[support]\nphone = two\n");
    for (NoFile kind : {NoFile::Pipe, NoFile::Directory, NoFile::Device}) {
        SCOPED_TRACE(Describe(kind));
        // The planted entry lives for one pass of the loop, which leaves the same path free for
        // the next kind. The check after the loop also relies on it being gone.
        PlantedNoFile planted(Ini("home"), kind);
        // If planting failed, the checks below would blame the loader for a missing notice, so the
        // test stops here.
        ASSERT_TRUE(planted.planted);
        // Notices pile up in a list that outlives each load, so it is emptied to make the count
        // below speak for this pass alone.
        HeldNotices().clear();
        EXPECT_EQ(LoadSettings(), Ini("two"));
        // This has to be an ASSERT, since the next line indexes the first element.
        ASSERT_EQ(HeldNotices().size(), 1u);
        const Notice& n = HeldNotices()[0];
        EXPECT_EQ(n.title, "SETTINGS NOT READ");
        EXPECT_EQ(n.name, Ini("home"));
        EXPECT_EQ(n.reason, "is not a regular file");
        // The full line starts with the running program's short name, a glibc global, so the
        // expected text holds whatever the test binary is called.
        EXPECT_EQ(n.line, std::string(program_invocation_short_name) + ": " + Ini("home") +
                              " is not a regular file; its settings are not read");
        EXPECT_TRUE(n.onStandardError);
    }
    // With the planted entries gone, "home" has no file and "two" has a regular one, and neither
    // may leave a notice.
    HeldNotices().clear();
    LoadSettings();
    EXPECT_TRUE(HeldNotices().empty()) << "a regular file or none is no notice";
}

}  // namespace
