// The open operation on SYMBOLS.AUT (see operation.h).
#include "symbols/data/operation.h"

#include "symbols/data/loaders.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/results.h"

IoResult OpenSymbolFile(OpenOperation& operation) {
    // Cleared first, so a failed open leaves no version from an earlier call.
    operation.read = FileVersion{};
    IoResult result = OpenDataFile(symbolFile);
    if (result == kIoOk) result = VersionOfOpenFile(symbolFile, operation.read);
    // The open can succeed and the version read still fail, which would leave symbolFile open.
    if (result != kIoOk && IsOpen(symbolFile)) CloseFile(symbolFile);
    return result;
}
