#include "ui/warning_line.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform_messages.h"
#include "ui/screen_layout.h"

namespace {
std::size_t shownCount = 0;
}  // namespace

bool showNewPlatformWarning() {
    std::vector<std::string> all = platformWarnings();
    if (all.size() < shownCount) shownCount = 0;  // the list was cleared
    if (all.size() == shownCount) return false;
    shownCount = all.size();
    showResponseLine(all.back(), kWarningColour);
    return true;
}
