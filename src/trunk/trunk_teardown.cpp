#include <cstdio>
#include <cstdlib>

#include "db/desig_lists.h"
#include "db/message_texts.h"
#include "platform/console.h"
#include "scanner/scanner.h"
#include "trunk/channel_record.h"
#include "trunk/model_view.h"
#include "trunk/system_file.h"
#include "trunk/trunk_sys.h"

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
    modelView().databaseSaved(*this);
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
    modelView().closeLog(detailLog);
    detailLog = nullptr;
    if (pageLog) std::fclose(pageLog);
    pageLog = nullptr;
    modelView().systemClosed();
}
