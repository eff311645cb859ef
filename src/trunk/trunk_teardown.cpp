#include <cstdio>
#include <cstdlib>

#include "db/desig_lists.h"
#include "db/message_texts.h"
#include "db/system_file.h"
#include "platform/console.h"
#include "scanner/scanner.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/screen_layout.h"
#include "ui/scrlog.h"

namespace {

// Set while saveDatabase writes. A writer that fails stops the program, and the
// exit clean-up then tears this object down; the teardown must not try the same
// writes again (it would stop once more from inside the clean-up).
bool saveInProgress = false;

}  // namespace

void TrunkSys::saveDatabase() {
    saveInProgress = true;
    groups->save(groupFileName);
    radios->save(radioFileName);
    sysFile->save(sysFileName2, mapText, hasAltNumbers, 1, nullptr);
    patches->save(patchFileName);
    saveInProgress = false;

    char line[100];
    std::snprintf(line, sizeof line, "Saved %d Groups, %d Radios, %d Patches", int(groups->count),
                  int(radios->count), int(patches->count));
    setTextPosition(kResponseRow, 1);
    consolePrint("%-79s", line);
}

TrunkSys::~TrunkSys() {
    // The radio leaves this system's channels (and goes to its park frequency).
    tuneScanner(nullptr);
    // Every call still on a channel ends with its system, while its ids exist.
    for (int i = 0; channels && i < channelCount; ++i)
        if (channels[i].inCall()) channels[i].releaseChannel(event::CallEndReason::closed);
    if (saveOnClose && !saveInProgress) saveDatabase();

    delete groups;
    delete radios;
    delete patches;
    delete sysFile;  // blanks the channel rows
    groups = nullptr;
    radios = nullptr;
    patches = nullptr;
    sysFile = nullptr;
    channels = nullptr;
    std::free(systemName);
    systemName = nullptr;
    delete messageTexts;
    messageTexts = nullptr;
    delete detailLog;
    detailLog = nullptr;
    if (pageLog) std::fclose(pageLog);
    pageLog = nullptr;

    char line[80];
    std::snprintf(line, sizeof line, "%-78s", "SysId: ____ Type: ________ Title:");
    writeAt(2, 1, 2, line);
    writeAt(2, 8, 7, "    ");
    writeAt(2, 35, 7, "                               ");
    writeAt(2, 19, 7, "        ");
}
