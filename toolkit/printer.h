// The printer channel: the PC's parallel ports "LPT1" and "LPT2" on the host.
//
// The [printers] setting of a port says where its output goes:
//   file:NAME      a file, appended to; made when it is missing
//   device:NAME    a device (or a named pipe) that exists, opened for writing
//                  only and written in order from where it stands
//   command:LINE   a command that reads the job on its standard input: the
//                  line is split into words (SplitCommand, launch.h) and run
//                  directly, never through a shell, found on PATH when the
//                  first word has no "/"; its standard output and error go to
//                  /dev/null so that nothing it says lands on the screen
//   NAME           a value without one of those words is a file, as file:
// The words are taken in any case. A NAME is a DOS name or a host path,
// relative to the current directory. Unset, LPT1 and LPT2 are the files
// LPT1.PRN and LPT2.PRN; a port name other than LPT2 is LPT1.
//
// Output is buffered and reaches the sink in blocks and at close. Every
// operation returns an IoResult (files.h) for the caller to check. The
// printing command counts as part of the printer: one that cannot be
// started, one that stops reading before the job is written, and one that
// ends with a failure status or by a signal all give 101 (write failed).
// All file and device traffic goes through the file module.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "toolkit/files.h"

enum class PrinterSink { None, File, Device, Command };

struct PrinterTarget {
    PrinterSink sink = PrinterSink::File;
    std::string where;  // the file or device name, or the command line
};

// What a [printers] value means, and the target of a port by the settings.
PrinterTarget ParsePrinterSetting(std::string_view value);
PrinterTarget PrinterTargetFor(std::string_view portName);

struct PrinterChannel {
    PrinterSink sink = PrinterSink::None;  // None while closed
    RecordFile file;                       // a file sink, records of one byte
    StreamFile stream;                     // a device, or the pipe to the command
    pid_t child = -1;                      // the command, while it runs
    std::string pending;                   // bytes not yet handed to the sink
};

IoResult OpenPrinterPort(PrinterChannel& channel, std::string_view portName);
IoResult PrinterWrite(PrinterChannel& channel, std::string_view bytes);
// What is pending goes to the sink now.
IoResult FlushPrinter(PrinterChannel& channel);
// Flush, close, and wait for the command. The channel is closed afterwards
// whatever the result.
IoResult ClosePrinterPort(PrinterChannel& channel);
bool PrinterIsOpen(const PrinterChannel& channel);
