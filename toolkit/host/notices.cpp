// The notices held for the screens (see notices.h): a list, in order.
#include "toolkit/host/notices.h"

#include <utility>

namespace {

std::vector<Notice> notices;

}  // namespace

void HoldNotice(Notice notice) { notices.push_back(std::move(notice)); }

std::vector<Notice>& HeldNotices() { return notices; }
