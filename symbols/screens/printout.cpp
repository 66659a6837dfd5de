// PrintModelList, OpenPrinter, ClosePrinter: the printed car symbol table
// and the printer set-up file PRINTERS.KWP (see printout.h).
//
// A page is 55 lines. lineNo is the number of the next line on the page:
// 1 before the first heading, 2 after it, 3 after the heading and the
// manufacturer's name at the top of a later page.
//
// The printer is the person's to set up, so its failures end the job with a
// message and the program goes on; a failure of SYMBOLS.AUT once it is open,
// or of reading the set-up file, still ends the program with the fatal
// report, named for the routine in which it showed. While the printer takes
// nothing, or another station's job holds it, the status line says so and
// Esc abandons the job; the line goes as soon as the wait is over and the
// job goes on by itself. Any other key typed meanwhile is passed over.
#include "symbols/screens/printout.h"

#include <cstring>

#include "symbols/data/codes.h"
#include "symbols/data/lists.h"
#include "symbols/data/loaders.h"
#include "symbols/data/records.h"
#include "symbols/screens/screens.h"
#include "symbols/screens/station.h"
#include "toolkit/screen/console.h"
#include "toolkit/screen/dialogs.h"
#include "toolkit/screen/display.h"
#include "toolkit/screen/field.h"
#include "toolkit/screen/key_reading.h"
#include "toolkit/screen/screen.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/run_error.h"
#include "toolkit/storage/streams.h"
#include "toolkit/text/short_string.h"

const char* const PrinterPortNames[2] = {"LPT1", "LPT2"};
PrinterRecord printerRecord;
PrinterChannel printer;

namespace {

int lineNo = 1;

std::string DecodeString(const uint8_t* in) { return std::string(ShortStringAt(in, kPrinterStringCapacity)); }

// The set-up file beside the colour file. A set-up directory outside every
// mapped drive is a host path, joined with "/".
std::string PrinterFileName() {
    const std::string& dir = display.setupDir;
    return dir + (dir.starts_with('/') ? "/" : "\\") + kPrinterFile;
}

constexpr int kStatusRow = 6;
constexpr std::string_view kNotPrinted = "NOT PRINTED: ";

bool jobFailed = false;  // the printer failed or was given up: nothing more is sent
std::string refusal;     // the box's words, when it was not the printer's to say why the job was not started

void ShowStatus(std::string_view text) {
    ClearArea(1, kStatusRow, 80, kStatusRow);
    WriteAt(1, kStatusRow, ValueAttr(), text);
    PresentScreen();  // the wait that follows may be long: the line is seen first
}

bool statusShown = false;  // the line of a printer wait stands on the status row

// Asked at every slice of a wait: the line once, then a look at what was typed.
bool PrinterWaits(PrinterWait what) {
    if (what == PrinterWait::Over) {
        ClearArea(1, kStatusRow, 80, kStatusRow);
        PresentScreen();
        statusShown = false;
        return true;
    }
    if (!statusShown) {
        ShowStatus(what == PrinterWait::Queued
                       ? "PRINTER IS IN USE BY ANOTHER STATION - WAITING FOR IT, PRESS Esc TO ABORT"
                       : "PRINTER IS NOT TAKING DATA - WAITING FOR IT, PRESS Esc TO ABORT");
        statusShown = true;
    }
    uint8_t key = 0;
    if (!ReadKeyWithin(0, key)) return true;
    if (key == 0) ReadKey();  // the scan code of an extended key, which waits on as well
    return key != 27;
}

void Send(std::string_view bytes) {
    if (!jobFailed && PrinterWrite(printer, bytes) != kIoOk) jobFailed = true;
}

void PrintLine(std::string_view text) {
    Send(text);
    Send("\r\n");
}

// A job that did not reach the printer is told, unless the person gave it up.
void ReportFailure() {
    if (!jobFailed || printer.abandoned) return;
    std::string text = refusal.empty() ? std::string(kNotPrinted) + printer.trouble : refusal;
    if (text.size() > kWidestBoxText) text.resize(kWidestBoxText);
    MessageBox(text);
}

void PrintHeading() { PrintLine(std::string(35, ' ') + YearHeader()); }

// A model record that lost codes prints blank cells for the missing years.
std::string ModelLine(const SymbolRecord& model) {
    std::string line = std::string(5, ' ') + model.name;
    line.resize(30, ' ');
    line += std::string(5, ' ');
    for (size_t i = 0; i < kSymbolsCapacity; ++i)
        line += i < model.symbols.size() ? " " + SymbolCell(uint8_t(model.symbols[i])) : std::string(4, ' ');
    return line;
}

bool InRange(const std::string& first, const std::string& name, const std::string& last) {
    return CompareNames(first, name) <= 0 && CompareNames(name, last) <= 0;
}

}  // namespace

PrinterRecord DecodePrinterRecord(const uint8_t in[kPrinterRecordSize]) {
    PrinterRecord r;
    r.selected = char(in[kPrinterSelectedAt]);
    r.openString = DecodeString(in + kOpenStringAt);
    r.closeString = DecodeString(in + kCloseStringAt);
    r.listStartString = DecodeString(in + kListStartStringAt);
    r.listEndString = DecodeString(in + kListEndStringAt);
    r.port = in[kPrinterPortAt];
    return r;
}

bool OpenPrinter() {
    jobFailed = false;
    refusal.clear();
    printerRecord = PrinterRecord{};
    std::string setup;
    IoResult read = ReadSetupFile(PrinterFileName(), setup);
    if (read == kIoNotRegularFile) {
        // The name's end says which file it is: a long directory gives way.
        refusal = FitInBox(kNotPrinted, PrinterFileName(), " is not a regular file");
        jobFailed = true;
        return false;
    }
    if (read == kIoReadPastEnd) RunError(read, "OpenPrinter");
    if (read == kIoOk)
        for (size_t at = 0; at + kPrinterRecordSize <= setup.size() && printerRecord.selected != '1';
             at += kPrinterRecordSize)
            printerRecord = DecodePrinterRecord(reinterpret_cast<const uint8_t*>(setup.data()) + at);
    if (printerRecord.selected != '1') printerRecord = PrinterRecord{};
    const char* port = PrinterPortNames[printerRecord.port == 1 ? 1 : 0];
    if (IoResult open = OpenPrinterPort(printer, port, PrinterWaits); open != kIoOk) {
        // A colleague's link at the printer's file, in the very words the
        // data files' links are refused with: who made it is what the
        // agent needs to know, and "NOT PRINTED: " would leave no room for it.
        if (open == kIoForeignLink) refusal = RefusedLinkText();
        jobFailed = true;
        return false;
    }
    Send(printerRecord.openString);
    return true;
}

void ClosePrinter() {
    Send(printerRecord.closeString);
    if (ClosePrinterPort(printer) != kIoOk) jobFailed = true;
    ReportFailure();
}

namespace {

// The range asked for: false when the agent escapes or leaves a name empty.
bool AskRange(std::string& first, std::string& last) {
    ClearArea(1, 1, 80, 25);
    WriteAt(31, 1, TitleAttr(), " PRINT MODEL LIST ");
    WriteAt(1, 3, LabelAttr(), "ENTER FIRST MANUFACTURER TO PRINT");
    WriteAt(1, 4, LabelAttr(), "ENTER LAST MANUFACTURER TO PRINT");
    WriteAt(1, 6, ValueAttr(), "PRESS Esc TO ABORT");

    CommandKeys.Set({13, 27});
    first = InputField(40, 3, int(kNameCapacity), first).substr(0, kNameCapacity);
    if (LastKey == 27) return false;
    last = InputField(40, 4, int(kNameCapacity), last).substr(0, kNameCapacity);
    return LastKey != 27 && !first.empty() && !last.empty();
}

// The groups from `first` to `last`, in file order, a page heading on
// each page; the job has been begun.
void PrintRange(const std::string& first, const std::string& last) {
    lineNo = 1;
    Check(SeekRecord(symbolFile, 0), "PrintModelList");
    PrintHeading();
    lineNo = 2;

    std::string current;
    uint8_t raw[kSymbolRecordSize];
    while (!jobFailed && !AtEnd(symbolFile) && CompareNames(current, last) <= 0) {
        Check(ReadRecord(symbolFile, raw), "PrintModelList");
        SymbolRecord record = DecodeSymbolRecord(raw);
        if (IsHeaderRecord(record)) {
            current = record.name;
            if (InRange(first, current, last)) {
                PrintLine(current);
                ++lineNo;
            }
        } else if (InRange(first, current, last)) {
            PrintLine(ModelLine(record));
            ++lineNo;
        }
        if (lineNo > kPageLines) {
            lineNo = 3;
            Send("\f");
            PrintHeading();
            PrintLine(current);
        }
    }
}

}  // namespace

void PrintModelList() {
    std::string first, last;
    if (!AskRange(first, last)) return;

    ClearArea(1, 6, 80, 6);
    PleaseWait();
    if (IoResult open = OpenDataFile(symbolFile)) {
        std::string why = UnusableFileMessage(kDataFile, open);
        if (!why.empty()) MessageBox(why);
        return;
    }

    if (!OpenPrinter()) {
        ReportFailure();
        Check(CloseFile(symbolFile), "PrintModelList");
        return;
    }
    Send(printerRecord.listStartString);
    PrintRange(first, last);
    Send(printerRecord.listEndString);
    Send("\f");
    Send("\r\n");
    ClosePrinter();
    Check(CloseFile(symbolFile), "PrintModelList");
}
