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
    // Column 80 is never written by lines.
    char line[80];
    std::snprintf(line, sizeof line, "%-79.79s", all.back().c_str());
    writeAt(kResponseRow, 1, kWarningColour, line);
    return true;
}
