// The printed model list (selection F) and the printer set-up it uses,
// PRINTERS.KWP (its layout is in symbols/data/layout.h). The strings go to
// the printer byte for byte, with no line end of their own.
//
// Choices where the file leaves the outcome open: only a record whose
// selected is "1" is used, so a file of 0 records, or one with no record
// selected (whatever the last one holds), gives the defaults; a port other
// than 1 is LPT1, the port of the defaults. A PRINTERS.KWP that is not a
// regular file (a named pipe, a device) is never waited on: the job is
// refused with a message naming it.
#pragma once

#include <cstdint>
#include <string>

#include "symbols/data/layout.h"
#include "toolkit/printer/printer.h"

constexpr int kPageLines = 55;

struct PrinterRecord {
    char selected = '0';
    std::string openString;
    std::string closeString;
    std::string listStartString;
    std::string listEndString;
    uint8_t port = 0;
};

PrinterRecord DecodePrinterRecord(const uint8_t in[kPrinterRecordSize]);

extern const char* const PrinterPortNames[2];  // indexed by port
extern PrinterRecord printerRecord;            // the printer in use, or the defaults
extern PrinterChannel printer;                 // the channel on its port

// A job on the printer in use. A printer that cannot be opened, fails, or
// is given up with Esc ends the job, not the program: OpenPrinter is then
// false, and ClosePrinter tells the person why in a message box (nothing
// when they chose to abandon it).
bool OpenPrinter();
void ClosePrinter();
