#include "trunk/trunk_sys.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "db/desig_lists.h"
#include "db/message_texts.h"
#include "db/option_line.h"
#include "lists/network_lists.h"
#include "output/event_bus.h"
#include "platform/console.h"
#include "platform/platform_messages.h"
#include "platform/text_safety.h"
#include "scanner/scanner.h"
#include "startup/fatal_stop.h"
#include "startup/settings.h"
#include "trunk/model_view.h"
#include "trunk/system_file.h"

TrunkSys* trunkSys = nullptr;

int verbose = kVerboseAtStart;
int seekNew = kSeekNewAtStart;
std::int32_t delayMessages = kDelayMessagesAtStart;
std::uint8_t scanThreshold = kScanThresholdAtStart;

std::uint32_t lastHeardId = 0;
int repeatCount = 0;
bool currentSystemIdSet = false;
std::uint32_t currentSystemId = 0;

RadioId lastAffRadio = 0;
GroupId lastAffGroup = 0;
Seconds lastAffTime = 0;
bool systemKeyed = false;

const char* systemFlavour() {
    return bitRate == 4800 ? "E48" : "E";
}

namespace {

constexpr const char* kBadSiteEntry = "bad %s designation entry.\n%s\n";

const char kProgramTitle[] = "Callhound v3.8.1";

// A page log on a full disk loses events but must not stop the monitor: the loss
// is shown once on the response line and on standard error, and said again when
// writing works once more.
bool pageLogFailing = false;

void notePageLogWrite(std::FILE* log, const char* name, bool written) {
    if (written) {
        if (pageLogFailing) platformWarning(std::string(name) + ": writing again");
        pageLogFailing = false;
        return;
    }
    const int error = errno;
    std::clearerr(log);  // the next event tries again
    if (pageLogFailing) return;
    pageLogFailing = true;
    modelView().pageLogFailed(std::strerror(error));
    platformWarning(std::string(name) + ": events not logged (" + std::strerror(error) + ")");
}

// A page log that cannot be opened (a read-only folder) is said once, and the
// monitor goes on without it, as the saves go on elsewhere.
std::FILE* openPageLog(const char* name) {
    std::FILE* log = std::fopen(name, "a");
    if (log) return log;
    const int error = errno;
    pageLogFailing = true;
    modelView().pageLogFailed(std::strerror(error));
    platformWarning(std::string(name) + ": cannot open the page log (" + std::strerror(error) +
                    "); events are not logged in this run");
    return nullptr;
}

}  // namespace

TrunkSys::TrunkSys(std::uint32_t id, Scanner* radio, const char* flavour) {
    // 1. Counters and flags.
    lastToneTime = 0;
    toneStart = 0;
    toneLength = 0;
    identified = 0;
    hasAltNumbers = 0;
    patchesActive = 0;
    networked = 0;
    holdMode = 0;
    stampTime = 0;
    saveOnClose = 1;
    planLetter = '-';
    scanner = radio;
    std::memset(channelSightings, 0, sizeof channelSightings);

    // 2-4. Identity, title and an agency map not yet known.
    extendedAddressing = (id & kEaSystemBit) != 0;
    if (extendedAddressing)
        // Names no standard system can have, so an older reader never opens them.
        std::snprintf(filePrefix, sizeof filePrefix, "%.4x-%u", (id >> 10) & 0xFFFF, id & 0x3FF);
    else
        std::snprintf(filePrefix, sizeof filePrefix, "%.4x", id & 0xFFFF);
    systemId = id;
    // Until noteSystemId confirms it, this is the placeholder.
    tellEventsTheSystem(id, false);
    std::snprintf(titleText, sizeof titleText, "%s %s", flavour, kProgramTitle);
    statusWidth = 64 - static_cast<int>(std::strlen(titleText));
    std::memcpy(mapText, "????????", sizeof mapText);

    // 5. Header rows 2 to 5.
    modelView().systemOpening(*this);

    // 6. File names, all from the four-digit prefix.
    std::snprintf(sysFileName, sizeof sysFileName, "%sSys.txt", filePrefix);
    std::snprintf(sysFileName2, sizeof sysFileName2, "%sSys.txt", filePrefix);
    // An EA network's names are one list for all its sites (lists/network_lists.h).
    const std::string names =
        extendedAddressing ? networkPrefix((id >> 10) & 0xFFFF) : std::string(filePrefix);
    std::snprintf(radioFileName, sizeof radioFileName, "%sIds.txt", names.c_str());
    std::snprintf(groupFileName, sizeof groupFileName, "%sGrp.txt", names.c_str());
    std::snprintf(pageFileName, sizeof pageFileName, "%sPage.txt", filePrefix);
    std::snprintf(patchFileName, sizeof patchFileName, "%sPtch.txt", names.c_str());
    std::snprintf(msgFileName, sizeof msgFileName, "%smsg.txt", filePrefix);

    // 7-9. The ID lists and the message texts.
    patches = new (std::nothrow) PatchList(patchFileName);
    groups = new (std::nothrow) GroupList(groupFileName);
    radios = new (std::nothrow) DesigList(radioFileName);
    messageTexts = new (std::nothrow) MessageTextList;
    if (messageTexts) messageTexts->load(msgFileName);
    if (!patches || !groups || !radios || !messageTexts) fatalStop("cannot alloc list objects.");
    if (extendedAddressing) {
        // The previous version's lists, one per site, until the network has its own.
        const std::uint32_t network = (id >> 10) & 0xFFFF;
        mergeSiteLists(*patches, network, patchFileName, "Ptch.txt", "Patch", kBadSiteEntry);
        mergeSiteLists(*groups, network, groupFileName, "Grp.txt", "Group", kBadSiteEntry);
        mergeSiteLists(*radios, network, radioFileName, "Ids.txt", "Radio", kBadSiteEntry);
    }

    // 10. How many of each were read.
    modelView().listsImported(*this);

    // 11-12. Log window, then the system file (which fits the window to the channels).
    detailLog = modelView().openLog();
    if (!detailLog) fatalStop("alloc of log window failed");
    readSystemFile();

    // 13-15.
    followed = nullptr;
    followedPartner = nullptr;
    followedPriority = 100;
    systemName = strdup(sysFile->name ? sysFile->name : "");
    if (!systemName) fatalStop("cannot alloc list objects.");
    eventBus().setSystemName(systemName);
    applyAgencyMap();

    // 16-17.
    if (systemId == kPlaceholderSystemId && access(pageFileName, F_OK) != 0) {
        pageLogDeferred = true;
    } else {
        pageLog = openPageLog(pageFileName);
    }
    channels = sysFile->channels;

    // 18-20.
    std::snprintf(titleText, sizeof titleText, "%-*.*s", 45, 45, systemName);
    modelView().systemOpened(*this);
    if (scanner) scanner->park();
}

void tellEventsTheSystem(std::uint32_t id, bool identified) {
    EventBus& bus = eventBus();
    const bool ea = (id & kEaSystemBit) != 0;
    if (ea)
        bus.setSystem((id >> 10) & 0xFFFF, id & 0x3FF, identified);
    else
        bus.setSystem(id, id, identified);
    const bool keyed = systemKeyed;
    bus.setFlavour(ea ? (keyed ? "ea+esk" : "ea") : (keyed ? "standard+esk" : "standard"));
}

void noteSystemId(std::uint32_t siteId, std::int32_t siteFlags) {
    if (siteId == lastHeardId) {
        if (repeatCount != systemIdRepeats) ++repeatCount;
    } else {
        lastHeardId = siteId;
        repeatCount = 1;
    }
    if (repeatCount < systemIdRepeats) return;

    if ((!currentSystemIdSet || currentSystemId != siteId) && trunkSys) {
        // The old system's state is dropped, not written over its files.
        TrunkSys* old = trunkSys;
        old->disableSaving();
        trunkSys = nullptr;
        delete old;
        systemTypeName = kSystemTypeAtStart;
    }
    if (trunkSys) {
        trunkSys->periodicService();
        return;
    }

    const bool hadPrevious = currentSystemIdSet;
    const std::uint32_t previous = currentSystemId;
    currentSystemIdSet = true;
    currentSystemId = siteId;
    TrunkSys* fresh = new (std::nothrow) TrunkSys(siteId, scanner, systemFlavour());
    if (!fresh) fatalStop("cannot alloc TrunkSys objects");
    trunkSys = fresh;
    for (int a = 0; a < 8; ++a)
        if (fresh->mapText[a] == '?') fresh->mapText[a] = '0';
    systemTypeName = "E/GE";
    fresh->identified = 1;
    singleChannelCount = 0;
    tellEventsTheSystem(siteId, true);
    EventBus& bus = eventBus();
    if (bus.wanted()) {
        event::Site e;
        // As the events name systems: an EA id holds the system above its site.
        e.system = siteId & kEaSystemBit ? (siteId >> 10) & 0xFFFF : siteId;
        e.previous = previous & kEaSystemBit ? (previous >> 10) & 0xFFFF : previous;
        e.hadPrevious = hadPrevious;
        e.type = systemTypeName;
        e.flags = siteFlags;
        bus.publish(e);
    }
}

void TrunkSys::periodicService() {
    if (lastToneTime != 0 && static_cast<std::uint64_t>(now - lastToneTime) > 5) lastToneTime = 0;
    if (toneStart != 0 && messageClock - toneStart > static_cast<std::uint32_t>(toneLength)) {
        speakerOff();
        toneStart = 0;
    }
    if (holdMode == 0)
        followBest();
    else
        followHeld();
}

Designation* TrunkSys::lookupGroup(GroupId id) {
    // Agency schemes split standard 16-bit group numbers only.
    char c = id <= kMaxStandardId && !extendedAddressing ? mapText[id >> 13] : '?';
    GroupId key = id;
    if (c == '2')
        key = id & ~0x000Fu;
    else if (c >= 'A' && c <= 'N')
        key = id & ~static_cast<unsigned>(agencyScheme(c).lowBitMask);
    else if (c >= 'a' && c <= 'n')
        key =
            id & ~static_cast<unsigned>(agencyScheme(static_cast<char>(c - 'a' + 'A')).lowBitMask);
    return groups->findOrCreate(key, 0);
}

Designation* TrunkSys::lookupRadio(RadioId id) {
    return radios->findOrCreate(id, 0);
}

void TrunkSys::disableSaving() {
    if (!saveOnClose) return;
    saveOnClose = 0;
    modelView().savingDisabled();
}

void TrunkSys::logEvent(const char* text, char code) {
    if (stampTime != now) {
        // Month, day and time of the calendar text, made once per second at most.
        stampTime = now;
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        std::time_t t = static_cast<std::time_t>(now);
        std::tm local{};
        localtime_r(&t, &local);
        std::snprintf(stampText, sizeof stampText, "%.3s %2d %02d:%02d:%02d ",
                      months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec);
    }
    if ((code == 'd' || code == 'b') && pageLogDeferred) {
        pageLogDeferred = false;
        pageLog = openPageLog(pageFileName);
    }
    if ((code == 'd' || code == 'b') && pageLog) {
        // Titles come from files and the air: their control bytes must not act on
        // the terminal of whoever reads the log.
        bool written = std::fprintf(pageLog, "%s %s\n", stampText, visibleText(text).c_str()) >= 0;
        // Kept open for the whole run; a crash must not take the last events with it.
        written = std::fflush(pageLog) == 0 && written;
        notePageLogWrite(pageLog, pageFileName, written);
    }
    if ((code == 's' || code == 'b') && detailLog) {
        char line[100];
        std::snprintf(line, sizeof line, "%.8s %-*.*s", stampText + 7, 70, 70, text);
        modelView().logLine(detailLog, line);
    }
}

void TrunkSys::logEventFor(const char* text, char letter) {
    logEvent(text, options.optionCode(letter));
}
