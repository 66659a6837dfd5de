// The printer channel: what a [printers] value means, which setting a port
// takes, and a job through a file and through a command in blocks.
#include "toolkit/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tempdir.h"
#include "toolkit/settings.h"

namespace {

TEST(PrinterSetting, TheWordBeforeTheColonNamesTheSink) {
    struct Case {
        const char* value;
        PrinterSink sink;
        const char* where;
    };
    const Case cases[] = {
        {"file:LPT1.PRN", PrinterSink::File, "LPT1.PRN"},
        {"FILE: /var/spool/lpt1 ", PrinterSink::File, "/var/spool/lpt1"},
        {"device:/dev/usb/lp0", PrinterSink::Device, "/dev/usb/lp0"},
        {"Device:/dev/lp0", PrinterSink::Device, "/dev/lp0"},
        {"command:lp -d office -o raw", PrinterSink::Command, "lp -d office -o raw"},
        {"COMMAND: lpr -P 'back office'", PrinterSink::Command, "lpr -P 'back office'"},
        {"PRINT.TXT", PrinterSink::File, "PRINT.TXT"},                    // a bare value is a file
        {"C:\\AUTO\\LPT1.PRN", PrinterSink::File, "C:\\AUTO\\LPT1.PRN"},  // a drive letter is not a word
        {"/tmp/printer.out", PrinterSink::File, "/tmp/printer.out"},
        {"commander.txt", PrinterSink::File, "commander.txt"},  // the word needs its colon
    };
    for (const Case& c : cases) {
        PrinterTarget t = ParsePrinterSetting(c.value);
        EXPECT_EQ(t.sink, c.sink) << c.value;
        EXPECT_EQ(t.where, c.where) << c.value;
    }
}

TEST(PrinterSetting, EachPortHasItsOwnSetting) {
    Settings saved = CurrentSettings();
    CurrentSettings().lpt1 = "file:ONE";
    CurrentSettings().lpt2 = "command:two";
    EXPECT_EQ(PrinterTargetFor("LPT1").where, "ONE");
    EXPECT_EQ(PrinterTargetFor("LPT2").where, "two");
    EXPECT_EQ(PrinterTargetFor("lpt2").where, "two");
    EXPECT_EQ(PrinterTargetFor("LPT3").where, "ONE");
    CurrentSettings() = saved;
    EXPECT_EQ(PrinterTargetFor("LPT1").where, "LPT1.PRN");
    EXPECT_EQ(PrinterTargetFor("LPT2").where, "LPT2.PRN");
}

// A job of many blocks, every byte value, through each kind of sink.
std::string LongJob() {
    std::string job;
    for (int i = 0; i < 50000; ++i) job += char(i % 256);
    return job;
}

IoResult PrintJob(const std::string& setting, const std::string& job) {
    Settings saved = CurrentSettings();
    CurrentSettings().lpt1 = setting;
    PrinterChannel channel;
    IoResult result = OpenPrinterPort(channel, "LPT1");
    for (size_t at = 0; result == kIoOk && at < job.size(); at += 1000)
        result = PrinterWrite(channel, std::string_view(job).substr(at, 1000));
    if (PrinterIsOpen(channel)) {
        IoResult closed = ClosePrinterPort(channel);
        if (result == kIoOk) result = closed;
    }
    EXPECT_FALSE(PrinterIsOpen(channel));
    CurrentSettings() = saved;
    return result;
}

TEST(PrinterChannel, AFileGetsTheJobAppended) {
    TempDir dir;
    dir.Put("OUT.PRN", "before");
    std::string job = LongJob();
    EXPECT_EQ(PrintJob("file:OUT.PRN", job), kIoOk);
    EXPECT_EQ(dir.Read("OUT.PRN"), "before" + job);
    EXPECT_EQ(PrintJob("NEW.PRN", "x"), kIoOk);
    EXPECT_EQ(dir.Read("NEW.PRN"), "x");
}

TEST(PrinterChannel, ACommandReadsTheJobOnItsInput) {
    TempDir dir;
    std::string job = LongJob();
    EXPECT_EQ(PrintJob("command:sh -c 'cat > job.out'", job), kIoOk);
    EXPECT_EQ(dir.Read("job.out"), job);
}

TEST(PrinterChannel, ACommandThatFailsIsAFailedWrite) {
    TempDir dir;
    struct Case {
        const char* setting;
        const char* job;
    };
    const Case cases[] = {
        {"command:false", "x"},
        {"command:sh -c 'cat >/dev/null; exit 3'", "x"},
        {"command:sh -c 'kill -TERM $$'", "x"},
        {"command:/no/such/program", "x"},
        {"command:", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(PrintJob(c.setting, c.job), kIoWriteFailed) << c.setting;
    // A command that stops reading: the writes fail, they do not kill the program.
    EXPECT_EQ(PrintJob("command:true", LongJob() + LongJob()), kIoWriteFailed);
}

}  // namespace
