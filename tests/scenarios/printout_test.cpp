// The printed model list, byte for byte as the printer gets it: the range,
// the pages, the symbol cells, the printer set-up file, the ports, and the
// printing command (a fake lp first on PATH); and what the person is shown
// when the printer fails or takes nothing.
//
// Each case runs vehcodes in a scenario of its own, selection F and then Z,
// and reads the printer file afterwards. The expected bytes are built here from the page
// layout, independently of the code under test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "symbols/screens/screens.h"
#include "symbols/vehcodes.h"
#include "tests/support/scenario.h"
#include "tests/support/symbols_fixture.h"
#include "toolkit/screen/display.h"

namespace {

// The printout screen alone, for the one case the whole program cannot
// reach: a data file that is gone by the time the range has been typed.
int PrintOnly() {
    InitDisplay("AUT");
    PrintModelList();
    return 0;
}

struct Model {
    std::string name;
    std::string symbols = std::string(20, '-');
};

struct Maker {
    std::string name;
    std::vector<Model> models;
};

std::string SymbolFile(const std::vector<Maker>& makers) {
    std::string out;
    for (const Maker& m : makers) {
        out += RecordBytes(m.name, "");
        for (const Model& model : m.models) out += RecordBytes(model.name, model.symbols);
    }
    return out;
}

std::vector<Model> Numbered(int count, std::string_view prefix = "MODEL ") {
    std::vector<Model> models;
    for (int i = 1; i <= count; ++i) {
        std::string n = std::to_string(i);
        models.push_back({std::string(prefix) + std::string(n.size() < 4 ? 4 - n.size() : 0, '0') + n});
    }
    return models;
}

struct Printer {
    char selected = '0';
    std::string open, close, start, end;
    uint8_t port = 0;
};

std::string PrinterFile(const std::vector<Printer>& printers) {
    std::string out;
    for (const Printer& p : printers) {
        std::string r(kPrinterRecordSize, 'x');  // the bytes not read are not zero on purpose
        r[kPrinterSelectedAt] = p.selected;
        auto put = [&r](size_t at, const std::string& s) {
            r[at] = char(s.size());
            r.replace(at + 1, s.size(), s);
        };
        put(kOpenStringAt, p.open);
        put(kCloseStringAt, p.close);
        put(kListStartStringAt, p.start);
        put(kListEndStringAt, p.end);
        r[kPrinterPortAt] = char(p.port);
        out += r;
    }
    return out;
}

const std::string CRLF = "\r\n";

// The page heading as the printed list has always shown it, written out
// rather than made the way the program makes it.
std::string Heading() {
    return std::string(35, ' ') + " 75  76  77  78  79  80  81  82  83  84  85  86  87  88  89  90  91  92  93  94 " +
           CRLF;
}

std::string NameLine(std::string_view name) { return std::string(name) + CRLF; }

// A model with no symbol in any year: every cell is two spaces, "-", a space.
std::string PlainModelLine(std::string_view name) {
    std::string line = "     " + std::string(name);
    line.resize(30, ' ');
    line += "     ";
    for (int i = 0; i < 20; ++i) line += "  - ";
    return line + CRLF;
}

std::string PageBreak() { return "\f" + Heading(); }

std::string Job(const std::string& body, const Printer& p = {}) {
    return p.open + p.start + Heading() + body + p.end + "\f" + CRLF + p.close;
}

const Printer kMarked{'1', "<OPEN>", "<CLOSE>", "<START>", "<END>", 0};

std::vector<Maker> FiveMakers() {
    return {{"ACURA", {{"INTEGRA"}, {"LEGEND"}}},
            {"BMW", {{"325I"}}},
            {"C", {}},
            {"CHEVROLET", {{"CAMARO"}, {"CORVETTE"}}},
            {"FORD", {{"ESCORT"}, {"MUSTANG"}}}};
}

RunResult Print(Scenario& s, std::string_view first, std::string_view last) {
    s.keys.clear();
    s.Keys("F", std::string(first).c_str(), Enter, std::string(last).c_str(), Enter, "Z");
    return s.Run(VehcodesMain);
}

TEST(PrintModelList, ARangeWithNoManufacturerSendsOnlyTheFrame) {
    Scenario s;
    s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
    s.Put("PRINTERS.KWP", PrinterFile({kMarked}));
    RunResult r = Print(s, "D", "E");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.File("LPT1.PRN"), "<OPEN><START>" + Heading() + "<END>\f\r\n<CLOSE>");
}

TEST(PrintModelList, TheRangeComparesWholeNamesAsTyped) {
    struct Case {
        const char* first;
        const char* last;
        std::vector<const char*> makers;  // printed, in order
    };
    const Case cases[] = {
        {"FORD", "FORD", {"FORD"}},                   // one manufacturer, the last of the file
        {"ACURA", "ACURA", {"ACURA"}},                // the first of the file
        {"A", "C", {"ACURA", "BMW", "C"}},            // not CHEVROLET: longer than C
        {"BUICK", "ZZ", {"C", "CHEVROLET", "FORD"}},  // the range need not name a manufacturer
        {"ford", "ford", {}},                         // small letters select nothing
        {"a", "z", {}},
        {"FORD", "ACURA", {}},  // first after last
    };
    for (const Case& c : cases) {
        Scenario s;
        s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
        RunResult r = Print(s, c.first, c.last);
        std::string body;
        for (const Maker& m : FiveMakers())
            for (const char* want : c.makers)
                if (m.name == want) {
                    body += NameLine(m.name);
                    for (const Model& model : m.models) body += PlainModelLine(model.name);
                }
        EXPECT_EQ(r.exitCode, 0) << c.first << ".." << c.last << r.err;
        EXPECT_EQ(s.File("LPT1.PRN"), Job(body)) << c.first << ".." << c.last;
    }
}

TEST(PrintModelList, SymbolCellsStandUnderTheirYears) {
    // Years 1975 to 1994: no symbol, 12, 2 high performance, 9C high
    // performance, then one of every other kind of code.
    const std::string codes =
        Bytes({45, 2, 177, 187, '7', 'F', 'Z', 9, 10, 14, 19, 58, 62, 128, 136, 137, 146, 185, 189, 200});
    Scenario s;
    s.Put("SYMBOLS.AUT", SymbolFile({{"FORD", {{"COUPE", codes}}}}));
    Print(s, "FORD", "FORD");
    const std::string cells =
        "  - "
        " 12 "
        "  2*"
        " 9C*"
        "  7 "
        "  F "
        "  Z "
        " 19 "
        " 20 "
        " 24 "
        " 29 "
        " 9A "
        " 9E "
        " 11*"
        " 19*"
        " 20*"
        " 29*"
        " 9A*"
        " 9E*"
        "  I*";
    std::string coupe = "     COUPE" + std::string(20, ' ') + "     " + cells + CRLF;
    EXPECT_EQ(coupe.size(), 117u);
    EXPECT_EQ(s.File("LPT1.PRN"), Job(NameLine("FORD") + coupe));
}

TEST(PrintModelList, SixtyModelsFillAPageAndSevenLines) {
    std::vector<Model> models = Numbered(60);
    Scenario s;
    s.Put("SYMBOLS.AUT", SymbolFile({{"ACURA", {{"X"}}}, {"FORD", models}, {"GMC", {{"Y"}}}}));
    Print(s, "FORD", "FORD");
    std::string body = NameLine("FORD");
    for (int i = 0; i < 53; ++i) body += PlainModelLine(models[size_t(i)].name);
    body += PageBreak() + NameLine("FORD");
    for (int i = 53; i < 60; ++i) body += PlainModelLine(models[size_t(i)].name);
    EXPECT_EQ(s.File("LPT1.PRN"), Job(body));
}

TEST(PrintModelList, APageBreakRepeatsTheManufacturerBeingRead) {
    // 53 models fill the first page exactly: the break comes after ACURA's
    // last model, and the new page names ACURA before BMW's own name line.
    {
        std::vector<Model> models = Numbered(53);
        Scenario s;
        s.Put("SYMBOLS.AUT", SymbolFile({{"ACURA", models}, {"BMW", {{"325I"}}}}));
        Print(s, "ACURA", "BMW");
        std::string body = NameLine("ACURA");
        for (const Model& m : models) body += PlainModelLine(m.name);
        body += PageBreak() + NameLine("ACURA") + NameLine("BMW") + PlainModelLine("325I");
        EXPECT_EQ(s.File("LPT1.PRN"), Job(body)) << "after a last model";
    }
    // 52 models leave one line: BMW's name fills it and is repeated at once.
    {
        std::vector<Model> models = Numbered(52);
        Scenario s;
        s.Put("SYMBOLS.AUT", SymbolFile({{"ACURA", models}, {"BMW", {{"325I"}}}}));
        Print(s, "ACURA", "BMW");
        std::string body = NameLine("ACURA");
        for (const Model& m : models) body += PlainModelLine(m.name);
        body += NameLine("BMW") + PageBreak() + NameLine("BMW") + PlainModelLine("325I");
        EXPECT_EQ(s.File("LPT1.PRN"), Job(body)) << "after a name line";
    }
}

TEST(PrintModelList, ThePrinterInUseIsTheSelectedRecord) {
    const Printer first{'0', "a", "b", "c", "d", 0};
    const Printer second{'1', "<O2>", "<C2>", "<S2>", "<E2>", 0};
    const Printer third{'1', "<O3>", "<C3>", "<S3>", "<E3>", 0};
    const Printer odd{'2', "<O4>", "<C4>", "<S4>", "<E4>", 0};
    struct Case {
        const char* what;
        std::vector<Printer> printers;
        Printer used;
    };
    const Case cases[] = {
        {"the second record selected", {first, second, third}, second},
        {"none selected", {first, first}, Printer{}},
        {"a file of no records", {}, Printer{}},
        {"none selected, the last neither 0 nor 1", {first, odd}, Printer{}},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
        s.Put("PRINTERS.KWP", PrinterFile(c.printers));
        Print(s, "BMW", "BMW");
        EXPECT_EQ(s.File("LPT1.PRN"), Job(NameLine("BMW") + PlainModelLine("325I"), c.used)) << c.what;
    }
}

TEST(PrintModelList, ThePortChoosesTheDevice) {
    struct Case {
        uint8_t port;
        const char* device;
        const char* other;
    };
    const Case cases[] = {
        {0, "LPT1.PRN", "LPT2.PRN"}, {1, "LPT2.PRN", "LPT1.PRN"}, {7, "LPT1.PRN", "LPT2.PRN"}};
    for (const Case& c : cases) {
        Printer p = kMarked;
        p.port = c.port;
        Scenario s;
        s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
        s.Put("PRINTERS.KWP", PrinterFile({p}));
        Print(s, "C", "C");
        EXPECT_EQ(s.File(c.device), Job(NameLine("C"), p)) << int(c.port);
        EXPECT_FALSE(s.Exists(c.other)) << int(c.port);
    }
}

TEST(PrintModelList, APrinterFileIsAppendedTo) {
    Scenario s;
    s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
    s.Put("LPT1.PRN", "EARLIER JOB\f");
    Print(s, "C", "C");
    Print(s, "C", "C");
    EXPECT_EQ(s.File("LPT1.PRN"), "EARLIER JOB\f" + Job(NameLine("C")) + Job(NameLine("C")));
}

TEST(PrintModelList, EscOrAnEmptyNamePrintsNothing) {
    struct Case {
        const char* what;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"Esc in the first field", {Esc}},
        {"Esc after typing the first", {'F', 'O', Esc}},
        {"Esc in the second field", {'F', Enter, Esc}},
        {"Esc after typing the second", {'F', Enter, 'G', Esc}},
        {"an empty first name", {Enter, 'F', Enter}},
        {"an empty last name", {'F', Enter, Enter}},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
        s.Key("F");
        for (int k : c.keys) s.Key(k);
        s.Key("Z");
        RunResult r = s.Run(VehcodesMain);
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(s.List(), std::vector<std::string>{"SYMBOLS.AUT"}) << c.what;
    }
}

TEST(PrintModelList, NoDataFileLeavesThePrinterAlone) {
    Scenario s;
    s.Settings("[printers]\nLPT1 = command:no-such-printing-command\n");
    s.Keys("A", Enter, "Z", Enter);
    RunResult r = s.Run(PrintOnly);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(s.List(), std::vector<std::string>{});
}

TEST(PrintModelList, TheScreen) {
    Scenario s;
    s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
    s.Keys("F", "FORD", Enter, Shot, Esc, "Z");
    RunResult r = s.Run(VehcodesMain);
    const ScreenShot& shot = r.shots.front();
    EXPECT_EQ(ShotText(shot, 31, 1, 18), " PRINT MODEL LIST ");
    EXPECT_EQ(shot.attr[0][30], TitleAttr());
    EXPECT_EQ(ShotText(shot, 1, 3, 33), "ENTER FIRST MANUFACTURER TO PRINT");
    EXPECT_EQ(ShotText(shot, 1, 4, 32), "ENTER LAST MANUFACTURER TO PRINT");
    EXPECT_EQ(ShotText(shot, 1, 6, 18), "PRESS Esc TO ABORT");
    EXPECT_EQ(shot.attr[5][0], ValueAttr());
    EXPECT_EQ(ShotText(shot, 40, 3, 25), "FORD" + std::string(21, '_'));
    EXPECT_EQ(ShotText(shot, 40, 4, 25), std::string(25, '_'));
    EXPECT_EQ(shot.cursorCol, 40);
    EXPECT_EQ(shot.cursorRow, 4);
}

// --- the printing command ---------------------------------------------------

// A directory put first on PATH for one test, holding a fake lp. In its
// script, BIN/ stands for that directory.
struct FakeLp {
    std::string bin;
    std::string oldPath;

    FakeLp(Scenario& s, std::string_view script) : bin(s.root + "/bin") {
        mkdir(bin.c_str(), 0755);
        std::string path = bin + "/lp";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
        std::string text = "#!/bin/sh\n";
        for (size_t at = 0; at < script.size(); ++at) {
            if (script.substr(at, 4) == "BIN/") {
                text += bin + "/";
                at += 3;
            } else {
                text += script[at];
            }
        }
        EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
        close(fd);
        const char* old = std::getenv("PATH");
        oldPath = old ? old : "";
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    ~FakeLp() { setenv("PATH", oldPath.c_str(), 1); }
};

TEST(PrintModelList, ACommandGetsItsWordsAndTheJob) {
    Scenario s;
    FakeLp lp(s, "printf '%s\\n' \"$@\" > BIN/args; cat > BIN/job; echo 'request id is office-1' >&2\n");
    // No shell: the variable and the semicolon reach lp as they are written.
    s.Settings("[printers]\nLPT1 = command:lp -d office -o raw -t 'model list' $HOME;x\n");
    s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
    s.Put("PRINTERS.KWP", PrinterFile({kMarked}));
    RunResult r = Print(s, "FORD", "FORD");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // what the command says goes nowhere near the screen
    EXPECT_EQ(s.File("../bin/args"), "-d\noffice\n-o\nraw\n-t\nmodel list\n$HOME;x\n");
    EXPECT_EQ(s.File("../bin/job"),
              Job(NameLine("FORD") + PlainModelLine("ESCORT") + PlainModelLine("MUSTANG"), kMarked));
    EXPECT_FALSE(s.Exists("LPT1.PRN"));
}

bool ShowsText(const ScreenShot& shot, std::string_view text) {
    for (const std::string& row : shot.text)
        if (row.find(text) != std::string::npos) return true;
    return false;
}

const char* const kMenuTitle = " CAR SYMBOL MAINTENANCE UTILITY PROGRAM ";

// The printer is the person's to set up: its failures are told in a message
// box with the reason, and the program goes back to its menu.
TEST(PrintModelList, APrinterThatFailsIsToldAndTheMenuComesBack) {
    struct Case {
        const char* what;
        const char* lp;  // the fake lp's script, or null for none
        const char* setting;
        int models;  // in FORD's group
        const char* message;
    };
    const Case cases[] = {
        {"the command fails and says why", "cat > /dev/null; echo 'lp: printer office is offline' >&2; exit 1\n",
         "command:lp", 2, "NOT PRINTED: lp: printer office is offline"},
        {"the command fails without a word", "cat > /dev/null; exit 1\n", "command:lp", 2,
         "NOT PRINTED: lp ended with status 1"},
        {"the command is killed", "cat > /dev/null; kill -9 $$\n", "command:lp", 2,
         "NOT PRINTED: lp was ended by signal 9"},
        {"the command is not there", nullptr, "command:/nonexistent/lp", 2,
         "NOT PRINTED: /nonexistent/lp: No such file or directory"},
        {"the command is not on PATH", nullptr, "command:no-such-printing-command -x", 2,
         "NOT PRINTED: no-such-printing-command: No such file or directory"},
        {"an empty command", nullptr, "command:  ", 2, "NOT PRINTED: no printing command is set for the printer"},
        // More than a pipe holds, so the writes meet the closed pipe.
        {"the command stops reading", "exit 0\n", "command:lp", 2000, "NOT PRINTED: lp did not take the whole job"},
        {"the command stops reading and says why", "head -c 10 > /dev/null; echo 'lp: job too large' >&2; exit 1\n",
         "command:lp", 2000, "NOT PRINTED: lp: job too large"},
        {"a device that is not there", nullptr, "device:NO-PRINTER", 2,
         "NOT PRINTED: NO-PRINTER: No such file or directory"},
        {"a device that takes nothing", nullptr, "device:/dev/full", 2,
         "NOT PRINTED: /dev/full: No space left on device"},
        {"a file that takes nothing", nullptr, "file:/dev/full", 2, "NOT PRINTED: /dev/full: No space left on device"},
        {"a file in a directory that is not there", nullptr, "file:/nonexistent/dir/x.prn", 2,
         "NOT PRINTED: /nonexistent/dir/x.prn: No such file or directory"},
    };
    for (const Case& c : cases) {
        Scenario s;
        std::unique_ptr<FakeLp> lp;
        if (c.lp) lp = std::make_unique<FakeLp>(s, c.lp);
        s.Settings(std::string("[printers]\nLPT1 = ") + c.setting + "\n");
        s.Put("SYMBOLS.AUT", SymbolFile({{"FORD", Numbered(c.models)}}));
        s.Keys("F", "FORD", Enter, "FORD", Enter, Shot, Enter, Shot, "Z");
        RunResult r = s.Run(VehcodesMain);
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        ASSERT_EQ(r.shots.size(), 3u) << c.what;
        EXPECT_TRUE(ShowsText(r.shots[0], c.message)) << c.what << "\n" << r.shots[0].text[12];
        EXPECT_TRUE(ShowsText(r.shots[0], "press any key to continue")) << c.what;
        EXPECT_TRUE(ShowsText(r.shots[1], kMenuTitle)) << c.what;
        EXPECT_FALSE(s.Exists("LPT1.PRN")) << c.what;
    }
}

// A command that never reads: the status line says so, Esc gives the job
// up with no message, and the menu comes back; another key waits on.
TEST(PrintModelList, APrinterThatTakesNothingIsGivenUpWithEsc) {
    struct Case {
        const char* what;
        int models;
        int waits;  // keys other than Esc first
    };
    const Case cases[] = {
        {"the pipe fills", 2000, 0},
        {"the job fits in the pipe", 2, 0},
        {"waited on once", 2000, 1},
    };
    for (const Case& c : cases) {
        Scenario s;
        // (the line shows after a tenth of a second, not the 1.5 s an office waits)
        s.Settings("[printers]\nLPT1 = command:tail -f /dev/null\npatience = 100\n");
        s.Put("SYMBOLS.AUT", SymbolFile({{"FORD", Numbered(c.models)}}));
        s.Keys("F", "FORD", Enter, "FORD", Enter);
        for (int i = 0; i < c.waits; ++i) s.Keys(Shot, " ");
        s.Keys(Shot, Esc, Shot, "Z");
        RunResult r = s.Run(VehcodesMain);
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        ASSERT_EQ(r.shots.size(), size_t(c.waits) + 3) << c.what;
        const std::string line = "PRINTER IS NOT TAKING DATA - WAITING FOR IT, PRESS Esc TO ABORT";
        for (int i = 0; i <= c.waits; ++i)
            EXPECT_EQ(ShotText(r.shots[size_t(i)], 1, 6, int(line.size()) + 7), line + std::string(7, ' '))
                << c.what;
        EXPECT_TRUE(ShowsText(r.shots[size_t(c.waits) + 1], kMenuTitle)) << c.what;
    }
}

// A set-up file that is not a regular file is never waited on.
TEST(PrintModelList, APrinterSetUpThatIsNoFileIsRefused) {
    Scenario s;
    s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
    ASSERT_EQ(mkfifo((s.dir + "/PRINTERS.KWP").c_str(), 0644), 0);
    s.Keys("F", "FORD", Enter, "FORD", Enter, Shot, Enter, Shot, "Z");
    RunResult r = s.Run(VehcodesMain);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.shots.size(), 3u);
    EXPECT_TRUE(ShowsText(r.shots[0], "PRINTERS.KWP is not a regular file"));
    EXPECT_TRUE(ShowsText(r.shots[1], kMenuTitle));
    EXPECT_FALSE(s.Exists("LPT1.PRN"));
}

TEST(PrintModelList, ADeviceIsWrittenInOrder) {
    Scenario s;
    std::string fifo = s.dir + "/PRINTER";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    s.Settings("[printers]\nLPT1 = Device:PRINTER\n");
    s.Put("SYMBOLS.AUT", SymbolFile(FiveMakers()));
    RunResult r = Print(s, "BMW", "BMW");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string got;
    char block[4096];
    for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) got.append(block, size_t(n));
    close(reader);
    EXPECT_EQ(got, Job(NameLine("BMW") + PlainModelLine("325I")));
}

}  // namespace
