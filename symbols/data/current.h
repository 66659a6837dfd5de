// Whether what a station reads of SYMBOLS.AUT is the version the last save
// recorded (SavedVersion, toolkit/storage/version.h), and the wait for it.
//
// A client of a network file system may show a host a version of the file
// older than the last save of another host for a while (GlusterFS with its
// default settings: up to about two seconds), and a save built on that
// version would undo the other. So, under the station lock and before it
// builds a save, a station compares what it read with the record. What
// such a client shows is a file that an earlier save left, as that save
// left it: the same inode, the contents recorded for it, and a time of
// change no later than the last save's, which no restore, copy or edit can
// give a file. While it shows one, a station reads again, every 100 ms for
// up to 5 s (the [network] settle setting: a share whose clients cache
// longer needs longer), and then refuses.
//
// Anything else that differs from the record was changed outside the
// programs (a restore from a backup, the file of a new release, an edit in
// place, a file deleted), and is taken as it stands, with a notice. On a
// local disk, where what is read is the file, that is so at once, and no
// station ever waits. On a network file system a station first waits the
// same 5 s for a view that may still be catching up (a file a save made
// that the client does not show yet, or a version recorded by an earlier
// release, which kept no identity), and then takes what it sees; so does
// a station that finds the version before a record left pending by one
// that died between its record and its rename.
#pragma once

#include <cstdint>

#include "toolkit/storage/record_files.h"
#include "toolkit/storage/version.h"

// What a station read of the data file.
struct SeenVersion {
    bool exists = false;                   // a file was found at the name
    uint64_t size = 0, sum = 0;
    uint64_t inode = 0;
    int64_t changedNs = 0;
};
SeenVersion SeenOf(const FileVersion& read, bool exists, uint64_t size, uint64_t sum);

enum class Agreement {
    Current,                               // the recorded version, or nothing recorded
    Behind,                                // a file an earlier save left, as it left it: the client lags
    MaybeBehind,                           // no file where a save left one, or an older version not known as it was left
    BeforePending,                         // the version before a pending record
    Outside,                               // changed outside the programs since the last save
};

// `clientsCache`: on a file system whose clients may show an older version
// (ClientsMayCache); elsewhere nothing is ever Behind.
Agreement CompareWithSaved(const SavedVersion& saved, const SeenVersion& seen, bool clientsCache);

// The next version, for the save that follows what was read: one more
// generation, what the save writes, then what it was built on
// (`startedFrom.read`, recorded or not) and the versions recorded before.
SavedVersion NextVersion(const SavedVersion& startedFrom, uint64_t size, uint64_t sum);

// --- the wait ------------------------------------------------------------------------
bool SettlingOver(int64_t startedMs);      // the whole wait has passed
// The setting's (5 s) unless a test shortens it; -1 for the setting's again.
void SetSettleWait(int64_t ms);
int64_t SettleClockMs();
void SettlePause();                        // one pause between two looks

// How the look at the data file ended.
enum class Settled {
    Current,                               // the recorded version
    AsItStands,                            // the version before a pending record
    Outside,                               // changed outside the programs: taken as it stands, with a notice
    Refused,                               // still an older version a save left, once the wait is over
};

// Calls `look` (which reads the file and compares) until it is current, as
// above.
template <typename Look>
Settled AwaitCurrent(bool clientsCache, Look look) {
    const int64_t started = SettleClockMs();
    for (;;) {
        bool over = !clientsCache || SettlingOver(started);
        Agreement seen = look();
        if (seen == Agreement::Current) return Settled::Current;
        if (seen == Agreement::BeforePending && over) return Settled::AsItStands;
        if ((seen == Agreement::Outside || seen == Agreement::MaybeBehind) && over) return Settled::Outside;
        if (over) return Settled::Refused;
        SettlePause();
    }
}
