// Whether what a station reads of SYMBOLS.AUT is the version the last save
// recorded (SavedVersion in files.h), and the wait for it.
//
// A client of a network file system may show a host a version of the file
// older than the last save of another host for a while (GlusterFS with its
// default settings: up to about two seconds), and a save built on that
// version would undo the other. So, under the station lock and before it
// builds a save, a station compares what it read with the record; while
// it shows an older version that a save left, it reads again, every 100 ms
// for up to 5 s, and then refuses; a backup of one that a save left counts
// as older, and --repair takes it. A version that none of the last saves
// left is a copy put there by hand (a new release), or a view older than
// the versions recorded: it is taken as it stands only once the whole wait
// has passed without the recorded one showing, and so is the version
// before a record left pending by a station that died between its record
// and its rename.
#pragma once

#include <cstdint>

#include "toolkit/files.h"

enum class Agreement {
    Current,                               // the recorded version, or nothing recorded
    NotYet,                                // an older version a save left, or no file where one was saved
    BeforePending,                         // the version before a pending record
    Unrecorded,                            // none of the versions recorded
};

// `exists`: a file was found at the name (size and sum are of it).
Agreement CompareWithSaved(const SavedVersion& saved, bool exists, uint64_t size, uint64_t sum);

// The next version, for the save that follows what was read: one more
// generation, what the save writes, then what it was built on
// (`startedFrom.read`, recorded or not) and the versions recorded before.
SavedVersion NextVersion(const SavedVersion& startedFrom, uint64_t size, uint64_t sum);

// --- the wait ------------------------------------------------------------------------
bool SettlingOver(int64_t startedMs);      // the whole wait has passed
int64_t SettleClockMs();
void SettlePause();                        // one pause between two looks

// Calls `look` (which reads the file and compares) until it is current, as
// above; true when it is, or, once the wait is over, the version before a
// pending record or one no save recorded.
template <typename Look>
bool AwaitCurrent(Look look) {
    const int64_t started = SettleClockMs();
    for (;;) {
        bool over = SettlingOver(started);
        Agreement seen = look();
        if (seen == Agreement::Current) return true;
        if ((seen == Agreement::BeforePending || seen == Agreement::Unrecorded) && over) return true;
        if (over) return false;
        SettlePause();
    }
}
