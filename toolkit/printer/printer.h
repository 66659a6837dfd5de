// The printer channel: the PC's parallel ports "LPT1" and "LPT2" on the host.
//
// The [printers] setting of a port says where its output goes:
//   file:NAME      a file, appended to; made when it is missing
//   device:NAME    a device (or a named pipe) that exists, opened for writing
//                  only and written in order from where it stands
//   command:LINE   a command that reads the job on its standard input: the
//                  line is split into words (SplitCommand, launch.h) and run
//                  directly, never through a shell, found on PATH when the
//                  first word has no "/"; its standard output goes to
//                  /dev/null and its standard error to the program, which
//                  keeps its first line as the reason when the job fails
//   NAME           a value without one of those words is a file, as file:
// The words are taken in any case. A NAME is a DOS name or a host path,
// relative to the current directory. Unset, LPT1 and LPT2 are the files
// LPT1.PRN and LPT2.PRN; a port name other than LPT2 is LPT1.
//
// Several stations print to one file or device: each job holds the sink's
// kernel lock from open to close, so jobs follow one another whole, and a
// file is written in append mode, so none overwrites another. A station
// whose printer is held waits for the other job to finish, or until its
// wait hook says to give up.
//
// No sink can hold the program: writes never block. When the sink has taken
// nothing for a while (the [printers] patience setting: a command that does
// not read its input or does not end, a device off line) the caller's wait
// hook is asked, at every short slice of the wait, whether to go on
// waiting; when it says no, the job is abandoned (the command is ended).
// When the sink takes again the hook is told the wait is over and the job
// goes on by itself.
//
// Output is buffered and reaches the sink in blocks and at close. Every
// operation returns an IoResult (storage/results.h); after a failure the channel's
// `trouble` says in a person's words what went wrong: the system's reason
// for a file or device ("LPT1.PRN: No space left on device"), a link at its
// name that another user made, which is never followed, in the file
// module's words ("LPT1.PRN is a symbolic link made by another user
// (agent2); it was not followed."), the reason a command could not be
// started ("lp: No such file or directory"), or, for a command that failed
// or did not take the whole job, the first line it wrote on its standard
// error (else its exit status). A failed or abandoned
// job leaves the channel open for ClosePrinterPort or AbandonPrinterJob.
// All file, device and pipe traffic goes through the file module.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "toolkit/storage/results.h"
#include "toolkit/storage/streams.h"

enum class PrinterSink { None, File, Device, Command };

struct PrinterTarget {
    PrinterSink sink = PrinterSink::File;
    std::string where;  // the file or device name, or the command line
};

// What a [printers] value means, and the target of a port by the settings.
PrinterTarget ParsePrinterSetting(std::string_view value);
PrinterTarget PrinterTargetFor(std::string_view portName);

// What the channel waits for, as the hook is told. Queued and NotTaking are
// asked again at every slice (50 ms) of their wait, until the wait ends,
// which Over tells; the hook answers at once (it may look for a key that
// was typed, but not wait for one): go on waiting (true) or abandon (false).
enum class PrinterWait {
    Queued,     // another station's job holds the printer
    NotTaking,  // the sink has taken nothing for a while (the patience setting, 1.5 s)
    Over,       // the wait is over; whatever the hook showed may go
};
using PrinterWaitHook = bool (*)(PrinterWait what);

struct PrinterChannel {
    PrinterSink sink = PrinterSink::None;  // None while closed
    StreamFile stream;                     // the file, the device, or the pipe to the command
    StreamFile report;                     // the command's standard error, while it runs
    pid_t child = -1;                      // the command, while it runs
    std::string name;                      // the file or device as set, or the command's first word
    std::string pending;                   // bytes not yet handed to the sink
    std::string said;                      // the start of what the command wrote on its standard error
    PrinterWaitHook hook = nullptr;        // none: wait as long as the sink wants
    int patienceMs = 1500;                 // taken from the settings at open
    bool failed = false;                   // a failure was met; nothing more is written
    bool abandoned = false;                // the hook said not to wait any more
    bool waiting = false;                  // the hook was told of a wait that is not over
    std::string trouble;                   // after a failure, what went wrong
};

IoResult OpenPrinterPort(PrinterChannel& channel, std::string_view portName, PrinterWaitHook hook = nullptr);
IoResult PrinterWrite(PrinterChannel& channel, std::string_view bytes);
// What is pending goes to the sink now.
IoResult FlushPrinter(PrinterChannel& channel);
// Flush, close, and wait for the command. The channel is closed afterwards
// whatever the result.
IoResult ClosePrinterPort(PrinterChannel& channel);
// The job goes no further: what is pending is dropped, a command is ended
// and waited for, and the channel is closed.
void AbandonPrinterJob(PrinterChannel& channel);
bool PrinterIsOpen(const PrinterChannel& channel);
// How long a command that was given up has after SIGTERM before it is
// sent SIGKILL: 1 s unless a test shortens it.
void SetPrinterEndGrace(int ms);
