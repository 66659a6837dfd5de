// PrintModelList, OpenPrinter, ClosePrinter: the printed car symbol table
// and the printer set-up file PRINTERS.KWP (see printout.h).
//
// A page is 55 lines. lineNo is the number of the next line on the page:
// 1 before the first heading, 2 after it, 3 after the heading and the
// manufacturer's name at the top of a later page.
//
// Every failure of the printer, of the set-up file once it is open, or of
// SYMBOLS.AUT once it is open ends the program with the fatal report, named
// for the routine in which it showed (output is buffered, so a write may
// fail later than the line that made it).
#include "symbols/printout.h"

#include <cstring>

#include "symbols/records.h"
#include "symbols/screens.h"
#include "toolkit/display.h"
#include "toolkit/field.h"
#include "toolkit/screen.h"

const char* const PrinterPortNames[2] = {"LPT1", "LPT2"};
PrinterRecord printerRecord;
PrinterChannel printer;

namespace {

int lineNo = 1;

std::string DecodeString(const uint8_t* in) {
    size_t length = in[0] > kPrinterStringCapacity ? kPrinterStringCapacity : in[0];
    return std::string(reinterpret_cast<const char*>(in + 1), length);
}

// The set-up file beside the colour file. A set-up directory outside every
// mapped drive is a host path, joined with "/".
std::string PrinterFileName() {
    const std::string& dir = display.setupDir;
    return dir + (dir.starts_with('/') ? "/" : "\\") + "PRINTERS.KWP";
}

void Send(std::string_view bytes, std::string_view place) { Check(PrinterWrite(printer, bytes), place); }

void PrintLine(std::string_view text) {
    Send(text, "PrintModelList");
    Send("\r\n", "PrintModelList");
}

void PrintHeading() { PrintLine(std::string(35, ' ') + YearHeader()); }

// One symbol cell: the symbol right-aligned in three characters, then "*"
// for high performance or a space.
std::string SymbolCell(uint8_t code) {
    auto cell = [](char a, char b, char c, char d) { return std::string{a, b, c, d}; };
    if (code >= 1 && code <= 9) return cell(' ', '1', char(code + 48), ' ');
    if (code >= 10 && code <= 29) return cell(' ', '2', char(code + 38), ' ');
    if (code >= 58 && code <= 62) return cell(' ', '9', char(code + 7), ' ');
    if (code >= 128 && code <= 136) return cell(' ', '1', char(code - 79), '*');
    if (code >= 137 && code <= 156) return cell(' ', '2', char(code - 89), '*');
    if (code >= 185 && code <= 189) return cell(' ', '9', char(code - 120), '*');
    if (code > 127) return cell(' ', ' ', char(code - 127), '*');
    return cell(' ', ' ', char(code), ' ');
}

// A model record that lost codes prints blank cells for the missing years.
std::string ModelLine(const SymbolRecord& model) {
    std::string line = std::string(5, ' ') + model.name;
    line.resize(30, ' ');
    line += std::string(5, ' ');
    for (size_t i = 0; i < kSymbolsCapacity; ++i)
        line += i < model.symbols.size() ? SymbolCell(uint8_t(model.symbols[i])) : std::string(4, ' ');
    return line;
}

bool InRange(const std::string& first, const std::string& name, const std::string& last) {
    return CompareNames(first, name) <= 0 && CompareNames(name, last) <= 0;
}

}  // namespace

PrinterRecord DecodePrinterRecord(const uint8_t in[kPrinterRecordSize]) {
    PrinterRecord r;
    r.selected = char(in[0]);
    r.openString = DecodeString(in + 22);
    r.closeString = DecodeString(in + 73);
    r.listStartString = DecodeString(in + 124);
    r.listEndString = DecodeString(in + 175);
    r.port = in[329];
    return r;
}

void OpenPrinter() {
    printerRecord.selected = '0';
    RecordFile setup;
    if (OpenForReading(setup, PrinterFileName(), kPrinterRecordSize) == kIoOk) {
        uint8_t raw[kPrinterRecordSize];
        while (!AtEnd(setup) && printerRecord.selected != '1') {
            Check(ReadRecord(setup, raw), "OpenPrinter");
            printerRecord = DecodePrinterRecord(raw);
        }
        Check(CloseFile(setup), "OpenPrinter");
    }
    if (printerRecord.selected != '1') printerRecord = PrinterRecord{};
    const char* port = PrinterPortNames[printerRecord.port == 1 ? 1 : 0];
    Check(OpenPrinterPort(printer, port), "OpenPrinter");
    Send(printerRecord.openString, "OpenPrinter");
}

void ClosePrinter() {
    Send(printerRecord.closeString, "ClosePrinter");
    Check(ClosePrinterPort(printer), "ClosePrinter");
}

void PrintModelList() {
    ClearArea(1, 1, 80, 25);
    WriteAt(31, 1, TitleAttr(), " PRINT MODEL LIST ");
    WriteAt(1, 3, LabelAttr(), "ENTER FIRST MANUFACTURER TO PRINT");
    WriteAt(1, 4, LabelAttr(), "ENTER LAST MANUFACTURER TO PRINT");
    WriteAt(1, 6, ValueAttr(), "PRESS Esc TO ABORT");

    CommandKeys.Set({13, 27});
    std::string first, last;
    first = InputField(40, 3, 25, first).substr(0, kNameCapacity);
    bool escaped = LastKey == 27;
    if (!escaped) {
        last = InputField(40, 4, 25, last).substr(0, kNameCapacity);
        escaped = LastKey == 27;
    }
    if (escaped || first.empty() || last.empty()) return;

    ClearArea(1, 6, 80, 6);
    PleaseWait();
    if (OpenExisting(symbolFile, "SYMBOLS.AUT", kSymbolRecordSize) != kIoOk) return;

    OpenPrinter();
    Send(printerRecord.listStartString, "PrintModelList");
    lineNo = 1;
    Check(SeekRecord(symbolFile, 0), "PrintModelList");
    PrintHeading();
    lineNo = 2;

    std::string current;
    uint8_t raw[kSymbolRecordSize];
    while (!AtEnd(symbolFile) && CompareNames(current, last) <= 0) {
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
            Send("\f", "PrintModelList");
            PrintHeading();
            PrintLine(current);
        }
    }

    Send(printerRecord.listEndString, "PrintModelList");
    Send("\f", "PrintModelList");
    Send("\r\n", "PrintModelList");
    ClosePrinter();
    Check(CloseFile(symbolFile), "PrintModelList");
}
