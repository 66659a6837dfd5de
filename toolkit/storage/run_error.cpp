// A file fault that ends the program (see run_error.h): the result's
// number and the lines that say which file and why, from what the module
// kept of its last refusal, for the fatal report.
#include "toolkit/storage/run_error.h"

#include <string>
#include <vector>

#include "toolkit/process/fatal.h"
#include "toolkit/storage/links.h"
#include "toolkit/storage/locks.h"
#include "toolkit/storage/record_files.h"
#include "toolkit/storage/replace.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/special.h"

namespace {

RefusedSize lastRefusedSize;

}  // namespace

IoResult RefuseTooLarge(std::string_view name, uint64_t size, uint64_t most) {
    lastRefusedSize = RefusedSize{std::string(name), size, most};
    return kIoTooLarge;
}

const RefusedSize& LastRefusedSize() { return lastRefusedSize; }

void RunError(int code, std::string_view place) {
    std::vector<std::string> lines;
    if (code == kIoForeignLink) {
        // The number alone would not say which file, nor why.
        const RefusedLink& link = LastRefusedLink();
        lines.push_back(link.name + " is a symbolic link made by another user (" + link.maker +
                        "); it was not followed.");
    }
    if (code == kIoTooLarge) {
        // Which file, and that nothing of it was taken for data.
        const RefusedSize& refused = LastRefusedSize();
        lines.push_back(refused.name + " is " + std::to_string(refused.size) +
                        " bytes, larger than any such file can be (at most " + std::to_string(refused.most) +
                        " bytes); it was not read.");
    }
    // Access denied is also a directory opened as a file, where that
    // refusal was the last thing the module did.
    if (code == kIoNotRegularFile || (code == kIoAccessDenied && JustRefusedNotAFile())) {
        const NotAFile& what = LastNotAFile();
        lines.push_back(what.name + " is " + what.kind + ", not a file.");
    }
    if (code == kIoNotOnDisk)
        lines.push_back("The file was written, but the disk did not confirm it: a power cut may undo the change.");
    if (code == kIoLockTimedOut)
        lines.push_back("Another process kept the file locked past the wait: nothing was changed.");
    if (code == kIoNotSaved)
        lines.push_back("Another file was put at the file's name meanwhile: "
                        "the change is not in the file the name shows.");
    EndWithRunError(code, place, lines);
}

void Check(IoResult result, std::string_view place) {
    if (result != kIoOk) RunError(result, place);
}
