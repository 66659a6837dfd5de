// A power cut, modelled at the file module's seam: what the disk would
// have kept of a run that lost its power at a given file call.
//
// Once armed in a process, every change the program makes through the seam
// is journalled: the first write or cut of a file since its last flush
// keeps the file's contents as they stood (as a flush left them), and every
// name made, renamed or removed is kept with its directory. A flush of a
// file (fsync, fdatasync) makes its contents safe; a flush of a directory
// makes the names made, renamed and removed in it safe. At the k-th call,
// before the call is made, everything not yet made safe is undone, the
// newest first, and the process is killed with SIGKILL: the files stand as
// a disk that forgets every write not flushed would leave them.
//
// The model is stricter than any real file system (ext4 keeps a new name
// once the file is flushed, for one), so a program that passes it keeps
// its word on all of them. It works on the files of the process that armed
// it; the test sets the files up before, from outside the seam.
#pragma once

// Arms the cut for the k-th file call from now (1 = the next one); one
// past the last call of the run cuts at the program's end, once what it
// wrote to its standard output and error is out. k = 0 journals the whole
// run and cuts nothing.
void ArmPowerCut(long k);
