// The model of the one trunked system being heard: its ID lists, system file and
// channel table, log window, page log, audio follow and alert tone.
#pragma once

#include <cstdint>
#include <cstdio>

#include "db/ids.h"
#include "platform/clock.h"
#include "trunk/repeated_commands.h"

class ChannelRecord;
class DesigList;
class GroupList;
class PatchList;
class patchedGroups;
class SystemFile;
class MessageTextList;
class Scanner;
class scrlog;
struct Designation;

// What the audio follow does (`holdMode`), by name.
enum HoldMode : std::uint8_t {
    holdSearch = 0,
    holdGroup = 1,
    holdPatch = 2,
    holdRadio = 3,
    holdPair = 4,
};

// The system id of the object the main loop makes before any system is heard.
constexpr std::uint32_t kPlaceholderSystemId = 0x1234;

class TrunkSys {
  public:
    // systemId: a standard site id, or an Extended Addressing key (eaSystemKey).
    TrunkSys(std::uint32_t systemId, Scanner* scanner, const char* flavour);
    virtual ~TrunkSys();  // teardown: park, save while saveOnClose, destroy, empty header
    TrunkSys(const TrunkSys&) = delete;
    TrunkSys& operator=(const TrunkSys&) = delete;

    // Object upkeep.
    void periodicService();
    Designation* lookupGroup(GroupId id);
    Designation* lookupRadio(RadioId id);
    void disableSaving();
    void logEvent(const char* text, char code);
    void logEventFor(const char* text, char letter);

    // Channel table.
    ChannelRecord* channelFor(std::uint16_t lcn);
    ChannelRecord* addChannel(std::uint16_t lcn, int needed);
    void detachDesignation(Designation* d);

    // Events from the control channel.
    void noteControlChannel(std::uint16_t lcn);
    // The flags give the call type: a digital call, the update's "F" flag, the
    // lower-case form of the code.
    void individualCall(std::uint16_t lcn, RadioId idA, RadioId idB, int digital, int updateFlag,
                        int lowerCase);
    void individualCallUpdate(std::uint16_t lcn, RadioId id, int digital, int updateFlag,
                              int lowerCase);
    void groupCall(std::uint16_t lcn, GroupId group, RadioId caller, std::uint16_t callType);
    void groupCallUpdate(std::uint16_t lcn, GroupId group, std::uint16_t callType);
    // sequence and option: an Extended Addressing patch word's, for the events.
    void addToPatch(PatchId patch, GroupId group, char letter, int msel, int sequence = -1,
                    int option = -1);
    // An Extended Addressing patch taken down: its members leave; once per change.
    void deletePatch(PatchId patch);
    patchedGroups* findPatch(PatchId id);
    void noteAffiliation(RadioId radio, GroupId group);

    // Audio follow.
    void followBest();
    void followHeld();
    void holdCurrent();
    // Holds the call on the next line with a call after the followed one
    // (direction 1) or before it (-1), wrapping round the table.
    void holdAdjacent(int direction);
    void holdNext() { holdAdjacent(1); }
    void holdPrevious() { holdAdjacent(-1); }
    void resumeSearch();
    void holdId(DesigId id, int isPatch);
    void holdRadioId(RadioId id);  // wherever the radio calls, as a hold from its channel does
    void holdChannel(ChannelRecord* record);
    GroupId followedGroupId();
    RadioId followedRadioId();
    void showHoldStatus();  // the row-3 status text of the current hold mode
    // Tells the scanner which channel to listen to (none: park), and the events
    // when that changes.
    void tuneScanner(ChannelRecord* record);

    // Files.
    void readSystemFile();
    void applyAgencyMap();
    void saveDatabase();

    Seconds lastToneTime = 0;
    std::uint32_t toneStart = 0;
    std::int32_t toneLength = 0;
    std::uint32_t systemId = 0;
    // An Extended Addressing system: 16-bit talkgroups, 20-bit units, no agency map.
    bool extendedAddressing = false;
    std::uint32_t adjacentSites[16] = {};  // site << 8 | LCN of each index heard, 0 none
    RepeatedCommands unitCommands;         // disable, enable and status, told once each
    std::int32_t identified = 0;
    char mapText[9] = "????????";
    char agencyPresentFlags[8] = {};
    std::int32_t hasAltNumbers = 0;
    std::int32_t patchesActive = 0;
    char* systemName = nullptr;
    GroupList* groups = nullptr;
    DesigList* radios = nullptr;
    PatchList* patches = nullptr;
    SystemFile* sysFile = nullptr;
    ChannelRecord* channels = nullptr;
    Scanner* scanner = nullptr;
    std::FILE* pageLog = nullptr;
    // The placeholder opens its page log only when it has an event to log, so
    // that a run leaves no empty file for a system it never heard.
    bool pageLogDeferred = false;
    std::uint16_t channelSightings[1024] = {};
    std::int32_t channelCount = 0;
    std::int32_t saveOnClose = 1;
    std::int32_t networked = 0;
    char planLetter = '-';
    char filePrefix[12] = {};  // "01a2"; EA "7eeb-243"
    char sysFileName[20] = {};
    char sysFileName2[20] = {};
    char radioFileName[20] = {};
    char groupFileName[20] = {};
    char pageFileName[20] = {};
    char patchFileName[20] = {};
    char msgFileName[20] = {};
    char titleText[46] = {};
    // Columns of the hold status on row 3 from column 17: up to the program title,
    // which ends the row and is longer in the 4800 bit/s build.
    int statusWidth = 46;
    MessageTextList* messageTexts = nullptr;
    std::uint8_t holdMode = holdSearch;  // a HoldMode
    Designation* held = nullptr;
    Designation* heldPartner = nullptr;
    Designation* followed = nullptr;
    Designation* followedPartner = nullptr;
    std::uint8_t followedPriority = 100;
    Seconds stampTime = 0;
    char stampText[52] = {};
    scrlog* detailLog = nullptr;
};

// The current system; null before the main loop makes the first one and inside a
// system change. Every caller tests it.
extern TrunkSys* trunkSys;

// siteFlags: an Extended Addressing site word's flag bits, for the events (-1 none).
void noteSystemId(std::uint32_t siteId, std::int32_t siteFlags = -1);
// The system key is on: as the last site fact said it, or as the program starts
// (the main loop's set-up, from the flavour detector's choice).
extern bool systemKeyed;
// Single-channel site messages counted; at 8 the system is named one.
extern int singleChannelCount;
// The system's type as the status line names it ("E/GE", "E/GE Networked", ...).
extern const char* systemTypeName;
constexpr const char* kSystemTypeAtStart = "unknown";
// Which system and site the events are about (an EA id holds both), and its flavour.
void tellEventsTheSystem(std::uint32_t id, bool identified);

// The system id of an Extended Addressing site: its 16-bit system id and 10-bit
// site, above every standard id.
constexpr std::uint32_t kEaSystemBit = 0x80000000u;
constexpr std::uint32_t eaSystemKey(std::uint32_t system, std::uint32_t site) {
    return kEaSystemBit | (system & 0xFFFF) << 10 | (site & 0x3FF);
}
void sweepPatches(TrunkSys* trunk);
void expirePatch(TrunkSys* trunk, patchedGroups* patch, unsigned lifetime);

// Tracking settings, and what they are at start (the keys change them).
extern int verbose;
extern int seekNew;
extern std::int32_t delayMessages;
extern std::uint8_t scanThreshold;
constexpr int messagesPerSecond = 2 * 9600 / 288;  // 66
constexpr int kVerboseAtStart = 1;
constexpr int kSeekNewAtStart = 0;
constexpr std::int32_t kDelayMessagesAtStart = 2 * messagesPerSecond;
constexpr std::uint8_t kScanThresholdAtStart = 50;
constexpr int activityTimeout = 2 * 9600 / 576;  // 33
constexpr int systemIdRepeats = 3;

// noteSystemId state, for the whole run.
extern std::uint32_t lastHeardId;
extern int repeatCount;
extern bool currentSystemIdSet;
extern std::uint32_t currentSystemId;

// Affiliation repeat filter, shared by all systems.
extern RadioId lastAffRadio;
extern GroupId lastAffGroup;
extern Seconds lastAffTime;

// Flavour text of the title: "E48" in the 4800 bit/s build, else "E".
const char* systemFlavour();
