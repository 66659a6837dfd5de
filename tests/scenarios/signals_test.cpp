// A signal that arrives during a save: SIGTERM sent at every file call of
// every write path in turn, the program run through its real entry. The data
// file and its index change as one: afterwards both are old, or both new,
// whichever call the signal met; the program ends by the signal itself.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "symbols/vehcodes.h"
#include "tests/support/scenario.h"
#include "tests/support/vehcodes_screens.h"
#include "toolkit/process/signals.h"
#include "toolkit/storage/seam.h"

namespace {

long signalAt = 0;  // the file call that meets the signal, 0 for none

// The terminal backend catches the ending signals; on the scripted console
// the test does so itself, as the program would.
int VehcodesSignalled() {
    CatchInterrupts();
    ArmFault(signalAt, Fault::Terminate);
    return VehcodesMain();
}

struct Path {
    const char* what;
    std::vector<int> keys;
};

std::vector<int> K(std::initializer_list<int> keys) { return keys; }

TEST(Signals, ASaveAndItsIndexAreOneUnitWhateverCallTheSignalMeets) {
    const std::vector<Make> makes = WithModels(5);
    const std::string oldData = DataFile(makes), oldIndex = IndexFile(makes);
    const Path paths[] = {
        {"A adds a manufacturer", K({'A', 'k', 'i', 'a', Enter, Enter, 'Z'})},
        {"B adds a model", K({'B', '2', Enter, 'z', 'z', Enter, Down, Enter, 'Z'})},
        {"C edits symbols", K({'C', '2', Enter, '2', Enter, '1', '9', Enter, Up, Enter, 'Z'})},
        {"D deletes a manufacturer", K({'D', '2', Enter, Enter, 'Y', 'Z'})},
        {"E deletes a model", K({'E', '2', Enter, '4', Enter, Enter, 'Z'})},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.what);
        // The run without a signal gives the new files.
        std::string newData, newIndex;
        {
            Scenario s;
            s.Put("SYMBOLS.AUT", oldData);
            s.Put("SYMBOLS.KWX", oldIndex);
            s.keys = path.keys;
            signalAt = 0;
            RunResult r = s.Run(VehcodesSignalled);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            newData = s.File("SYMBOLS.AUT");
            newIndex = s.File("SYMBOLS.KWX");
            ASSERT_NE(newData, oldData) << "the keys saved nothing";
        }
        int oldSeen = 0, newSeen = 0;
        for (signalAt = 1;; ++signalAt) {
            ASSERT_LT(signalAt, 5000);
            Scenario s;
            s.Put("SYMBOLS.AUT", oldData);
            s.Put("SYMBOLS.KWX", oldIndex);
            s.keys = path.keys;
            RunResult r = s.Run(VehcodesSignalled);
            if (r.exitCode == 0) break;  // the program made fewer calls than that
            SCOPED_TRACE("SIGTERM at call " + std::to_string(signalAt));
            EXPECT_EQ(r.exitCode, 128 + SIGTERM);
            std::string data = s.File("SYMBOLS.AUT"), index = s.File("SYMBOLS.KWX");
            if (data == oldData) {
                ++oldSeen;
                EXPECT_EQ(index, oldIndex);
            } else {
                ++newSeen;
                EXPECT_EQ(data, newData);
                EXPECT_EQ(index, newIndex);
            }
        }
        // The signal met calls before the save and calls inside it.
        EXPECT_GT(oldSeen, 0);
        EXPECT_GT(newSeen, 0);
    }
}

}  // namespace
