// The fatal report (see fatal.h). It knows nothing of the terminal nor of
// the files: the owner of the terminal hands it back through the ending
// hooks, and the caller gives the lines that say which file and why.
#include "toolkit/process/fatal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "toolkit/process/signals.h"

void EndWithRunError(int code, std::string_view place, const std::vector<std::string>& lines) {
    LeaveForGood();
    // Below the last screen, where it stays in view after the program has
    // ended, rather than at the cursor inside the screen.
    char line[160];
    int n = std::snprintf(line, sizeof line, "Runtime error %d at %.*s.", code, int(place.size()), place.data());
    SayAtEnd(std::string_view(line, n < 0 ? 0 : std::min(size_t(n), sizeof line - 1)));
    for (const std::string& more : lines) SayAtEnd(more);
    std::exit(code);
}
